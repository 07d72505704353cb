// The checksum against zlib's CRC-32 (the same table-driven cost in the other
// bit order), and RTF conversion at two sizes of the same text, which must
// cost in proportion (linear, so about 10 times for 10 times the text).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "almanor/almapi32/almapi32.h"

namespace {

std::vector<unsigned char> randomBytes(std::size_t n) {
    std::mt19937 random(58);
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// RTF of about `size` bytes: text, control words, escapes and nested groups,
// some of them dropped whole.
std::string rtfText(std::size_t size) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}";
    const std::string unit =
        "{\\b {\\i {\\ul deep \\'e9 text}} more}\\par {\\*\\ignored {x}}plain words\\tab "
        "{\\colortbl;\\red0\\green0\\blue0;}\\sectd next\\sect ";
    while (rtf.size() + unit.size() < size) {
        rtf += unit;
    }
    return rtf + "}";
}

// Seconds per conversion of `rtf`, the best of a few runs.
double secondsPerConversion(const std::string& rtf, std::vector<char>& out) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        AlmAPIRTF2Plain(out.data(), static_cast<uint32_t>(out.size()), rtf.data(),
                        static_cast<uint32_t>(rtf.size()), nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void BM_UpdateCrc(benchmark::State& state) {
    const std::vector<unsigned char> bytes = randomBytes(1 << 20);
    uint32_t crc = 0xFFFFFFFFu;
    for ([[maybe_unused]] auto _ : state) {
        crc = AlmAPIUpdateCrc(crc, bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    // The ratio of zlib's time to ours on the same buffer: 1 is equal speed.
    const auto start = std::chrono::steady_clock::now();
    uLong reference = crc32(0L, Z_NULL, 0);
    for (int i = 0; i < 8; ++i) {
        reference = crc32(reference, bytes.data(), static_cast<uInt>(bytes.size()));
    }
    const std::chrono::duration<double> zlib = std::chrono::steady_clock::now() - start;
    const auto ours0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        crc = AlmAPIUpdateCrc(crc, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    const std::chrono::duration<double> ours = std::chrono::steady_clock::now() - ours0;
    benchmark::DoNotOptimize(reference);
    benchmark::DoNotOptimize(crc);
    state.counters["zlib_to_ours"] = zlib.count() / ours.count();
}
BENCHMARK(BM_UpdateCrc)->Unit(benchmark::kMillisecond);

void BM_Rtf2Plain(benchmark::State& state) {
    const std::string rtf = rtfText(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(rtf.size() + 1);
    for ([[maybe_unused]] auto _ : state) {
        AlmAPIRTF2Plain(out.data(), static_cast<uint32_t>(out.size()), rtf.data(),
                        static_cast<uint32_t>(rtf.size()), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_Rtf2Plain)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// 1 MB against 100 KB of the same text: near 10 when the cost is linear.
void BM_Rtf2PlainScaling(benchmark::State& state) {
    const std::string small = rtfText(100 << 10);
    const std::string large = rtfText(1 << 20);
    std::vector<char> out(large.size() + 1);
    double ratio = 0;
    for ([[maybe_unused]] auto _ : state) {
        ratio = secondsPerConversion(large, out) / secondsPerConversion(small, out);
    }
    state.counters["large_to_small"] = ratio;
}
BENCHMARK(BM_Rtf2PlainScaling)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
