// Adding 10,000 points to pen data (100 strokes of 100) and extracting them
// again, against copying the same point bytes; read the two as a ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "recognition/penapi/PenData.h"

namespace {

using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;
using namespace zoq::rec::vorn;

constexpr uint32_t kStrokes = 100;
constexpr uint32_t kPointsPerStroke = 100;

std::vector<POINT> strokePoints() {
    std::vector<POINT> points(kPointsPerStroke);
    for (uint32_t i = 0; i < kPointsPerStroke; ++i) {
        points[i] = POINT{static_cast<int32_t>(i * 3), static_cast<int32_t>(i * 7 % 500)};
    }
    return points;
}

void PenDataAddExtract(benchmark::State& state) {
    const auto points = strokePoints();
    std::vector<POINT> out(kPointsPerStroke);
    const STROKEINFO info{kPointsPerStroke, 0, 1 | 0x10, 0};
    for ([[maybe_unused]] auto _ : state) {
        const HPENDATA pen = CreatePenDataEx(nullptr, 2, 0, 0);
        for (uint32_t s = 0; s < kStrokes; ++s) {
            AddPointsPenData(pen, points.data(), nullptr, &info);
        }
        for (uint32_t s = 0; s < kStrokes; ++s) {
            ExtractPenDataPoints(pen, s, 0, kPointsPerStroke, out.data(), nullptr, 0);
            benchmark::DoNotOptimize(out.data());
        }
        DestroyPenData(pen);
    }
}

void CopySameBytes(benchmark::State& state) {
    const auto points = strokePoints();
    std::vector<POINT> body(size_t{kStrokes} * kPointsPerStroke);
    std::vector<POINT> out(kPointsPerStroke);
    for ([[maybe_unused]] auto _ : state) {
        for (uint32_t s = 0; s < kStrokes; ++s) {
            std::memcpy(&body[size_t{s} * kPointsPerStroke], points.data(),
                        sizeof(POINT) * kPointsPerStroke);
        }
        for (uint32_t s = 0; s < kStrokes; ++s) {
            std::memcpy(out.data(), &body[size_t{s} * kPointsPerStroke],
                        sizeof(POINT) * kPointsPerStroke);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(PenDataAddExtract)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
