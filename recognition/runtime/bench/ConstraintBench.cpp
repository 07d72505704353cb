// Matching 10,000 words against a compiled list of 1,000 words, against
// looking the same words up in a std::set; read the two as a ratio.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "recognition/runtime/Constraint.h"

namespace {

constexpr int kListWords = 1000;
constexpr int kQueries = 10000;

// The fixed seed makes every run, and both benchmarks, work on the same words. Lengths run from 2
// to 9 letters, and repeated words are kept.
std::vector<std::string> makeWords(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(2, 9);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::string> words(static_cast<size_t>(count));
    for (auto& word : words) {
        word.resize(static_cast<size_t>(length(random)));
        for (char& c : word) {
            c = static_cast<char>(letter(random));
        }
    }
    return words;
}

// Half the queries are list words, half are not.
std::vector<std::string> makeQueries(const std::vector<std::string>& list) {
    auto queries = makeWords(kQueries, 7);
    // Only even positions are overwritten. With 1,000 list words, i % 1000 stays even, so 500
    // different list words are used, ten times each across the 10,000 queries; odd positions keep
    // their random words.
    for (size_t i = 0; i < queries.size(); i += 2) {
        queries[i] = list[i % list.size()];
    }
    return queries;
}

std::vector<RecSymbol> symbolsOf(const std::string& word) {
    std::vector<RecSymbol> out;
    for (const char c : word) {
        // Going through uint8_t keeps a negative char from being sign-extended into a large symbol
        // code.
        out.push_back(RecSymbol{SYM_KIND_CHAR, static_cast<uint8_t>(c)});
    }
    return out;
}

void ConstraintMatch(benchmark::State& state) {
    const auto list = makeWords(kListWords, 1);
    std::vector<RecSymbol> compiled;
    for (const auto& word : list) {
        const auto symbols = symbolsOf(word);
        compiled.insert(compiled.end(), symbols.begin(), symbols.end());
        // A {0, 0} symbol ends each word, the last one included; a list that stops without it is
        // refused by the compiler.
        compiled.push_back(RecSymbol{0, 0});
    }
    CCConstraint* constraint = nullptr;
    CCConstraintCompile(CC_MODE_WORD_LIST, 0, static_cast<uint32_t>(compiled.size()),
                        compiled.data(), &constraint);
    // Queries are turned into symbols before the timed loop, so only matching is measured and not
    // the building of vectors.
    std::vector<std::vector<RecSymbol>> queries;
    for (const auto& word : makeQueries(list)) {
        queries.push_back(symbolsOf(word));
    }
    for ([[maybe_unused]] auto _ : state) {
        int accepted = 0;
        for (const auto& query : queries) {
            accepted += CCConstraintSymbolStringTest(
                constraint, static_cast<uint32_t>(query.size()), query.data());
        }
        // Using the sum here stops the optimizer from dropping the matching calls as dead code.
        benchmark::DoNotOptimize(accepted);
    }
    CCConstraintRelease(constraint);
}

void SetLookup(benchmark::State& state) {
    const auto list = makeWords(kListWords, 1);
    // Repeated list words collapse in the set, so count gives 0 or 1 per query.
    const std::set<std::string> words(list.begin(), list.end());
    const auto queries = makeQueries(list);
    for ([[maybe_unused]] auto _ : state) {
        int accepted = 0;
        for (const auto& query : queries) {
            accepted += words.count(query) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(accepted);
    }
}

BENCHMARK(ConstraintMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(SetLookup)->Unit(benchmark::kMillisecond);

}  // namespace
