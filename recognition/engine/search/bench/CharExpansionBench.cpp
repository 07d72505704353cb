// The frame loop of the fast pass (character expansion and delayed strokes,
// without the word-level steps) over word slots of 50, 150 and 399 frames
// with dictionaries of 1,000 and 100,000 words and cached frame scores. "ns_per_frame"
// is the expansion cost of one frame position; "budget_ratio" the time of
// the whole loop over a 100 ms per-word budget on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "recognition/engine/testsupport/SearchSlot.h"

namespace {

constexpr const char* kLetters = "acdegiklnorst";
constexpr double kWordBudgetSeconds = 0.1;
constexpr size_t kGapEvery = 12;

std::vector<std::string> randomWords(std::mt19937& random, size_t count) {
    std::uniform_int_distribution<size_t> length(3, 8);
    std::uniform_int_distribution<size_t> letter(0, std::char_traits<char>::length(kLetters) - 1);
    std::vector<std::string> words(count);
    for (std::string& w : words) {
        w.resize(length(random));
        for (char& c : w) {
            c = kLetters[letter(random)];
        }
    }
    return words;
}

void BM_ExpansionFrameLoop(benchmark::State& state) {
    const auto frames = static_cast<uint16_t>(state.range(0));
    std::mt19937 random(11);
    zoq::test::SearchSlot slot;
    std::vector<uint16_t> strokes(frames / 3, 3);
    if (frames % 3 != 0) {
        strokes.push_back(frames % 3);
    }
    slot.layout(strokes);
    // A word gap after every fourth stroke, so that words follow words.
    for (size_t f = kGapEvery - 1; f + 1 < slot.map_.size(); f += kGapEvery) {
        slot.map_[f].betweenWordScore = -20;
    }
    slot.dictionary(randomWords(random, static_cast<size_t>(state.range(1))));
    std::uniform_int_distribution<int32_t> score(-900, -10);
    double seconds = 0;
    int64_t rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        if (slot.prepare() != REC_SUCCESS) {
            state.SkipWithError("prepare");
            break;
        }
        for (uint16_t f = 0; f < frames; ++f) {
            for (const char* c = kLetters; *c != '\0'; ++c) {
                slot.favour(f, f, *c, score(random));
            }
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = slot.run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
        if (status != REC_SUCCESS) {
            state.SkipWithError("search");
            break;
        }
    }
    if (rounds > 0) {
        const double perWord = seconds / double(rounds);
        state.counters["ns_per_frame"] = perWord * 1e9 / frames;
        state.counters["budget_ratio"] = perWord / kWordBudgetSeconds;
    }
}

BENCHMARK(BM_ExpansionFrameLoop)
    ->ArgsProduct({{50, 150, 399}, {1000, 100000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
