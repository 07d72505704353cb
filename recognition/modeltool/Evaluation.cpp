#include "recognition/modeltool/Evaluation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "recognition/engine/dict/Dictionary.h"
#include "recognition/modeltool/EngineSession.h"

namespace zoq::modeltool {

namespace {

constexpr std::string_view UNIDENTIFIED = "?UNIDENTIFIED?";

// Writers outside the training ranges: smaller and larger hands, steeper
// and backward slants, wider spacing, more tremor.
StyleRanges heldOutRanges() {
    StyleRanges r;
    r.capitalHeight = {100.0, 135.0};
    r.slant = {0.38, 0.5};
    r.spacing = {1.22, 1.4};
    r.jitter = {3.2, 5.0};
    return r;
}

// Closes a dictionary read for one evaluation.
struct DictionaryHandle {
    WDDictionary* d = nullptr;
    ~DictionaryHandle() {
        if (d != nullptr) {
            WDDestroyDictionary(d);
        }
    }
};

}  // namespace

double SetFigures::percentile(double share) const {
    if (seconds.empty()) {
        return 0.0;
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const auto i = static_cast<std::size_t>(std::ceil(share * double(sorted.size()))) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<TestSet> testSets(const Recipe& recipe, const BuildInputs& inputs,
                              std::size_t perSet) {
    Random random = Random::forTask(recipe.seed, recipe.name, "test-sets");
    std::vector<TestSet> sets = {{"in-distribution", {}}, {"held-out writing", {}},
                                 {"digits and punctuation", {}}};
    const auto& words = inputs.split.test;
    for (std::size_t i = 0; i < perSet && i < words.size(); ++i) {
        sets[0].items.push_back(
            {words[i].word, static_cast<std::size_t>(random.below(inputs.fonts.size())), false});
    }
    for (std::size_t i = 0; i < perSet && i < words.size(); ++i) {
        const auto& w = words[words.size() - 1 - i];
        sets[1].items.push_back(
            {w.word, static_cast<std::size_t>(random.below(inputs.fonts.size())), true});
    }
    for (std::size_t i = 0; i < perSet; ++i) {
        sets[2].items.push_back(
            {syntheticToken(random), static_cast<std::size_t>(random.below(inputs.fonts.size())),
             false});
    }
    return sets;
}

bool evaluateModel(const Recipe& recipe, const DataPaths& paths,
                   const std::filesystem::path& model, std::size_t perSet,
                   std::vector<SetFigures>* out, std::string* error,
                   const std::function<void(std::string_view)>& progress) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    BuildInputs inputs;
    if (!loadInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    DictionaryHandle dictionary;
    if (const int32_t status =
            WDReadDictionary((model / "dict").c_str(), &dictionary.d, 0, nullptr, nullptr);
        status != 0 || dictionary.d == nullptr) {
        return fail("the dictionary images of " + model.string() + " did not read: status " +
                    std::to_string(status));
    }
    EngineSession session(model);
    if (session.status() != 0) {
        return fail("the recognizer did not open " + model.string() + ": status " +
                    std::to_string(session.status()));
    }
    session.setOneWord(true);
    out->clear();
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        if (progress) {
            progress("evaluating " + set.name);
        }
        SetFigures f;
        f.name = set.name;
        f.settings = "WordGram 0, UseCharNgram 0, MatchType 1, DecodeStyle 0, OnlyOneWord 1";
        Random random = Random::forTask(recipe.seed, recipe.name, "test-ink-" + set.name);
        const StyleRanges ranges;
        const StyleRanges outside = heldOutRanges();
        for (const TestItem& item : set.items) {
            const WriterStyle style = (item.heldOutWriter ? outside : ranges).draw(random);
            const auto ink = renderText(item.text, inputs.fonts[item.font], style, random, 1000, 3000);
            if (!ink) {
                continue;
            }
            std::vector<Answer> answers;
            const auto started = std::chrono::steady_clock::now();
            const bool ok = session.recognise(*ink, dictionary.d, &answers);
            f.seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            ++f.words;
            f.characters += item.text.size();
            const std::string top = ok && !answers.empty() ? answers.front().text : std::string();
            if (top.empty() || top == UNIDENTIFIED) {
                ++f.unidentified;
            }
            f.characterErrors += std::min(editDistance(top, item.text), item.text.size());
            if (top == item.text) {
                ++f.top1;
            }
            for (std::size_t k = 0; k < answers.size() && k < 5; ++k) {
                if (answers[k].text == item.text) {
                    ++f.top5;
                    break;
                }
            }
        }
        out->push_back(std::move(f));
    }
    return true;
}

std::string figuresTable(const std::vector<SetFigures>& figures) {
    std::string text =
        "| set | words | top-1 | top-5 | CER | unidentified | p50 ms | p95 ms | settings |\n"
        "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |\n";
    char line[512];
    for (const SetFigures& f : figures) {
        std::snprintf(line, sizeof line,
                      "| %s | %zu | %.1f %% | %.1f %% | %.1f %% | %zu | %.1f | %.1f | %s |\n",
                      f.name.c_str(), f.words, 100.0 * f.top1Rate(), 100.0 * f.top5Rate(),
                      100.0 * f.characterErrorRate(), f.unidentified, 1000.0 * f.percentile(0.5),
                      1000.0 * f.percentile(0.95), f.settings.c_str());
        text += line;
    }
    return text;
}

}  // namespace zoq::modeltool
