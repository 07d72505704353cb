// Bigram and trigram list fetches per second from a synthetic language model
// of 2,000 words with 50 successors each and 4 trigram successors per pair,
// and the stack's high-water mark as a share of the 200000-byte first block
// ("stackShare") while contexts are fetched and released as a search does.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/lm/LanguageModel.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"

namespace {

constexpr uint32_t kWords = 2000;
constexpr uint16_t kSuccessors = 50;
constexpr uint16_t kTrigrams = 4;

struct SyntheticModel {
    zoq::test::TempDir dir;
    LanguageModel model{};

    SyntheticModel() {
        using zoq::test::appendLe;
        std::string ngram;
        appendLe(ngram, 0, 4);  // a unigram table of two entries
        std::string control;
        appendLe(control, static_cast<uint32_t>(-3), 4);
        appendLe(control, 0, 4);
        appendLe(control, 0, 4);
        appendLe(control, 4, 4);
        for (uint32_t w = 0; w < kWords; ++w) {
            std::string block;
            appendLe(block, 0, 4);
            appendLe(block, kSuccessors, 2);
            appendLe(block, static_cast<uint16_t>(-100), 2);
            for (uint16_t s = 0; s < kSuccessors; ++s) {
                appendLe(block, uint64_t{s + 1u} * kTrigrams * 4, 4);
                appendLe(block, static_cast<uint16_t>(s * 7), 2);
                appendLe(block, static_cast<uint16_t>(-s), 2);
            }
            for (uint32_t t = 0; t < uint32_t{kSuccessors} * kTrigrams; ++t) {
                appendLe(block, t % kWords, 2);
                appendLe(block, static_cast<uint16_t>(-static_cast<int>(t)), 2);
            }
            appendLe(control, ngram.size(), 4);
            appendLe(control, block.size(), 4);
            ngram += block;
        }
        zoq::test::writeLanguageModel(dir.path(), control);
        zoq::test::writeFile(dir / "ss593c.lmg", ngram);
        LMInit(dir.path().c_str(), &model);
    }
    ~SyntheticModel() { LMFree(&model); }
};

void BM_BigramFetch(benchmark::State& state) {
    SyntheticModel m;
    uint32_t word = 0;
    for ([[maybe_unused]] auto _ : state) {
        LMList list{};
        benchmark::DoNotOptimize(LMStartContext(&m.model, &list, word));
        LMRelease(list.address, &m.model);
        word = (word + 1) % kWords;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigramFetch);

void BM_TrigramFetch(benchmark::State& state) {
    SyntheticModel m;
    LMList bigrams{};
    LMStartContext(&m.model, &bigrams, 1);
    uint16_t s = 0;
    for ([[maybe_unused]] auto _ : state) {
        LMList list{};
        benchmark::DoNotOptimize(
            LMTrigramRow(&m.model, &bigrams, static_cast<uint16_t>(s * 7), &list));
        LMRelease(list.address, &m.model);
        s = static_cast<uint16_t>((s + 1) % kSuccessors);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrigramFetch);

// A search keeps a few contexts with some trigram lists alive at once.
void BM_StackHighWater(benchmark::State& state) {
    SyntheticModel m;
    for ([[maybe_unused]] auto _ : state) {
        for (uint32_t start = 0; start < 100; ++start) {
            LMList contexts[5];
            for (uint32_t c = 0; c < 5; ++c) {
                LMStartContext(&m.model, &contexts[c], (start * 5 + c) % kWords);
                for (uint16_t s = 0; s < 10; ++s) {
                    LMList t{};
                    LMTrigramRow(&m.model, &contexts[c], static_cast<uint16_t>(s * 7), &t);
                }
            }
            LMRelease(contexts[0].address, &m.model);
        }
    }
    state.counters["stackShare"] =
        static_cast<double>(m.model.stacks.highWater) / LM_FIRST_BLOCK_SIZE;
}
BENCHMARK(BM_StackHighWater)->Unit(benchmark::kMillisecond);

}  // namespace
