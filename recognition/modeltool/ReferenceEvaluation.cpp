#include "recognition/modeltool/ReferenceEvaluation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "recognition/modeltool/ZinniaReference.h"

namespace zoq::modeltool {

namespace {

constexpr std::size_t CANDIDATES = 10;
constexpr std::size_t ANSWERS = 5;
// A synthetic token for every this many training words, as the models have.
constexpr std::size_t WORDS_PER_TOKEN = 8;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ratio(double ours, double theirs) {
    if (theirs == 0.0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ours / theirs);
    return text;
}

double meanSeconds(const SetFigures& f) {
    double total = 0.0;
    for (const double s : f.seconds) {
        total += s;
    }
    return f.seconds.empty() ? 0.0 : total / double(f.seconds.size());
}

}  // namespace

bool evaluateZinnia(const Recipe& recipe, const DataPaths& paths, std::size_t perSet,
                    const std::filesystem::path& work, ReferenceFigures* out, std::string* error,
                    const std::function<void(std::string_view)>& progress) {
    BuildInputs inputs;
    if (!loadInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    addThickenedFonts(paths, &inputs);
    const std::size_t trained = std::min(recipe.fonts.size(), inputs.fonts.size());
    if (progress) {
        progress("training zinnia");
    }
    const auto started = std::chrono::steady_clock::now();
    ZinniaReference zinnia;
    Random random = Random::forTask(recipe.seed, recipe.name, "zinnia-training");
    const StyleRanges ranges;
    const auto train = [&](const std::string& text) {
        const auto font = static_cast<std::size_t>(random.below(trained));
        WriterStyle style = ranges.draw(random);
        style.joinLetters = fontDesign(inputs.fontNames[font]) == "script";
        if (const auto ink = renderText(text, inputs.fonts[font], style, random, 1000, 3000)) {
            zinnia.addTrainingWord(*ink, ZINNIA_SAMPLES_PER_CHARACTER);
        }
    };
    for (std::size_t i = 0; i < inputs.split.train.size(); ++i) {
        train(inputs.split.train[i].word);
        if (i % WORDS_PER_TOKEN == 0) {
            train(syntheticToken(random));
        }
    }
    if (!zinnia.train(work, error)) {
        return false;
    }
    out->trainingSamples = zinnia.trainingSamples();
    out->trainingSeconds = since(started);

    std::vector<std::string> words;
    for (const TieredWord& w : inputs.dictionary) {
        words.push_back(w.word);
    }
    for (std::string& p : digitPatterns()) {
        words.push_back(std::move(p));
    }
    const Lexicon lexicon(words);
    out->plain.clear();
    out->lexicon.clear();
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        if (progress) {
            progress("zinnia on " + set.name);
        }
        SetFigures plain;
        plain.name = set.name;
        plain.settings = "zinnia, true character boundaries, no lexicon";
        SetFigures decoded;
        decoded.name = set.name;
        decoded.settings = "zinnia, true character boundaries, dictionary lookup";
        const std::vector<std::optional<Ink>> inks = testInks(recipe, inputs, set);
        for (std::size_t i = 0; i < set.items.size(); ++i) {
            if (!inks[i]) {
                continue;
            }
            const auto begin = std::chrono::steady_clock::now();
            const std::vector<CharacterGuesses> guesses = zinnia.classify(*inks[i], CANDIDATES);
            const std::string best = bestCharacters(guesses);
            const double read = since(begin);
            const std::vector<std::string> looked = lexicon.decode(guesses, ANSWERS);
            const double both = since(begin);
            scoreAnswers(set.items[i].text, {best}, read, std::nullopt, &plain);
            scoreAnswers(set.items[i].text, looked, both, std::nullopt, &decoded);
        }
        out->plain.push_back(std::move(plain));
        out->lexicon.push_back(std::move(decoded));
    }
    return true;
}

std::string ratioTable(const std::vector<SetFigures>& ours, const std::vector<SetFigures>& theirs,
                       std::string_view reference) {
    std::string text = "| set | top-1 ours / " + std::string(reference) + " | CER ours / " +
                       std::string(reference) + " | time per word ours / " +
                       std::string(reference) + " |\n| --- | ---: | ---: | ---: |\n";
    for (const SetFigures& o : ours) {
        const auto t = std::find_if(theirs.begin(), theirs.end(),
                                    [&o](const SetFigures& x) { return x.name == o.name; });
        if (t == theirs.end()) {
            continue;
        }
        text += "| " + o.name + " | " + ratio(o.top1Rate(), t->top1Rate()) + " | " +
                ratio(o.characterErrorRate(), t->characterErrorRate()) + " | " +
                ratio(meanSeconds(o), meanSeconds(*t)) + " |\n";
    }
    return text;
}

}  // namespace zoq::modeltool
