// The time of normalisation, preprocessing and the frame reference for one
// cursive word of about 150 frames, as a share of a 100 ms per-word
// recognition budget (budget_share 0.01 is one per cent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "recognition/engine/frameref/FrameRef.h"
#include "recognition/engine/normalize/Normalize.h"
#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

// The raw word has 5 × 13 × 12 = 780 points, 156 to a stroke; the frames counted at the end are
// the far fewer window centres cut from them.
constexpr int kStrokes = 5;
constexpr int kLoopsPerStroke = 13;
constexpr int kPointsPerLoop = 12;

// Loops of a cursive hand at 254 units to the inch, each stroke a short word.
std::vector<std::vector<int32_t>> cursiveWord() {
    std::vector<std::vector<int32_t>> word(kStrokes);
    for (int s = 0; s < kStrokes; ++s) {
        for (int i = 0; i < kLoopsPerStroke * kPointsPerLoop; ++i) {
            const double t = 2 * M_PI * i / kPointsPerLoop;
            // Each point moves 3 units to the right, so a loop advances 36 and a stroke ends near
            // x = 486 from its start. The next stroke starts only 400 further on, so neighbouring
            // strokes overlap and the pod grouping has overlaps to join.
            word[size_t(s)].push_back(s * 400 + i * 3 + int32_t(25 * std::cos(t)));
            word[size_t(s)].push_back(1000 + int32_t(40 * std::sin(t)));
        }
    }
    return word;
}

void BM_WordStages(benchmark::State& state) {
    const auto raw = cursiveWord();
    zoq::test::EngineFixture engine;
    CVOpenStruct& settings = engine.settings();
    settings.radius1 = 10.0;
    settings.winGap = 3;
    settings.halfWin = 4;
    std::strcpy(settings.spliceMethod, "FRAME.60");
    settings.normalizeFlag = 1;
    settings.deslopeFlag = 1;
    settings.searchDeascendLength = 1;
    PreProcOpen(nullptr, &settings);
    WordSlot& slot = engine.slot();
    NewInfo& instance = engine.instance();
    NormalizeBlock record{};
    uint8_t wholeWord = 0;
    NormalizeNew(&wholeWord, &settings, &record, &instance);
    PreProcNew(nullptr, &settings, nullptr, &instance);
    FrameRefBlock flags{};
    FrameRefNew(&flags, &instance, 0, 0);

    auto points = raw;
    std::vector<StrokeRecord> strokes(kStrokes);
    std::vector<uint16_t> centres(kStrokes);
    std::deque<std::vector<MixedFrameProb>> probs;
    std::vector<MixedFrameProb*> probRows(kStrokes);
    int64_t frames = 0;
    std::chrono::nanoseconds spent{0};
    for ([[maybe_unused]] auto _ : state) {
        // Timed by hand, from the refilling of the strokes to the clearing of the slot; this sum
        // feeds only budget_share.
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kStrokes; ++s) {
            // Refilled in every pass, so nothing written through stroke.points in one pass reaches
            // the next.
            points[size_t(s)] = raw[size_t(s)];
            StrokeRecord& stroke = strokes[size_t(s)];
            stroke = StrokeRecord{};
            stroke.points = points[size_t(s)].data();
            stroke.pointCount = static_cast<uint16_t>(points[size_t(s)].size() / 2);
            stroke.lineSpace = 100;
        }
        slot.strokeInfo.strokes = strokes.data();
        slot.strokeInfo.strokeCount = kStrokes;
        slot.strokeInfo.newestStroke = kStrokes - 1;
        slot.strokeCapacity = kStrokes;
        NormalizeDataClear(&record, 0, 0);
        NormalizeDataComplete(nullptr, &wholeWord, &settings, &record, &instance, 0);
        probs.clear();
        // Preprocessing works on newestStroke, so the strokes go in one at a time after
        // normalisation has seen the whole word. The loop leaves newestStroke at the last stroke
        // again, as FrameRefDataComplete needs it for the full word.
        for (int s = 0; s < kStrokes; ++s) {
            slot.strokeInfo.newestStroke = s;
            PreProcOperate(nullptr, &settings, nullptr, &instance);
            const CutFrames& cut = slot.cutFrames[s];
            auto& row = probs.emplace_back(cut.count);
            for (uint16_t j = 0; j < cut.count; ++j) {
                // pCut holds point indices while points holds x, y pairs: index 7 reads elements
                // 14 and 15.
                const std::ptrdiff_t at = 2 * std::ptrdiff_t{cut.pCut[j]};
                row[j].x = slot.equiStroke[s].points[at];
                row[j].y = slot.equiStroke[s].points[at + 1];
            }
            centres[size_t(s)] = cut.count;
            probRows[size_t(s)] = row.data();
        }
        slot.winCenCounts = centres.data();
        slot.mixedFrameProbs = probRows.data();
        FrameRefDataComplete(&settings, &flags, &instance);
        // Read before the purge, while the slot still describes this word.
        frames = slot.frameCount;
        FrameRefPurge(nullptr, &instance);
        PreProcDataClear(&instance);
        spent += std::chrono::steady_clock::now() - start;
    }
    FrameRefFree(nullptr, &instance);
    PreProcFree(&instance, nullptr);
    NormalizeFree(&record);
    state.counters["frames"] = double(frames);
    // Nanoseconds per word over 100e6, which is 100 ms: 1,000,000 ns gives 0.01. The maximum with
    // 1 avoids a division by zero when no pass has run.
    const double perWord = double(spent.count()) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["budget_share"] = perWord / 100e6;
}
BENCHMARK(BM_WordStages)->Unit(benchmark::kMicrosecond);

}  // namespace
