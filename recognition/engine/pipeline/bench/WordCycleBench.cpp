// Time to recognise one word in whole-word mode (CVDataComplete runs the
// frame stages and decodes), on the model-folder helper's model over the
// letters a to z, by frame count (about 50, 150 and 399), dictionary size
// (1,000 and 100,000 words), MatchType (0, 1) and language-model use (0, 1;
// a small class language model is loaded, so use 1 rescores with it). The
// strokes come in groups a wide gap apart, so the longer inputs hold several
// words and the search collects words inside them, not only at the end.
//
// Counters: "frames" the word's frame count; "budget" the time per word over
// a 100 ms budget (one core); "pool_peak" the most word-pool bytes one
// collection counted and "pool_ratio" that over the 1.5 MB pool limit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "recognition/engine/component/Component.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/pipeline/Pipeline.h"
#include "recognition/engine/search/WordHypotheses.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"
#include "recognition/engine/testsupport/ModelFolder.h"

namespace {

constexpr double kBudgetSeconds = 0.1;
constexpr uint32_t kPointsPerStroke = 24;  // about nine frames
// Strokes come in words of three, a wide gap apart.
constexpr uint32_t kStrokesPerWord = 3;
constexpr int32_t kWordGap = 600;

// The bench's scratch folder, holding "models" and "lm".
const std::filesystem::path& scratch() {
    static const std::filesystem::path made = [] {
        char pattern[] = "/tmp/word-cycle-bench-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::filesystem::path(dir != nullptr ? dir : "/tmp");
    }();
    return made;
}

const std::string& languageModel() {
    static const std::string made = [] {
        const std::filesystem::path path = scratch() / "lm";
        std::filesystem::create_directories(path);
        zoq::test::writeLanguageModel(path);
        return path.string();
    }();
    return made;
}

const std::string& folders() {
    static const std::string made = [] {
        const std::filesystem::path path = scratch() / "models";
        zoq::test::ModelFolderSpec spec;
        spec.characters = "abcdefghijklmnopqrstuvwxyz";
        spec.variants.assign(spec.characters.size(), 1);
        zoq::test::writeModelFolder(path, spec);
        return path.string() + ";";
    }();
    return made;
}

// A dictionary of `count` words of three to ten letters, made once per size.
WDDictionary* dictionaryOf(uint32_t count) {
    static WDDictionary* small = nullptr;
    static WDDictionary* large = nullptr;
    WDDictionary*& d = count <= 1000 ? small : large;
    if (d != nullptr) {
        return d;
    }
    std::mt19937 random(count);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(3, 10);
    std::string block;
    for (uint32_t i = 0; i < count; ++i) {
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            block += static_cast<char>(letter(random));
        }
        block += '\0';
    }
    WDCompileNewDictionary(&d, 0, nullptr, block.c_str(), count, nullptr, nullptr);
    return d;
}

CVOpenStruct* openModel() {
    static CVOpenStruct* open = [] {
        std::string spec = folders();
        // Whole-word mode: only normalised strokes carry the boxes that the
        // gaps between words are measured from.
        std::string flag = "NormalizeFlag=1";
        std::string load = "LoadLM=1";
        std::string lmDir = "LMDir=" + languageModel();
        char* attrs[] = {flag.data(), load.data(), lmDir.data()};
        ComponentSpec controller{
            sizeof(ComponentSpec), "controller", "", spec.data(), 0, 0, nullptr, 0, nullptr};
        ComponentSpec search{sizeof(ComponentSpec), "search", "", "", 0, 3, attrs, 0, nullptr};
        ComponentSpec* components[] = {&controller, &search};
        SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 2, components};
        RequestBlock record{sizeof(RequestBlock), &setup, nullptr};
        return CVOpen(nullptr, &record, nullptr) == REC_SUCCESS
                   ? static_cast<CVOpenStruct*>(record.output)
                   : nullptr;
    }();
    return open;
}

void addStrokes(NewInfo* n, uint32_t strokes) {
    std::vector<int32_t> points;
    for (uint32_t s = 0; s < strokes; ++s) {
        points.clear();
        for (uint32_t i = 0; i < kPointsPerStroke; ++i) {
            points.push_back(int32_t(s * 160 + int32_t(s / kStrokesPerWord) * kWordGap + i * 6));
            points.push_back(int32_t((i * 7 + s * 3) % 40));
        }
        StrokeDatum datum{};
        datum.size = sizeof(StrokeDatum);
        datum.pointCount = kPointsPerStroke;
        datum.points = points.data();
        CVDatumRequest add{};
        add.datum = &datum;
        CVDatumAdd(n, &add, nullptr);
    }
}

// Arguments: strokes, dictionary words, MatchType, language-model use.
void BM_WordComplete(benchmark::State& state) {
    CVOpenStruct* open = openModel();
    if (open == nullptr) {
        state.SkipWithError("the model folder did not open");
        return;
    }
    if (open->decoderSettings == nullptr || open->decoderSettings->hasLM == 0) {
        state.SkipWithError("the language model did not load");
        return;
    }
    const auto strokes = static_cast<uint32_t>(state.range(0));
    WDWordSet set{WD_WORD_SET_DICTIONARY, 0, nullptr,
                  dictionaryOf(static_cast<uint32_t>(state.range(1))), nullptr};
    SegAnswerStore store{};
    CVNewRequest request{0, &store, nullptr, nullptr};
    if (CVNew(open, &request, nullptr) != REC_SUCCESS) {
        state.SkipWithError("no instance");
        return;
    }
    auto* n = static_cast<NewInfo*>(request.output);
    n->decoder->matchType = static_cast<uint8_t>(state.range(2));
    n->decoder->lmUse = static_cast<uint8_t>(state.range(3));
    CVWordSet(n, &set, nullptr);
    CVClearRequest clear{0, &store};
    CVCompleteRequest complete{0, &store, 0, 0};
    uint32_t frames = 0;
    double seconds = 0;
    int32_t status = REC_SUCCESS;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        CVDataClear(n, &clear, nullptr);
        addStrokes(n, strokes);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        status = CVDataComplete(n, &complete, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto* answer =
            store.answers.count > 0
                ? static_cast<const SegAnswer*>(store.answers.items[store.answers.count - 1])
                : nullptr;
        frames = answer != nullptr ? answer->endNode : 0;
        state.ResumeTiming();
    }
    if (status != REC_SUCCESS) {
        state.SkipWithError(("complete failed with " + std::to_string(status)).c_str());
    }
    const double perWord = seconds / double(state.iterations());
    state.counters["frames"] = frames;
    state.counters["budget"] = perWord / kBudgetSeconds;
    state.counters["pool_peak"] = n->decoder->peakPoolBytes;
    state.counters["pool_ratio"] = n->decoder->peakPoolBytes / double(BS_COLLECT_MEMORY_LIMIT);
    CVFree(n, nullptr, nullptr);
    if (store.heaps.heap != nullptr || store.heaps.items != nullptr) {
        MemDestroyHeapIdDir(&store.heaps);
    }
}

void wordArguments(benchmark::internal::Benchmark* b) {
    for (const int64_t strokes : {5, 15, 44}) {  // about 50, 150 and 399 frames
        for (const int64_t words : {1000, 100000}) {
            for (const int64_t matchType : {0, 1}) {
                for (const int64_t lmUse : {0, 1}) {
                    b->Args({strokes, words, matchType, lmUse});
                }
            }
        }
    }
}

BENCHMARK(BM_WordComplete)
    ->Apply(wordArguments)
    ->ArgNames({"strokes", "words", "match", "lm"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
