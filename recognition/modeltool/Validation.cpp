#include "recognition/modeltool/Validation.h"

#include <chrono>
#include <cstdio>

#include "recognition/engine/dict/Dictionary.h"
#include "recognition/modeltool/EngineSession.h"

namespace zoq::modeltool {

namespace {

constexpr std::string_view UNIDENTIFIED = "?UNIDENTIFIED?";

struct DictionaryHandle {
    WDDictionary* d = nullptr;
    DictionaryHandle() = default;
    DictionaryHandle(const DictionaryHandle&) = delete;
    DictionaryHandle& operator=(const DictionaryHandle&) = delete;
    ~DictionaryHandle() {
        if (d != nullptr) {
            WDDestroyDictionary(d);
        }
    }
};

std::vector<std::string> spread(const std::vector<TieredWord>& words, std::size_t most) {
    std::vector<std::string> out;
    const std::size_t n = std::min(most, words.size());
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(words[i * words.size() / n].word);
    }
    return out;
}

void score(const TestItem& item, const std::vector<Answer>& answers, bool ok, SetFigures* f) {
    ++f->words;
    f->characters += item.text.size();
    const std::string top = ok && !answers.empty() ? answers.front().text : std::string();
    if (top.empty() || top == UNIDENTIFIED) {
        ++f->unidentified;
    }
    f->characterErrors += std::min(editDistance(top, item.text), item.text.size());
    if (top == item.text) {
        ++f->top1;
    }
    for (std::size_t k = 0; k < answers.size() && k < 5; ++k) {
        if (answers[k].text == item.text) {
            ++f->top5;
            break;
        }
    }
}

}  // namespace

std::vector<std::string> searchOpenAttributes(const std::filesystem::path& model) {
    return {"LoadLM=1", "LMDir=" + model.string(), "LoadCharNgram=1"};
}

std::vector<std::string> searchInstanceAttributes(const SearchSettings& settings) {
    return {"WordGram=" + std::to_string(settings.wordGram),
            "UseCharNgram=" + std::to_string(settings.useCharNgram)};
}

std::string describeSettings(const SearchSettings& settings) {
    return "WordGram " + std::to_string(settings.wordGram) + ", UseCharNgram " +
           std::to_string(settings.useCharNgram);
}

std::vector<TestSet> validationSets(const Recipe& recipe, const BuildInputs& inputs,
                                    std::size_t perSet) {
    Random random = Random::forTask(recipe.seed, recipe.name, "validation-sets");
    const std::size_t trained = std::min(recipe.fonts.size(), inputs.fonts.size());
    const auto font = [&random, trained] {
        return static_cast<std::size_t>(random.below(trained));
    };
    std::vector<TestSet> sets = {{"validation words", {}},
                                 {"validation numbers, dates and times", {}},
                                 {"validation words outside the dictionary", {}}};
    for (const std::string& w : spread(inputs.split.validation, perSet)) {
        sets[0].items.push_back({w, font()});
    }
    for (std::size_t i = 0; i < perSet; ++i) {
        sets[1].items.push_back({syntheticToken(random), font()});
    }
    std::vector<TieredWord> outside;
    for (const TieredWord& w : inputs.lexicon) {
        if (w.tier == WordTier::Rare && isDrawable(w.word)) {
            outside.push_back(w);
        }
    }
    for (const std::string& w : spread(outside, perSet)) {
        sets[2].items.push_back({w, font()});
    }
    return sets;
}

bool validateModel(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& model,
                   std::size_t perSet, const SearchSettings& settings, std::vector<SetFigures>* out,
                   std::string* error, const std::function<void(std::string_view)>& progress) {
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
    EngineSession session(model, searchOpenAttributes(model), searchInstanceAttributes(settings));
    if (session.status() != 0) {
        return fail("the recognizer did not open " + model.string() + ": status " +
                    std::to_string(session.status()));
    }
    session.setOneWord(true);
    out->clear();
    for (const TestSet& set : validationSets(recipe, inputs, perSet)) {
        if (progress) {
            progress("validating " + set.name);
        }
        SetFigures f;
        f.name = set.name;
        f.settings = describeSettings(settings) + ", MatchType 1, DecodeStyle 0, OnlyOneWord 1";
        Random random = Random::forTask(recipe.seed, recipe.name, "validation-ink-" + set.name);
        const StyleRanges ranges;
        for (const TestItem& item : set.items) {
            WriterStyle style = ranges.draw(random);
            style.joinLetters = isScriptFont(inputs.fontNames[item.font]);
            const auto ink =
                renderText(item.text, inputs.fonts[item.font], style, random, 1000, 3000);
            if (!ink) {
                continue;
            }
            std::vector<Answer> answers;
            session.startText();
            const auto started = std::chrono::steady_clock::now();
            const bool ok = session.recognise(*ink, dictionary.d, &answers);
            f.seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            score(item, answers, ok, &f);
        }
        out->push_back(std::move(f));
    }
    return true;
}

}  // namespace zoq::modeltool
