// The point codec alone: the time per Huffman step (one coded difference)
// and per handwritten stroke of about 50 points, in both decoding forms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace {

using namespace Lumora;

constexpr int kStrokes = 1000;

// Loops of varying size and pace moving right, as letters do.
struct Strokes {
    // The two lists run in step: decoding `coded[s]` needs `counts[s]`, since the decoder is told
    // the count from outside.
    std::vector<Bytes> coded;
    std::vector<std::int32_t> counts;
    std::int64_t points = 0;
};

Strokes handwriting() {
    // A fixed seed gives the same strokes in each run, so timings can be compared.
    std::mt19937 random(5);
    auto between = [&](int low, int high) {
        // Both ends are included: 35 to 65 gives one of 31 values, about 50 on average.
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    HuffmanDeviceCodec codec;
    Strokes strokes;
    for (int s = 0; s < kStrokes; ++s) {
        const int count = between(35, 65);
        const double radius = between(8, 30);
        const double pace = between(20, 45) / 100.0;
        const double advance = between(2, 6);
        std::vector<float> xs;
        std::vector<float> ys;
        for (int i = 0; i < count; ++i) {
            const double t = i * pace;
            // Rounding to whole hundredths puts the points on a 0.01 grid: with i = 0 and a radius
            // of 10, x is (500 + 10) / 100 = 5.10 and y is 9.00.
            xs.push_back(static_cast<float>(std::lround(500 + i * advance + radius * std::cos(t))) /
                         100.0f);
            ys.push_back(static_cast<float>(std::lround(900 - radius * std::sin(t))) / 100.0f);
        }
        strokes.coded.push_back(codec.encode(Stroke(0, xs.data(), ys.data(), count)));
        strokes.counts.push_back(count);
        strokes.points += count;
    }
    return strokes;
}

const Strokes& strokes() {
    // Built on the first call and shared by the three benchmarks. Each of them calls this before
    // its loop, which keeps the building out of the measured time.
    static const Strokes made = handwriting();
    return made;
}

void report(benchmark::State& state) {
    const auto points =
        static_cast<double>(strokes().points) * static_cast<double>(state.iterations());
    // kIsRate divides by the elapsed time and kInvert turns the result over, giving time per
    // stroke instead of strokes per time.
    state.counters["ns/stroke"] =
        benchmark::Counter(static_cast<double>(kStrokes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A point costs two steps, one for x and one for y.
    state.counters["ns/step"] =
        benchmark::Counter(2 * points, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
}

void BM_DecodeDeltas(benchmark::State& state) {
    const std::vector<std::int32_t>& count = strokes().counts;
    HuffmanDeviceCodec codec;
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t s = 0; s < kStrokes; ++s) {
            // The first point has no difference, so n points hold n - 1 for x and as many for y:
            // 50 points need 98.
            benchmark::DoNotOptimize(codec.decodeDeltas(strokes().coded[s], 2 * count[s] - 2));
        }
    }
    report(state);
}
BENCHMARK(BM_DecodeDeltas);

void BM_DecodePoints(benchmark::State& state) {
    const std::vector<std::int32_t>& count = strokes().counts;
    HuffmanDeviceCodec codec;
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t s = 0; s < kStrokes; ++s) {
            benchmark::DoNotOptimize(codec.decode(strokes().coded[s], count[s]));
        }
    }
    report(state);
}
BENCHMARK(BM_DecodePoints);

void BM_DecodeCoordinates(benchmark::State& state) {
    const std::vector<std::int32_t>& count = strokes().counts;
    HuffmanDeviceCodec codec;
    // Declared outside the loop so that their storage can serve stroke after stroke.
    std::vector<float> xs;
    std::vector<float> ys;
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t s = 0; s < kStrokes; ++s) {
            codec.decodeCoordinates(strokes().coded[s], count[s], xs, ys);
            benchmark::DoNotOptimize(xs.data());
        }
    }
    report(state);
}
BENCHMARK(BM_DecodeCoordinates);

}  // namespace
