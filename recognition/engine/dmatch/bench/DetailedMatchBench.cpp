// ComputeProbDM per end frame for baseform lengths 4 to 20; the "cells"
// counter is (states x frames) Viterbi cells per second, so the growth with
// the baseform length shows against the per-cell cost.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "recognition/engine/testsupport/DetailedMatchModels.h"

namespace {

// These sizes fix the whole model: one codebook of 750 prototypes, with every frame offering the
// same candidate list. kFrames = 60 matches the longest run: length 20 ends at frame 3 x 20 - 1 =
// 59.
constexpr uint16_t kPrototypes = 750;
constexpr uint16_t kFenones = 300;
constexpr uint16_t kCandidates = 40;
constexpr uint16_t kFrames = 60;

void BM_ComputeProbDM(benchmark::State& state) {
    const auto length = static_cast<uint16_t>(state.range(0));
    // A fixed seed gives each run of the same length the same model, so timings can be compared.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> prototype(0, kPrototypes - 1);
    std::vector<zoq::test::TestFenone> fenones;
    for (uint16_t f = 0; f < kFenones; ++f) {
        zoq::test::TestFenone fen{{}, {}, {-20, -30, -400}};
        for (int i = 0; i < 8; ++i) {
            fen.prototypes.push_back(static_cast<uint16_t>(prototype(random)));
            fen.weights.push_back(-100 - i);
        }
        fenones.push_back(fen);
    }
    std::vector<uint16_t> form;
    for (uint16_t i = 0; i < length; ++i) {
        // The remainder is 0 to 298, so the baseform names fenones 1 to 299 and leaves fenone 0
        // out.
        form.push_back(static_cast<uint16_t>(1 + prototype(random) % (kFenones - 1)));
    }
    auto fen = zoq::test::fenoneImage(fenones);
    auto basf = zoq::test::baseformImage({form});
    const ModelBlock fenBlock = zoq::test::block(fen);
    const ModelBlock basfBlock = zoq::test::block(basf);
    std::vector<uint16_t> candidates;
    for (uint16_t i = 0; i < kCandidates; ++i) {
        candidates.push_back(static_cast<uint16_t>(prototype(random)));
    }
    zoq::test::DMFrames frames(kFrames, 1, candidates, std::vector<int32_t>(kPrototypes, -300));

    MemDirectory heaps{};
    MemCreateHeapIdDir(&heaps);
    DMModel model{};
    DMWork work{};
    const uint16_t prots[] = {kPrototypes};
    DMInitialize(&heaps, &model, &fenBlock, prots, 1, &basfBlock);
    AllocateVarsDmatch(&heaps, &work, kPrototypes, model.fenoneCount, model.maxLength);
    const int32_t weights[] = {64};
    std::vector<int32_t> results(kFrames);
    // The range holds 2 x length end frames: for length 4, frames 4 to 11.
    const uint32_t first = length;
    const uint32_t last = 3u * length - 1;
    // DMResetCache is not called between iterations, so after the first one the fenone scores are
    // already cached and the Viterbi passes dominate the time.
    for ([[maybe_unused]] auto _ : state) {
        ComputeProbDM(&model, weights, frames.data(), 0, first, last, 0, results.data(), &work, 1);
        benchmark::DoNotOptimize(results.data());
    }
    const double endFrames = last - first + 1;
    // Cells of all passes: every end frame j runs (j + 1) frames over L states.
    double cells = 0;
    for (uint32_t j = first; j <= last; ++j) {
        // For length 4 the frame counts 5 to 12 add up to 68, which makes 272 cells per iteration.
        cells += double(j + 1) * length;
    }
    state.counters["endFrames"] =
        benchmark::Counter(endFrames * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cells"] =
        benchmark::Counter(cells * state.iterations(), benchmark::Counter::kIsRate);
    MemDestroyHeapIdDir(&heaps);
}
BENCHMARK(BM_ComputeProbDM)->DenseRange(4, 20, 4);

}  // namespace
