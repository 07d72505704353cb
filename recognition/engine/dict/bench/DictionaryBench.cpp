// Word lookups per second in a 100,000-word trie, with and without alias maps,
// against a std::unordered_set of the same words (the "ratio" counter is trie
// time over set time); the images' bytes against the word list's text; and
// building the trie, whose every insertion copies a link block, against
// inserting into a std::set at 10,000 and 100,000 words.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "recognition/engine/dict/Dictionary.h"

namespace {

// The set drops duplicate draws, so the loop runs until `count` distinct words exist. The fixed
// seed repeats the same list on each run with the same standard library.
std::vector<std::string> makeWords(size_t count) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(3, 12);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::set<std::string> words;
    while (words.size() < count) {
        std::string w(static_cast<size_t>(length(random)), 'a');
        for (char& c : w) {
            c = static_cast<char>(letter(random));
        }
        words.insert(w);
    }
    // The set yields its words in alphabetical order; shuffling keeps that order from favouring
    // either the insertions or the lookups.
    std::vector<std::string> shuffled(words.begin(), words.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    return shuffled;
}

// Starts from an empty dictionary (no words, count 0) and adds words one by one, so building time
// is the cost of single insertions. The caller must destroy the result.
WDDictionary* buildTrie(const std::vector<std::string>& words) {
    WDDictionary* d = nullptr;
    WDCompileNewDictionary(&d, 0, nullptr, nullptr, 0, nullptr, nullptr);
    for (const auto& w : words) {
        WDAddWordDictionary(d, w.c_str());
    }
    return d;
}

// One pass over the words. The set is filled before the clock starts, so hashing for insertion is
// not counted.
double setLookupSeconds(const std::vector<std::string>& words) {
    const std::unordered_set<std::string> set(words.begin(), words.end());
    const auto start = std::chrono::steady_clock::now();
    size_t found = 0;
    for (const auto& w : words) {
        found += set.count(w);
    }
    benchmark::DoNotOptimize(found);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TrieLookup(benchmark::State& state) {
    const bool aliases = state.range(0) != 0;
    const auto words = makeWords(100000);
    WDDictionary* d = buildTrie(words);
    // The words hold only lower-case letters, so none of these alias characters is ever looked up:
    // the run shows what having the maps costs, not what an alias match costs.
    if (aliases) {
        const char* definitions[] = {"a 4@", "e 3", "i 1!", "o 0", "s 5$"};
        WDBuildCharAliasMaps(d, definitions, 5);
    }
    double trieSeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& w : words) {
            benchmark::DoNotOptimize(WDGetWordDictionary(d, w.c_str(), nullptr, nullptr, nullptr));
        }
        trieSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The set pass is timed once and scaled: after 50 iterations, 50 trie passes are compared with
    // 50 times the one set pass.
    const double setSeconds = setLookupSeconds(words) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
    state.counters["ratio"] = trieSeconds / setSeconds;
    size_t textBytes = 0;
    for (const auto& w : words) {
        // The extra byte is the zero terminator each word would need in a plain text block.
        textBytes += w.size() + 1;
    }
    uint32_t imageBytes = 0;
    for (const MmfHandle& image : d->images) {
        if (image.header != nullptr) {
            uint32_t size = 0;
            std::memcpy(&size, image.header + MMF_IMAGE_SIZE_OFFSET, 4);
            imageBytes += size;
        }
    }
    state.counters["imageToText"] = static_cast<double>(imageBytes) / textBytes;
    WDDestroyDictionary(d);
}
BENCHMARK(BM_TrieLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The library's own timer spans both builds of an iteration; only the ratio counter separates
// them.
void BM_TrieBuild(benchmark::State& state) {
    const auto words = makeWords(static_cast<size_t>(state.range(0)));
    double trieSeconds = 0;
    double setSeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        WDDictionary* d = buildTrie(words);
        trieSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Destroying the trie falls between the two timed stretches, and the set is destroyed
        // after its own, so neither teardown enters the ratio.
        WDDestroyDictionary(d);
        start = std::chrono::steady_clock::now();
        std::set<std::string> set(words.begin(), words.end());
        benchmark::DoNotOptimize(set.size());
        setSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
    state.counters["ratio"] = trieSeconds / setSeconds;
}
BENCHMARK(BM_TrieBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
