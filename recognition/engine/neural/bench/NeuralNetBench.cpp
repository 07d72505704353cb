// A character score from the cache against one computed afresh (rendering a
// 16 x 16 glyph and running a 256-64-40 network); the "ratio" counter of the
// hit is its time over the miss's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "recognition/engine/neural/NeuralNet.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

// The generator is seeded with a constant, so every run of the benchmark scores the same network.
// Codes run from 'A' upwards, which puts 'B' at output 1. The 16 x 16 image alone supplies the 256
// inputs, as there are no extra tests.
std::string networkText() {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> weight(-1, 1);
    std::string text = "Output-Map:";
    for (int i = 0; i < 40; ++i) {
        text += " " + std::to_string('A' + i);
    }
    text +=
        "\nGeometry: 16 16\nNetwork: 2 256 40\nLayer: 1 256 64\nModule: full 256 64\n"
        "Layer: 1 64 40\nModule: full 64 40\nStates:\nf:";
    auto values = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            text += " " + std::to_string(weight(random));
        }
    };
    // Biases come before weights on a state line: 64 biases, then 64 x 256 weights, 16448 values
    // in all.
    values(64 + 64 * 256);
    text += "\nf:";
    values(40 + 40 * 64);
    return text + "\n";
}

// Two heaps with different lifetimes: dir_ keeps the network and the cache entries for the
// scorer's whole life, while work_ takes the scratch of scoring and can be emptied between rounds.
class Scorer {
public:
    Scorer() {
        MemCreateHeapIdDir(&dir_);
        MemCreateHeapIdDir(&work_);
        const auto path = std::filesystem::temp_directory_path() / "network-bench.nn";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            const std::string text = networkText();
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        NNIOReadNNFile(path.c_str(), &network_, &dir_);
        std::filesystem::remove(path);
        std::vector<int32_t> points;
        std::vector<int16_t> centres;
        // Each point is its own window centre, so frame i sits on point i. The zigzag gives the
        // range 2..20 a wide and tall ink box.
        for (int16_t i = 0; i < 30; ++i) {
            points.insert(points.end(), {i * 2048, (i % 7) * 4096});
            centres.push_back(i);
            FrameMapEntry e{};
            e.frameInStroke = static_cast<uint16_t>(i);
            frames_.push_back(e);
        }
        engine_.addStroke(points, centres);
        CVOpenStruct& s = engine_.settings();
        s.network = &network_;
        // An entry holds one result per output, hence 40, the output count of networkText().
        for (void*& entry : s.cacheEntries) {
            entry = MemAllocFromHeapIdDir(&dir_, nullptr, 40 * sizeof(NNCacheEntry));
        }
        NIClearCache(&s);
    }
    ~Scorer() {
        MemDestroyHeapIdDir(&work_);
        MemDestroyHeapIdDir(&dir_);
    }
    double score(uint16_t first, uint16_t last) {
        const NIFrameData data{frames_.data(), uint16_t(frames_.size()), &engine_.slot()};
        return NIOutputForChar(first, last, nullptr, &data, &engine_.settings(), &work_, 'B');
    }
    // Emptying the work heap as well keeps scratch from piling up over the rounds.
    void clear() {
        NIClearCache(&engine_.settings());
        MemClearHeapIdDir(&work_);
    }

private:
    MemDirectory dir_{};
    MemDirectory work_{};
    NNetwork network_{};
    zoq::test::EngineFixture engine_;
    std::vector<FrameMapEntry> frames_;
};

// The clearing is inside the timed span, so it counts towards the cost of a miss.
double missSeconds(Scorer& scorer, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        scorer.clear();
        benchmark::DoNotOptimize(scorer.score(2, 20));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NetworkScoreHit(benchmark::State& state) {
    Scorer scorer;
    // Fills the cache before the clock starts, so that the loop sees hits only.
    scorer.score(2, 20);
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(scorer.score(2, 20));
        ++rounds;
    }
    const double hit =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The misses run after the timed loop and are capped: 1000000 hits are compared with 200
    // misses, and the ratio divides each time by its own rounds.
    const int missRounds = std::max(1, std::min(rounds, 200));
    state.counters["ratio"] = (hit / rounds) / (missSeconds(scorer, missRounds) / missRounds);
}
BENCHMARK(BM_NetworkScoreHit);

void BM_NetworkScoreMiss(benchmark::State& state) {
    Scorer scorer;
    for ([[maybe_unused]] auto _ : state) {
        scorer.clear();
        benchmark::DoNotOptimize(scorer.score(2, 20));
    }
}
BENCHMARK(BM_NetworkScoreMiss);

}  // namespace
