// Points per second through preprocessing (resampling, window centres and
// frame statistics) for a word of 200 raw points in four strokes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

constexpr int kStrokes = 4;
constexpr int kPointsPerStroke = 50;

// Takes the word through stroke by stroke, since PreProcOperate works on the one stroke that
// newestStroke names. Setup and PreProcNew stay outside the timed loop; PreProcDataClear is inside
// it, so its cost is part of the measured time.
void BM_PreprocessWord(benchmark::State& state) {
    zoq::test::EngineFixture engine;
    CVOpenStruct& settings = engine.settings();
    settings.radius1 = 10.0;
    settings.winGap = 3;
    settings.halfWin = 4;
    std::strcpy(settings.spliceMethod, "FRAME.60");
    // Owns the coordinates the stroke records point to. Each row is filled completely before its
    // data() is taken, because a later push_back could move the array and leave the record
    // pointing at freed memory.
    std::vector<std::vector<int32_t>> points(kStrokes);
    std::vector<StrokeRecord> strokes(kStrokes);
    for (int s = 0; s < kStrokes; ++s) {
        for (int i = 0; i < kPointsPerStroke; ++i) {
            // Loops of a cursive hand: one turn every dozen points.
            const double t = i * 0.5;
            points[size_t(s)].push_back(s * 120 + i * 2 + int32_t(20 * std::cos(t)));
            points[size_t(s)].push_back(int32_t(40 * std::sin(t)));
        }
        strokes[size_t(s)].pointCount = kPointsPerStroke;
        strokes[size_t(s)].points = points[size_t(s)].data();
        strokes[size_t(s)].lineSpace = 100;
    }
    WordSlot& slot = engine.slot();
    slot.strokeInfo.strokes = strokes.data();
    slot.strokeInfo.strokeCount = kStrokes;
    slot.strokeCapacity = 100;
    PreProcNew(nullptr, &settings, nullptr, &engine.instance());
    for ([[maybe_unused]] auto _ : state) {
        for (int s = 0; s < kStrokes; ++s) {
            slot.strokeInfo.newestStroke = s;
            benchmark::DoNotOptimize(
                PreProcOperate(nullptr, &settings, nullptr, &engine.instance()));
        }
        // Empties the word so that the next iteration starts again from stroke 0 and does the same
        // work.
        PreProcDataClear(&engine.instance());
    }
    PreProcFree(&engine.instance(), nullptr);
    state.SetItemsProcessed(state.iterations() * kStrokes * kPointsPerStroke);
    // kIsRate makes the library divide this total by the elapsed time; 1000 iterations count as
    // 200,000 points.
    state.counters["points_per_second"] = benchmark::Counter(
        double(state.iterations()) * kStrokes * kPointsPerStroke, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreprocessWord);

}  // namespace
