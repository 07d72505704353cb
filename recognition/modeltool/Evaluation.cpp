#include "recognition/modeltool/Evaluation.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "recognition/engine/dict/Dictionary.h"
#include "recognition/modeltool/EngineSession.h"
#include "recognition/modeltool/Validation.h"

namespace zoq::modeltool {

namespace {

constexpr std::string_view UNIDENTIFIED = "?UNIDENTIFIED?";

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
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

namespace {

// `perSet` words spread evenly over the list, from `offset` on.
std::vector<std::string> spreadWords(const std::vector<TieredWord>& words, std::size_t perSet,
                                     std::size_t offset) {
    std::vector<std::string> out;
    const std::size_t n = std::min(perSet, words.size());
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(words[(i * words.size() / n + offset) % words.size()].word);
    }
    return out;
}

// The designs held out of training, neat and with every habit; none when the
// recipe names no test fonts. Draws from `random` after the other sets.
void addHeldOutDesignSets(const Recipe& recipe, const BuildInputs& inputs, std::size_t trained,
                          std::size_t perSet, Random& random, std::vector<TestSet>& sets) {
    std::vector<std::size_t> heldOut;
    for (std::size_t f = trained; f < inputs.fonts.size(); ++f) {
        if (std::find(recipe.testFonts.begin(), recipe.testFonts.end(), inputs.fontNames[f]) !=
            recipe.testFonts.end()) {
            heldOut.push_back(f);
        }
    }
    if (heldOut.empty()) {
        return;
    }
    const auto other = [&random, &heldOut] { return heldOut[random.below(heldOut.size())]; };
    TestSet& neatDesigns = sets.emplace_back(TestSet{"held-out designs, neat", {}});
    for (const std::string& w : spreadWords(inputs.split.test, perSet, 4)) {
        neatDesigns.items.push_back({w, other(), TestWriter::Neat});
    }
    TestSet& habitDesigns = sets.emplace_back(TestSet{"held-out designs, writer habits", {}});
    for (const std::string& w : spreadWords(inputs.split.test, perSet, 5)) {
        habitDesigns.items.push_back({w, other(), TestWriter::Habits});
    }
    TestSet& tokens =
        sets.emplace_back(TestSet{"held-out designs, numbers and dates, writer habits", {}});
    for (std::size_t i = 0; i < perSet; ++i) {
        tokens.items.push_back({syntheticToken(random), other(), TestWriter::Habits});
    }
}

// Phrases as labels hold them, in the training designs, from a stream of
// their own so that the other sets stay as they were.
TestSet phraseSet(const Recipe& recipe, const BuildInputs& inputs, std::size_t trained,
                  std::size_t perSet) {
    Random random = Random::forTask(recipe.seed, recipe.name, "phrase-set");
    static constexpr const char* units[] = {"kg", "km", "cm", "miles", "hours"};
    const std::vector<TieredWord>& words = inputs.split.test;
    const auto word = [&] { return words[random.below(words.size())].word; };
    const auto number = [&](uint64_t from, uint64_t to) {
        return std::to_string(from + random.below(to - from + 1));
    };
    TestSet set{std::string(PHRASE_SET), {}};
    for (std::size_t i = 0; i < perSet && !words.empty() && trained > 0; ++i) {
        std::string text;
        switch (i % 5) {
            case 0:
            case 1:
                text = word() + " " + word();
                break;
            case 2:
                text = word() + " " + word() + " " + word();
                break;
            case 3:
                text = number(1, 250) + " " + units[random.below(std::size(units))];
                break;
            default:
                text = number(1, 12) + "/" + number(1, 28) + "/" + number(1990, 2030) + " " +
                       number(1, 12) + ":" + number(10, 59);
                break;
        }
        set.items.push_back({text, static_cast<std::size_t>(random.below(trained))});
    }
    return set;
}

}  // namespace

std::vector<TestSet> testSets(const Recipe& recipe, const BuildInputs& inputs, std::size_t perSet) {
    Random random = Random::forTask(recipe.seed, recipe.name, "test-sets");
    // Only the recipe's fonts: the thickened ones come after them.
    const std::size_t trained = std::min(recipe.fonts.size(), inputs.fonts.size());
    const auto font = [&random, trained] {
        return static_cast<std::size_t>(random.below(trained));
    };
    const auto pick = [perSet](const std::vector<TieredWord>& words, std::size_t offset) {
        return spreadWords(words, perSet, offset);
    };
    std::vector<TestSet> sets = {{"in-distribution", {}},
                                 {"unseen dictionary words", {}},
                                 {"held-out writing", {}},
                                 {"digits and punctuation", {}}};
    for (const std::string& w : pick(inputs.split.train, 0)) {
        sets[0].items.push_back({w, font()});
    }
    for (const std::string& w : pick(inputs.split.test, 0)) {
        sets[1].items.push_back({w, font()});
    }
    for (const std::string& w : pick(inputs.split.test, 1)) {
        sets[2].items.push_back({w, font(), TestWriter::HeldOut});
    }
    for (std::size_t i = 0; i < perSet; ++i) {
        sets[3].items.push_back({syntheticToken(random), font()});
    }
    if (!inputs.outside.empty()) {
        TestSet& set = sets.emplace_back(TestSet{std::string(OUTSIDE_SET), {}});
        for (const std::string& w : pick(inputs.outside, 0)) {
            set.items.push_back({w, font()});
        }
    }
    // The thickened fonts as drawn, then reduced to single strokes.
    const auto thickened = [](std::string_view name) {
        if (name.ends_with(SINGLE_STROKE_SUFFIX)) {
            name.remove_suffix(SINGLE_STROKE_SUFFIX.size());
        }
        return std::find(std::begin(THICKENED_FONTS), std::end(THICKENED_FONTS), name) !=
               std::end(THICKENED_FONTS);
    };
    for (const bool single : {false, true}) {
        std::vector<std::size_t> fonts;
        for (std::size_t f = trained; f < inputs.fonts.size(); ++f) {
            const bool reduced = inputs.fontNames[f].ends_with(SINGLE_STROKE_SUFFIX);
            if (thickened(inputs.fontNames[f]) && reduced == single) {
                fonts.push_back(f);
            }
        }
        if (fonts.empty()) {
            continue;
        }
        TestSet& set = sets.emplace_back(
            TestSet{single ? "thickened fonts, single strokes" : "thickened fonts", {}});
        std::size_t k = 0;
        for (const std::string& w : pick(inputs.split.test, 2)) {
            set.items.push_back({w, fonts[k++ % fonts.size()]});
        }
    }
    // Neat ink in the training designs, then each habit alone on it.
    std::vector<std::string> neatWords = pick(inputs.split.test, 3);
    std::vector<TestItem> neatItems;
    neatItems.reserve(neatWords.size());
    for (const std::string& w : neatWords) {
        neatItems.push_back({w, font(), TestWriter::Neat});
    }
    sets.push_back(TestSet{std::string(NEAT_SET), neatItems});
    // Each habit set starts from a copy: a reference into `sets` would not
    // survive the sets added after it.
    const std::vector<HabitProbe>& probes = habitProbes();
    for (std::size_t p = 0; p < probes.size(); ++p) {
        TestSet& set = sets.emplace_back(
            TestSet{std::string(HABIT_SET_PREFIX) + std::string(probes[p].name), {}});
        set.items = neatItems;
        for (TestItem& item : set.items) {
            item.writer = TestWriter::Probe;
            item.probe = p;
        }
    }
    addHeldOutDesignSets(recipe, inputs, trained, perSet, random, sets);
    sets.push_back(phraseSet(recipe, inputs, trained, perSet));
    return sets;
}

bool addTestFonts(const Recipe& recipe, const DataPaths& paths, BuildInputs* inputs,
                  std::string* error) {
    for (const std::string& name : recipe.testFonts) {
        auto font = readFont(paths, name, error);
        if (!font) {
            return false;
        }
        inputs->fontNames.push_back(name);
        inputs->fonts.push_back(std::move(*font));
    }
    return true;
}

bool loadTestInputs(const Recipe& recipe, const DataPaths& paths, BuildInputs* inputs,
                    std::string* error) {
    if (!loadInputs(recipe, paths, inputs, error)) {
        return false;
    }
    addThickenedFonts(paths, inputs);
    return addTestFonts(recipe, paths, inputs, error);
}

std::string writerName(const TestItem& item) {
    switch (item.writer) {
        case TestWriter::Training:
            return "training";
        case TestWriter::HeldOut:
            return "held-out";
        case TestWriter::Neat:
            return "neat";
        case TestWriter::Habits:
            return "habits";
        case TestWriter::Probe:
            break;
    }
    return std::string(habitProbes().at(item.probe).name);
}

void addThickenedFonts(const DataPaths& paths, BuildInputs* inputs) {
    for (const std::string_view name : THICKENED_FONTS) {
        if (std::find(inputs->fontNames.begin(), inputs->fontNames.end(), name) !=
            inputs->fontNames.end()) {
            continue;
        }
        if (auto font = HersheyFont::read(paths.fonts / (std::string(name) + ".jhf"), nullptr)) {
            inputs->fontNames.emplace_back(name);
            inputs->fonts.push_back(std::move(*font));
        }
    }
    const std::size_t drawn = inputs->fonts.size();
    for (std::size_t f = 0; f < drawn; ++f) {
        const std::string& name = inputs->fontNames[f];
        if (std::find(std::begin(THICKENED_FONTS), std::end(THICKENED_FONTS), name) !=
            std::end(THICKENED_FONTS)) {
            inputs->fontNames.push_back(name + std::string(SINGLE_STROKE_SUFFIX));
            inputs->fonts.push_back(inputs->fonts[f].withoutShadowStrokes());
        }
    }
}

bool writeTestSets(const Recipe& recipe, const BuildInputs& inputs, std::size_t perSet,
                   const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        std::string name = recipe.name + "-";
        for (const char c : set.name) {
            if (c == ' ') {
                name += '-';
            } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-') {
                name += c;
            }
        }
        name += ".txt";
        std::string text =
            "# " + recipe.name + " seed " + std::to_string(recipe.seed) + ": " + set.name + "\n";
        for (const TestItem& item : set.items) {
            text += item.text + "\t" + inputs.fontNames[item.font] + "\t" + writerName(item) + "\n";
        }
        std::FILE* file = std::fopen((folder / name).c_str(), "w");
        const bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
        if ((file != nullptr && std::fclose(file) != 0) || !written) {
            if (error) {
                *error = "cannot write " + (folder / name).string();
            }
            return false;
        }
    }
    return true;
}

std::vector<std::optional<Ink>> testInks(const Recipe& recipe, const BuildInputs& inputs,
                                         const TestSet& set) {
    Random random = Random::forTask(recipe.seed, recipe.name, "test-ink-" + set.name);
    const StyleRanges ranges;
    const StyleRanges outside = StyleRanges::heldOut();
    const StyleRanges neat = StyleRanges::neat();
    StyleRanges habitual;
    habitual.habits = StyleRanges::Habits{};
    habitual.spacing = {0.75, 1.30};
    std::vector<std::optional<Ink>> out;
    out.reserve(set.items.size());
    for (std::size_t i = 0; i < set.items.size(); ++i) {
        const TestItem& item = set.items[i];
        // Neat writers draw from a stream of their own per item, so that the
        // neat set and each habit's set have the same writers.
        Random own = Random::forTask(recipe.seed, recipe.name, "neat-writer-" + std::to_string(i));
        const bool paired = item.writer == TestWriter::Neat || item.writer == TestWriter::Probe;
        Random& r = paired ? own : random;
        WriterStyle style;
        switch (item.writer) {
            case TestWriter::Training:
                style = ranges.draw(random);
                break;
            case TestWriter::HeldOut:
                style = outside.draw(random);
                break;
            case TestWriter::Neat:
                style = neat.draw(r);
                style.speedVariation = 0.0;
                break;
            case TestWriter::Habits:
                style = habitual.draw(random);
                break;
            case TestWriter::Probe:
                style = neat.draw(r);
                style.speedVariation = 0.0;
                habitProbes().at(item.probe).apply(style, r);
                break;
        }
        style.joinLetters = isScriptFont(inputs.fontNames[item.font]);
        out.push_back(renderText(item.text, inputs.fonts[item.font], style, random, 1000, 3000));
    }
    return out;
}

std::vector<SetFigures> trivialFigures(const std::vector<TieredWord>& dictionary,
                                       const std::vector<TestSet>& sets) {
    constexpr std::size_t GUESSES = 5;
    std::map<std::size_t, std::vector<std::string>> byLength;
    for (const WordTier tier : {WordTier::Common, WordTier::Standard, WordTier::Rare}) {
        for (const TieredWord& w : dictionary) {
            std::vector<std::string>& guesses = byLength[w.word.size()];
            if (w.tier == tier && guesses.size() < GUESSES) {
                guesses.push_back(w.word);
            }
        }
    }
    std::vector<SetFigures> out;
    for (const TestSet& set : sets) {
        SetFigures f;
        f.name = set.name;
        f.settings = "trivial: the first dictionary words of the true length";
        for (const TestItem& item : set.items) {
            const auto guesses = byLength.find(item.text.size());
            scoreAnswers(item.text,
                         guesses == byLength.end() ? std::vector<std::string>{} : guesses->second,
                         0.0, std::nullopt, &f);
        }
        out.push_back(std::move(f));
    }
    return out;
}

void scoreAnswers(const std::string& truth, const std::vector<std::string>& answers, double seconds,
                  std::optional<int32_t> confidence, SetFigures* f) {
    f->seconds.push_back(seconds);
    ++f->words;
    f->characters += truth.size();
    const std::string top = answers.empty() ? std::string() : answers.front();
    if (top.empty() || top == UNIDENTIFIED) {
        ++f->unidentified;
    } else if (confidence) {
        f->confidences.emplace_back(*confidence, top == truth);
    }
    f->characterErrors += std::min(editDistance(top, truth), truth.size());
    if (top == truth) {
        ++f->top1;
    }
    const std::size_t shown = std::min<std::size_t>(answers.size(), 5);
    if (std::find(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(shown), truth) !=
        answers.begin() + static_cast<std::ptrdiff_t>(shown)) {
        ++f->top5;
    }
}

bool evaluateModel(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& model,
                   std::size_t perSet, std::vector<SetFigures>* out, std::string* error,
                   const std::function<void(std::string_view)>& progress, bool alone,
                   const SearchSettings* settings, std::string_view only) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    BuildInputs inputs;
    if (!loadTestInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    DictionaryHandle dictionary;
    if (const int32_t status =
            WDReadDictionary((model / "dict").c_str(), &dictionary.d, 0, nullptr, nullptr);
        status != 0 || dictionary.d == nullptr) {
        return fail("the dictionary images of " + model.string() + " did not read: status " +
                    std::to_string(status));
    }
    const SearchSettings chosen = settings != nullptr ? *settings : SHIPPED_SETTINGS;
    EngineSession session(model, searchOpenAttributes(model), searchInstanceAttributes(chosen));
    if (session.status() != 0) {
        return fail("the recognizer did not open " + model.string() + ": status " +
                    std::to_string(session.status()));
    }
    session.setOneWord(alone);
    // The phrases are read by a session of their own: a session takes a new
    // one-word setting fully only before its first ink.
    EngineSession phrases(model, searchOpenAttributes(model), searchInstanceAttributes(chosen));
    phrases.setOneWord(false);
    out->clear();
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        if (!set.name.starts_with(only)) {
            continue;
        }
        if (progress) {
            progress("evaluating " + set.name);
        }
        const bool oneWord = alone && set.name != PHRASE_SET;
        EngineSession& reader = oneWord || !alone ? session : phrases;
        SetFigures f;
        f.name = set.name;
        f.settings = describeSettings(chosen) + ", MatchType 1, DecodeStyle 0, OnlyOneWord " +
                     (oneWord ? "1" : "0");
        const std::vector<std::optional<Ink>> inks = testInks(recipe, inputs, set);
        for (std::size_t i = 0; i < set.items.size(); ++i) {
            if (!inks[i]) {
                continue;
            }
            std::vector<Answer> answers;
            reader.startText();  // each item is a label of its own
            const auto started = std::chrono::steady_clock::now();
            const bool ok = reader.recognise(*inks[i], dictionary.d, &answers);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::vector<std::string> texts;
            texts.reserve(answers.size());
            for (const Answer& a : answers) {
                texts.push_back(a.text);
            }
            if (!ok) {
                texts.clear();
            }
            scoreAnswers(
                set.items[i].text, texts, seconds,
                texts.empty() ? std::nullopt : std::optional<int32_t>(answers.front().confidence),
                &f);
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

std::vector<ConfidenceBand> confidenceBands(const std::vector<SetFigures>& figures) {
    std::vector<ConfidenceBand> bands;
    for (int32_t lo = 0; lo <= MOST_CONFIDENCE; lo += CONFIDENCE_BAND_WIDTH) {
        bands.push_back({lo, std::min(lo + CONFIDENCE_BAND_WIDTH - 1, MOST_CONFIDENCE), 0, 0});
    }
    for (const SetFigures& f : figures) {
        for (const auto& [confidence, right] : f.confidences) {
            const auto band = static_cast<std::size_t>(std::clamp(confidence, 0, MOST_CONFIDENCE) /
                                                       CONFIDENCE_BAND_WIDTH);
            ++bands[band].words;
            bands[band].right += right ? 1 : 0;
        }
    }
    return bands;
}

std::string calibrationTable(const std::vector<ConfidenceBand>& bands) {
    std::string text = "| confidence | words | top-1 right |\n| --- | ---: | ---: |\n";
    char line[128];
    for (const ConfidenceBand& b : bands) {
        if (b.words == 0) {
            std::snprintf(line, sizeof line, "| %d-%d | 0 | - |\n", b.lo, b.hi);
        } else {
            std::snprintf(line, sizeof line, "| %d-%d | %zu | %.1f %% |\n", b.lo, b.hi, b.words,
                          100.0 * double(b.right) / double(b.words));
        }
        text += line;
    }
    return text;
}

}  // namespace zoq::modeltool

namespace zoq::modeltool {

namespace {

constexpr double MOST_POINTS = 5.0;
constexpr double MOST_SHARE = 0.25;

double allowance(double baseline) {
    return std::min(MOST_POINTS, MOST_SHARE * baseline);
}

}  // namespace

std::optional<std::vector<BaselineEntry>> parseBaseline(std::string_view text, std::string* error) {
    std::vector<BaselineEntry> out;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        BaselineEntry entry;
        char* rest = nullptr;
        if (b != std::string::npos) {
            entry.set = line.substr(0, a);
            entry.top1 = std::strtod(line.c_str() + a + 1, &rest);
            const bool first = rest == line.c_str() + b;
            entry.characterErrorRate = std::strtod(line.c_str() + b + 1, &rest);
            if (first && rest == line.c_str() + line.size() && !entry.set.empty() &&
                entry.top1 >= 0 && entry.top1 <= 100 && entry.characterErrorRate >= 0 &&
                entry.characterErrorRate <= 100) {
                out.push_back(std::move(entry));
                continue;
            }
        }
        if (error) {
            *error = "line " + std::to_string(lineNumber) + ": expected set<TAB>top-1<TAB>CER";
        }
        return std::nullopt;
    }
    return out;
}

std::string formatBaseline(const std::vector<SetFigures>& figures) {
    std::string text = "# set\ttop-1 %\tcharacter error rate %\n";
    char line[256];
    for (const SetFigures& f : figures) {
        std::snprintf(line, sizeof line, "%s\t%.1f\t%.1f\n", f.name.c_str(), 100.0 * f.top1Rate(),
                      100.0 * f.characterErrorRate());
        text += line;
    }
    return text;
}

std::vector<std::string> compareWithBaseline(const std::vector<SetFigures>& figures,
                                             const std::vector<BaselineEntry>& baseline) {
    std::vector<std::string> out;
    char line[512];
    for (const BaselineEntry& b : baseline) {
        const auto f = std::find_if(figures.begin(), figures.end(),
                                    [&b](const SetFigures& x) { return x.name == b.set; });
        if (f == figures.end()) {
            out.push_back(b.set + ": not measured");
            continue;
        }
        const double top1 = 100.0 * f->top1Rate();
        const double cer = 100.0 * f->characterErrorRate();
        if (b.top1 > 0 && b.top1 - top1 > allowance(b.top1)) {
            std::snprintf(line, sizeof line, "%s: top-1 %.1f %% against a baseline of %.1f %%",
                          b.set.c_str(), top1, b.top1);
            out.emplace_back(line);
        }
        if (cer - b.characterErrorRate > allowance(b.characterErrorRate)) {
            std::snprintf(line, sizeof line,
                          "%s: character error rate %.1f %% against a baseline of %.1f %%",
                          b.set.c_str(), cer, b.characterErrorRate);
            out.emplace_back(line);
        }
    }
    return out;
}

}  // namespace zoq::modeltool
