// Decoding speed of a synthetic 99-page upload, against the serial link that
// delivers it (115200 baud, about 11.5 KB/s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/Device20FormatReader.h"
#include "lumcore/device/Device30ReaderHandler.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/PageNumber.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace {

using namespace Lumora;

constexpr int pages = 99;
constexpr int strokesPerPage = 40;
constexpr int pointsPerStroke = 60;
// A byte takes ten bits on the line, a start and a stop bit besides its eight, which gives 11520
// bytes a second.
constexpr double serialBytesPerSecond = 115200.0 / 10.0;

// Appends the low `bytes` bytes of the value, highest first: 0x0102 in 4 bytes becomes 00 00 01
// 02.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// A pen wandering in small curves, as handwriting does.
Stroke makeStroke(int seed) {
    InkArray<Point> points(pointsPerStroke);
    for (int i = 0; i < pointsPerStroke; ++i) {
        const double t = (seed + i) * 0.2;
        // The seed moves the start, x by 0 to 9 and y by 0 to 16, and also the phase, so strokes
        // vary while repeated runs decode the same data.
        points.add(Point(static_cast<float>(5.0 + seed % 10 + i * 0.03 + 0.2 * std::sin(t)),
                         static_cast<float>(5.0 + seed % 17 + 0.3 * std::cos(t))));
    }
    return Stroke(0, points);
}

// Builds one event 79, then for each page an event 4 with its number and 40 events 2 with a
// stroke, 1 + 99 * 41 = 4060 events. The format 2 and format 3 benchmarks share it and differ in
// the width of the times.
std::string makeUpload(bool longTimes) {
    HuffmanDeviceCodec codec;
    std::string out;
    auto header = [&](int code) {
        put(out, 0, 4);
        put(out, static_cast<std::uint64_t>(code), 1);
    };
    auto time = [&](int seconds) {
        if (longTimes) {
            put(out, static_cast<std::uint64_t>(seconds) * 1000, 8);
        } else {
            // Six fixed bytes, so in this form the argument has no effect.
            out += std::string("\x02\x03\x01\x04\x05\x06", 6);
        }
    };
    header(79);
    time(0);
    put(out, 0, 1);
    out += std::string(99, '\x01');
    for (int page = 1; page <= pages; ++page) {
        header(4);
        time(page);
        put(out, static_cast<std::uint64_t>(page), 4);
        for (int s = 0; s < strokesPerPage; ++s) {
            // Seeds do not repeat between pages: page 1 uses 40 to 79 and page 2 starts at 80.
            const Bytes data = codec.encode(makeStroke(page * strokesPerPage + s));
            header(2);
            time(page);
            // The length covers the coded points and the two-byte point count behind them, but not
            // itself, hence the 2.
            put(out, data.length() + 2, 2);
            out.append(data.data(), data.length());
            put(out, pointsPerStroke, 2);
        }
    }
    return out;
}

// Must be called after the timing loop, when the iteration count is final. One upload holds 99 *
// 40 * 60 = 237600 points.
void report(benchmark::State& state, std::size_t bytes) {
    const double points = static_cast<double>(pages) * strokesPerPage * pointsPerStroke;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["points/s"] = benchmark::Counter(
        points * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Seconds the link would need for the bytes, per second spent decoding: 100 means decoding is
    // 100 times as quick as delivery.
    state.counters["x serial link"] = benchmark::Counter(
        static_cast<double>(bytes) * static_cast<double>(state.iterations()) / serialBytesPerSecond,
        benchmark::Counter::kIsRate);
}

void BM_Format3Upload(benchmark::State& state) {
    const std::string upload = makeUpload(true);
    const Bytes bytes(upload.data(), static_cast<std::uint32_t>(upload.size()));
    for ([[maybe_unused]] auto _ : state) {
        Device30ReaderHandler handler(nullptr);
        InkInputStream input(bytes, 0);
        Device20EventReader(&handler, true).read(input);
        benchmark::DoNotOptimize(handler.getPageSet().pageCount());
    }
    report(state, upload.size());
}
BENCHMARK(BM_Format3Upload)->Unit(benchmark::kMillisecond);

void BM_Format2Upload(benchmark::State& state) {
    const std::string upload = makeUpload(false);
    for ([[maybe_unused]] auto _ : state) {
        // The reader gets the first four bytes apart, as the format number, so the stream starts
        // behind them. The copy made here is part of the measured time.
        std::istringstream source(upload.substr(4));
        Device20FormatReader reader(source, upload.data(), 4, nullptr);
        benchmark::DoNotOptimize(reader.readPageSet(nullptr).pageCount());
    }
    report(state, upload.size());
}
BENCHMARK(BM_Format2Upload)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A format 2 upload with `present` pages of one stroke each, the last at the
// highest page number a pad can hold.
std::string sparseUpload(int present) {
    HuffmanDeviceCodec codec;
    std::string out;
    // Spreads the pages: page p goes to p * step, which stays below maxIndex for those before the
    // last. `present` must not exceed maxIndex, or the step becomes 0.
    const int step = PageNumber::maxIndex / present;
    const Bytes data = codec.encode(makeStroke(1));
    for (int p = 1; p <= present; ++p) {
        put(out, 0, 4);
        put(out, 4, 1);
        out += std::string("\x02\x03\x01\x04\x05\x06", 6);
        put(out, static_cast<std::uint64_t>(p == present ? PageNumber::max : p * step), 4);
        put(out, 0, 4);
        put(out, 2, 1);
        out += std::string("\x02\x03\x01\x04\x05\x06", 6);
        put(out, data.length() + 2, 2);
        out.append(data.data(), data.length());
        put(out, pointsPerStroke, 2);
    }
    return out;
}

// The upload's page set counts every page number up to the highest named but
// makes only the pages written on, so reading grows with the pages present,
// not with the highest page number.
void BM_Format2SparseUpload(benchmark::State& state) {
    const std::string upload = sparseUpload(static_cast<int>(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        std::istringstream source(upload.substr(4));
        Device20FormatReader reader(source, upload.data(), 4, nullptr);
        benchmark::DoNotOptimize(reader.readPageSet(nullptr).pageCount());
    }
    // Gives Complexity() the N to fit the times against, here the number of pages present.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Format2SparseUpload)
    ->RangeMultiplier(4)
    ->Range(1, 4096)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
