// Per-word recognition through the engine and the ink generator's speed.
// The recognition cases read the model the test fixtures built
// (<build>/share/recognition/small, or MODELTOOL_BENCH_MODEL) and skip
// without it; the per-word time is also shown against a 100 ms budget, with
// its median and 95th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recognition/engine/dict/Dictionary.h"
#include "recognition/modeltool/EngineSession.h"
#include "recognition/modeltool/Evaluation.h"
#include "recognition/modeltool/Validation.h"

namespace {

using namespace zoq::modeltool;

constexpr double WORD_BUDGET_SECONDS = 0.1;
constexpr std::size_t WORDS = 40;

std::filesystem::path benchModel() {
    const char* given = std::getenv("MODELTOOL_BENCH_MODEL");
    return given != nullptr && *given != '\0' ? std::filesystem::path(given)
                                              : std::filesystem::path(MODELTOOL_SHARE) / "small";
}

// The small recipe's inputs and one test set's ink, drawn once.
struct Inputs {
    Recipe recipe;
    BuildInputs inputs;
    std::vector<Ink> inks;  // per set name asked for
    std::string error;
};

std::optional<Inputs> load(std::string_view setName) {
    Inputs in;
    const auto recipe =
        Recipe::read(std::filesystem::path(MODELTOOL_RECIPES) / "small.recipe", &in.error);
    if (!recipe || !loadInputs(*recipe, DataPaths{}, &in.inputs, &in.error)) {
        return std::nullopt;
    }
    in.recipe = *recipe;
    addThickenedFonts(DataPaths{}, &in.inputs);
    for (const TestSet& set : testSets(in.recipe, in.inputs, WORDS)) {
        if (set.name != setName) {
            continue;
        }
        for (auto& ink : testInks(in.recipe, in.inputs, set)) {
            if (ink) {
                in.inks.push_back(std::move(*ink));
            }
        }
    }
    return in;
}

// The `share` percentile of the per-word times (nearest rank); 0 without any.
double percentileOf(std::vector<double> times, double share) {
    if (times.empty()) {
        return 0;
    }
    const auto rank = static_cast<std::size_t>(std::lround(share * double(times.size() - 1)));
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(rank), times.end());
    return times[rank];
}

void recogniseWords(benchmark::State& state, const char* setName) {
    const std::filesystem::path model = benchModel();
    auto in = load(setName);
    if (!in || in->inks.empty() || !std::filesystem::exists(model / "dict")) {
        state.SkipWithError("no model or no test ink; build the small model first");
        return;
    }
    WDDictionary* dictionary = nullptr;
    if (WDReadDictionary((model / "dict").c_str(), &dictionary, 0, nullptr, nullptr) != 0) {
        state.SkipWithError("the dictionary images did not read");
        return;
    }
    {
        EngineSession session(model, searchOpenAttributes(model),
                              searchInstanceAttributes(SHIPPED_SETTINGS));
        session.setOneWord(true);
        std::size_t i = 0;
        std::vector<Answer> answers;
        std::vector<double> wordMs;
        for ([[maybe_unused]] auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            session.recognise(in->inks[i++ % in->inks.size()], dictionary, &answers);
            benchmark::DoNotOptimize(answers.data());
            wordMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        state.counters["share_of_100ms"] =
            benchmark::Counter(double(state.iterations()) * WORD_BUDGET_SECONDS,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["p50_ms"] = percentileOf(wordMs, 0.50);
        state.counters["p95_ms"] = percentileOf(wordMs, 0.95);
    }
    WDDestroyDictionary(dictionary);
}

void renderWords(benchmark::State& state) {
    auto in = load("in-distribution");
    if (!in) {
        state.SkipWithError("the stroke fonts or word lists are not installed");
        return;
    }
    Random random(1);
    const StyleRanges ranges;
    std::size_t i = 0;
    std::size_t points = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto& word = in->inputs.split.train[i++ % in->inputs.split.train.size()].word;
        const WriterStyle style = ranges.draw(random);
        const auto ink = renderText(word, in->inputs.fonts[i % in->inputs.fonts.size()], style,
                                    random, 1000, 3000);
        for (const InkStroke& s : ink->strokes) {
            points += s.points.size();
        }
    }
    state.counters["points_per_second"] =
        benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}

void renderPages(benchmark::State& state) {
    auto in = load("in-distribution");
    if (!in) {
        state.SkipWithError("the stroke fonts or word lists are not installed");
        return;
    }
    std::vector<std::string> pool;
    for (const TieredWord& w : in->inputs.split.test) {
        pool.push_back(w.word);
    }
    Random random(2);
    const StyleRanges ranges;
    for ([[maybe_unused]] auto _ : state) {
        const auto lines = composePage(pool, 5, 2, 5, 500, random);
        const WriterStyle style = ranges.draw(random);
        benchmark::DoNotOptimize(
            renderPage(lines, in->inputs.fonts.front(), style, PageLayout{}, random));
    }
}

}  // namespace

// The share-of-budget counter is the mean time per word divided by 100 ms.
BENCHMARK_CAPTURE(recogniseWords, dictionary_words, "unseen dictionary words")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recogniseWords, digits_and_punctuation, "digits and punctuation")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recogniseWords, thickened_single_strokes, "thickened fonts, single strokes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(renderWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderPages)->Unit(benchmark::kMicrosecond);
