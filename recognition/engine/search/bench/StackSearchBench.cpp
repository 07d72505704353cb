// Inserting 1,000 scored nodes of distinct lexical states into one position
// of width 70 and popping it, against a bounded std::priority_queue over the
// same scores (the "ratio" counter is stack time over queue time). Then
// filling one word list with 10 to 10,000 partial words, plainly and through
// its index: most share their text and start and differ in a pending stroke,
// as the collection's lists do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "recognition/engine/search/StackSearch.h"
#include "recognition/engine/search/WordHypotheses.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

constexpr uint16_t kWidth = 70;
constexpr size_t kNodes = 1000;

// The fixed seed gives every run the same 1,000 scores between -100000 and 0, so ratios from
// different runs rest on the same input.
std::vector<int32_t> makeScores() {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> score(-100000, 0);
    std::vector<int32_t> scores(kNodes);
    for (int32_t& s : scores) {
        s = score(random);
    }
    return scores;
}

// Keeps the best kWidth scores in a min-heap: the worst score held is on top, so a new one is
// compared with that alone. With 70 held and -7000 on top, -8000 is dropped, while -6000 replaces
// -7000. Draining into a sum keeps the optimizer from dropping the work.
double queueSeconds(const std::vector<int32_t>& scores, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> heap;
        for (const int32_t s : scores) {
            if (heap.size() < kWidth) {
                heap.push(s);
            } else if (s > heap.top()) {
                heap.pop();
                heap.push(s);
            }
        }
        int64_t sum = 0;
        while (!heap.empty()) {
            sum += heap.top();
            heap.pop();
        }
        benchmark::DoNotOptimize(sum);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StackInsertPop(benchmark::State& state) {
    const std::vector<int32_t> scores = makeScores();
    zoq::test::EngineFixture engine;
    engine.slot().frameCount = 1;
    WDSettings settings{};
    settings.params.width = kWidth;
    settings.params.delta = 1000;
    FrameModels models{};
    WDInstance decoder{};
    WDDictionary dictionary{};
    double stackTime = 0;
    int rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        // Every iteration starts from new heaps and an empty node pool, because the heaps of the
        // previous iteration were destroyed at its end.
        MemCreateHeapIdDir(&decoder.tempHeaps);
        decoder.nodePool = BSNodePool{};
        BSSearch search{};
        BSSearchPrepare(&search, &settings, &models, &decoder, &engine.instance());
        std::vector<BSStackNode*> nodes;
        for (size_t i = 0; i < scores.size(); ++i) {
            // The loop index serves as the dictionary state, so no two nodes are duplicates and
            // none is merged away on insertion.
            const BSLexState lex{&dictionary, uint32_t(i), nullptr, BS_NO_ARC, nullptr, 0};
            nodes.push_back(BSNewSNode(&search, nullptr, &lex, scores[i], 0, 1));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (BSStackNode* n : nodes) {
            // The threshold test is part of the measured time, and a node that fails it is never
            // inserted.
            if (BSPassesThreshold(&search, n)) {
                BSStackInsert(&search, n);
            }
        }
        BSStackPop(&search, 1);
        benchmark::DoNotOptimize(search.current->heads[1]);
        stackTime +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
        state.PauseTiming();
        MemDestroyHeapIdDir(&decoder.tempHeaps);
        state.ResumeTiming();
    }
    // The queue runs as many rounds as the stack did, so the two totals can be divided directly.
    state.counters["ratio"] = stackTime / queueSeconds(scores, rounds);
}
BENCHMARK(BM_StackInsertPop);

// The words of one list and the strokes they pend, owned together.
struct WordListInput {
    std::vector<BSStackNode> strokes;
    std::vector<BSDelayedEntry> delayed;
    std::vector<BSWordNode> words;
    std::vector<std::string> texts;
};

WordListInput makeWordList(size_t count) {
    WordListInput in;
    std::mt19937 random(7);
    // The vectors get their full size before the loop takes pointers to their elements; growing
    // one later would leave the words pointing at freed storage.
    in.strokes.resize(count);
    in.delayed.resize(count);
    in.words.resize(count);
    in.texts.resize(count);
    BSStackNode start{};
    for (size_t i = 0; i < count; ++i) {
        // The position differs for every word up to 30,000 words, so with the list sizes used here
        // no two words pend the same stroke. Word 10, for example, pends position 10 with
        // character 3.
        in.strokes[i].position = int16_t(i % 30000);
        in.strokes[i].character = uint16_t(i % 7);
        in.delayed[i].stroke = &in.strokes[i];
        // Of 1,000 words 20 read "cat" and 980 read "ci", which makes the groups sharing a text
        // very uneven.
        in.texts[i] = i % 50 == 0 ? "cat" : "ci";
        BSWordNode& w = in.words[i];
        w.text = in.texts[i].data();
        w.startNode = &start;
        w.grammarStates[0] = w.grammarStates[1] = -1;
        w.score = w.rankingScore = -int32_t(random() % 100000);
        w.pendingCount = 1;
        w.delayed = &in.delayed[i];
    }
    return in;
}

// Both variants insert partial words with a limit of 0, so no ranking score is asked for and the
// search for a duplicate is what differs. The index is built and destroyed within the timed loop,
// and its upkeep counts against it.
void BM_WordListInsert(benchmark::State& state, bool indexed) {
    WordListInput in = makeWordList(size_t(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        BSWordNode* list = nullptr;
        BSWordIndex index(false);
        for (BSWordNode& w : in.words) {
            if (indexed) {
                BSInsertIndexedWord(&w, &list, &index, 0);
            } else {
                BSInsertWord(&w, &list, false, 0);
            }
        }
        benchmark::DoNotOptimize(list);
    }
    // Counting words rather than lists gives a rate per insertion, which shows how the cost of one
    // insert grows with the length of the list.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_WordListInsert, plain, false)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(BM_WordListInsert, indexed, true)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace
