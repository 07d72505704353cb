// Appending a 1 MB upload to a pad of 1,000 blocks, against the serial link
// that delivers it (115200 baud, about 90 s for 1 MB).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

namespace {

using namespace Lumora;

constexpr double serialBytesPerSecond = 115200.0 / 10.0;

void put(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

Bytes strokeData(int seed, int points) {
    InkArray<Point> array(points);
    for (int i = 0; i < points; ++i) {
        const double t = (seed + i) * 0.2;
        array.add(Point(static_cast<float>(5.0 + seed % 10 + i * 0.03 + 0.2 * std::sin(t)),
                        static_cast<float>(5.0 + seed % 17 + 0.3 * std::cos(t))));
    }
    HuffmanDeviceCodec codec;
    return codec.encode(Stroke(0, array));
}

void event(std::string& out, int code, std::int64_t seconds) {
    put(out, out.empty() ? 3 : 0, 4);
    put(out, static_cast<std::uint64_t>(code), 1);
    put(out, static_cast<std::uint64_t>(seconds * 1000), 8);
}

// Pages 1 to 99 in turn, `strokes` strokes per visit, until `visits` visits
// or `size` bytes, whichever comes first.
std::string makeUpload(int visits, std::size_t size, int strokes, std::int64_t start) {
    constexpr int points = 60;
    std::string out;
    event(out, 29, start);
    out.append(37, '\0');
    event(out, 79, start);
    out += static_cast<char>(99);
    out.append(99, '\0');
    std::int64_t time = start;
    for (int visit = 0; visit < visits && out.size() < size; ++visit) {
        event(out, 4, ++time);
        put(out, static_cast<std::uint64_t>(visit % 99 + 1), 4);
        for (int s = 0; s < strokes; ++s) {
            const Bytes data = strokeData(visit + s, points);
            event(out, 2, ++time);
            put(out, data.length() + 2, 2);
            out.append(data.data(), data.length());
            put(out, points, 2);
        }
    }
    return out;
}

// A page event and one stroke per block.
std::string makePad() {
    std::stringstream pad(std::ios::in | std::ios::out | std::ios::binary);
    IndexedDeviceFileWriter writer(pad, 21.6f, 27.9f, 0, 0);
    std::istringstream in(makeUpload(1000, std::numeric_limits<std::size_t>::max(), 1, 1000000));
    writer.append(in, nullptr);
    return pad.str();
}

void BM_AppendOneMegabyte(benchmark::State& state) {
    const std::string pad = makePad();
    const std::string upload = makeUpload(std::numeric_limits<int>::max(), 1 << 20, 20, 2000000);
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        std::stringstream stream(pad, std::ios::in | std::ios::out | std::ios::binary);
        std::istringstream in(upload);
        state.ResumeTiming();
        IndexedDeviceFileWriter writer(stream, 21.6f, 27.9f, 0, 0);
        benchmark::DoNotOptimize(writer.append(in, nullptr));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload.size()));
    state.counters["upload_bytes"] = static_cast<double>(upload.size());
    state.counters["serial_seconds"] = static_cast<double>(upload.size()) / serialBytesPerSecond;
}

}  // namespace

BENCHMARK(BM_AppendOneMegabyte)->Unit(benchmark::kMillisecond);
