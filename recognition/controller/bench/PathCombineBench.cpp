// Combining the lattices of one recognition: 15 segments of 20 arcs each with
// 20 answer choices. Reports the time per segment as a share of a 100 ms
// per-word recognition budget, and the hypothesis pool taken at the peak as
// a share of its 200 blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "recognition/controller/PathSearch.h"

namespace {

constexpr uint32_t kSegments = 15;
constexpr uint32_t kSteps = 4;        // nodes 0 .. 4
constexpr uint32_t kArcsPerStep = 5;  // 20 arcs, 625 paths per segment
constexpr uint32_t kChoices = 20;
constexpr double kBudgetSeconds = 0.1;

// One segment's lattice, owning its records.
struct Lattice {
    std::vector<SegWordAnswer> answers;
    std::vector<SegArc> arcs;
    std::vector<int32_t> nodeIndex;
    std::vector<std::string> texts;
    SegAnswer segment{};

    // The records point at one another by address, so all vectors get their final size before the
    // first pointer is taken. A later resize would leave the arcs, answers and texts pointing at
    // freed storage.
    explicit Lattice(uint32_t seed) {
        const uint32_t count = kSteps * kArcsPerStep;
        answers.resize(count);
        arcs.resize(count);
        texts.resize(count);
        nodeIndex.assign(kSteps + 2, -1);
        // Entry 0 holds 5, the number of nodes, and entry n + 1 holds the first arc of node n: 0,
        // 5, 10 and 15 for nodes 0 to 3. The last entry stays -1, as no arc leaves node 4.
        nodeIndex[0] = kSteps + 1;
        for (uint32_t step = 0; step < kSteps; ++step) {
            for (uint32_t k = 0; k < kArcsPerStep; ++k) {
                const uint32_t i = step * kArcsPerStep + k;
                texts[i] = "w" + std::to_string(i);
                // Repeatable scores from -499 to 0: seed 0 with arc 1 gives 104729 % 500 = 229, so
                // -229.
                const auto score = -static_cast<int32_t>((seed * 7919 + i * 104729) % 500);
                answers[i] =
                    SegWordAnswer{0, 0, score, score, 0, nullptr, nullptr, texts[i].data()};
                arcs[i] =
                    SegArc{0, step + 1, 0,           nullptr,
                           0, 0,        &answers[i], k + 1 < kArcsPerStep ? &arcs[i + 1] : nullptr};
            }
            nodeIndex[step + 1] = static_cast<int32_t>(step * kArcsPerStep);
        }
        segment = SegAnswer{arcs.data(), nodeIndex.data(), count, kSteps, 2};
    }
};

void CombineFifteenSegments(benchmark::State& state) {
    std::vector<Lattice> lattices;
    for (uint32_t s = 0; s < kSegments; ++s) {
        // Growth of the vector moves each Lattice, which hands over its buffers without moving the
        // elements, so the pointers inside stay valid. A copy would still point into its source.
        lattices.emplace_back(s);
    }
    uint32_t peakBlocks = 0;
    std::size_t alternatives = 0;
    double seconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<braska::Path>> lists;
        for (const Lattice& l : lattices) {
            braska::PathSearchStats stats;
            lists.push_back(braska::bestPaths(l.segment, {0, kSteps, kChoices, false}, &stats));
            peakBlocks = std::max(peakBlocks, stats.blocksUsed);
        }
        const auto combined = braska::combineSegments(lists, kChoices);
        alternatives = combined.size();
        benchmark::DoNotOptimize(combined.data());
        // The clock is read before the lists are destroyed, so freeing them is not counted.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["alternatives"] = static_cast<double>(alternatives);
    state.counters["pool_share"] =
        static_cast<double>(peakBlocks) / static_cast<double>(braska::kPoolMaxBlocks);
    // With 30 ms per iteration, one segment takes 2 ms, a share of 0.02.
    const double perWord = seconds / static_cast<double>(state.iterations()) / kSegments;
    state.counters["budget_share_per_word"] = perWord / kBudgetSeconds;
}
BENCHMARK(CombineFifteenSegments)->Unit(benchmark::kMillisecond);

}  // namespace
