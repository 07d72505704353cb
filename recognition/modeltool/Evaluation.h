#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recognition/modeltool/ModelBuilder.h"

namespace zoq::modeltool {

// The figures of one test set.
struct SetFigures {
    std::string name;
    std::string settings;  // the instance settings it was measured with
    std::size_t words = 0;
    std::size_t top1 = 0;
    std::size_t top5 = 0;
    std::size_t unidentified = 0;  // no answer, or "?UNIDENTIFIED?"
    std::size_t characterErrors = 0;
    std::size_t characters = 0;
    std::vector<double> seconds;  // per word
    // Per word with an answer: the top answer's confidence (0 to 1499) and
    // whether it was right.
    std::vector<std::pair<int32_t, bool>> confidences;

    double top1Rate() const { return words ? double(top1) / double(words) : 0.0; }
    double top5Rate() const { return words ? double(top5) / double(words) : 0.0; }
    double characterErrorRate() const {
        return characters ? double(characterErrors) / double(characters) : 0.0;
    }
    double percentile(double share) const;
};

// Levenshtein distance between two byte strings.
std::size_t editDistance(std::string_view a, std::string_view b);

// Who writes a test item: a writer of the training ranges, one outside
// them, a neat writer (no tremor, baseline walk or delayed marks, an even
// pen), an ordinary writer with every habit (StyleRanges::Habits), or a neat
// writer with one habit (`probe` names it in habitProbes()).
enum class TestWriter { Training, HeldOut, Neat, Habits, Probe };

// A labelled piece of test ink's text and the font it is drawn in.
struct TestItem {
    std::string text;
    std::size_t font = 0;
    TestWriter writer = TestWriter::Training;
    std::size_t probe = 0;
};

// The writer's name in the set files: "training", "held-out", "neat",
// "habits", or the probe's name.
std::string writerName(const TestItem& item);

// The fixed test sets of a recipe, drawn from its seed, each of at most
// `perSet` items: in-distribution (training words, new ink in the training
// fonts and ranges), unseen dictionary words (test words never drawn in
// training), held-out writing (test words by writers outside the training
// ranges), digits and punctuation (synthetic numbers, dates and times),
// words outside the dictionary (drawable words of the large list only) and,
// when `inputs` holds fonts beyond the recipe's (addThickenedFonts), test
// words in those fonts; then neat ink in the training fonts and the same
// with each habit of habitProbes() alone; and, where the recipe names test
// fonts (addTestFonts), test words, numbers and dates in those held-out
// designs by neat writers and by writers with every habit.
// The set of words the dictionary does not hold: only character n-grams
// (UseCharNgram 1) can get them right.
inline constexpr std::string_view OUTSIDE_SET = "words outside the dictionary";
// Neat ink of test words in the training designs, and the sets that add one
// habit to the same ink, named by this prefix and the habit.
inline constexpr std::string_view NEAT_SET = "neat";
inline constexpr std::string_view HABIT_SET_PREFIX = "habit alone: ";
// Labels of several words: two- and three-word phrases of test words,
// numbers with a unit, and a date with a time. It is the one set read
// without `OnlyOneWord`: its answer is the best chain of words.
inline constexpr std::string_view PHRASE_SET = "phrases";
struct TestSet {
    std::string name;
    std::vector<TestItem> items;
};
std::vector<TestSet> testSets(const Recipe& recipe, const BuildInputs& inputs, std::size_t perSet);

// The fonts that draw the training designs with thickening strokes.
inline constexpr std::string_view THICKENED_FONTS[] = {"scriptc", "timesr"};
// The name of a thickened font reduced to single strokes is its own and this.
inline constexpr std::string_view SINGLE_STROKE_SUFFIX = "-single";
// Appends the thickened fonts that are installed to `inputs`, after the
// recipe's fonts, then the same fonts reduced to single strokes.
void addThickenedFonts(const DataPaths& paths, BuildInputs* inputs);

// Appends the recipe's test fonts to `inputs`; false with `error` when one
// does not read.
bool addTestFonts(const Recipe& recipe, const DataPaths& paths, BuildInputs* inputs,
                  std::string* error);

// The recipe's inputs with the thickened and the test fonts after its own,
// as every evaluation draws its sets from; false with `error` when a font
// or a word list does not read.
bool loadTestInputs(const Recipe& recipe, const DataPaths& paths, BuildInputs* inputs,
                    std::string* error);

// The sets as text, one file per set: "text<TAB>font<TAB>writer" lines
// (writerName). Returns the files written.
bool writeTestSets(const Recipe& recipe, const BuildInputs& inputs, std::size_t perSet,
                   const std::filesystem::path& folder, std::string* error);

// The ink of every item of a set, in order, as the evaluation draws it:
// nullopt where the item's font cannot draw its text.
std::vector<std::optional<Ink>> testInks(const Recipe& recipe, const BuildInputs& inputs,
                                         const TestSet& set);

// Adds one recognised word to `f`: its answers best first, the time it
// took and, for the recognizer, the top answer's confidence.
void scoreAnswers(const std::string& truth, const std::vector<std::string>& answers, double seconds,
                  std::optional<int32_t> confidence, SetFigures* f);

// A reader that ignores the ink: for each item it answers the first five
// dictionary words of the item's own length, the commonest tier first and
// each tier in the list's order; what any reader must beat. Words of no
// dictionary word's length get no answer.
std::vector<SetFigures> trivialFigures(const std::vector<TieredWord>& dictionary,
                                       const std::vector<TestSet>& sets);

// The search's instance settings (Validation.h).
struct SearchSettings;

// Recognises every set's ink with the model in `model` and its dict/; with
// `alone` the recognizer takes each item's ink as one word (OnlyOneWord 1),
// else it may split it and the best chain of words is the answer. The
// search runs with `settings`, by default those the suite ships with.
bool evaluateModel(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& model,
                   std::size_t perSet, std::vector<SetFigures>* out, std::string* error,
                   const std::function<void(std::string_view)>& progress = {}, bool alone = true,
                   const SearchSettings* settings = nullptr, std::string_view only = {});

// The figures as a plain text table.
std::string figuresTable(const std::vector<SetFigures>& figures);

// Top-1 accuracy per band of the top answer's confidence over all the sets'
// words: five bands of 300 from 0 to 1499.
struct ConfidenceBand {
    int32_t lo = 0;
    int32_t hi = 0;
    std::size_t words = 0;
    std::size_t right = 0;
};
inline constexpr int32_t CONFIDENCE_BAND_WIDTH = 300;
inline constexpr int32_t MOST_CONFIDENCE = 1499;
std::vector<ConfidenceBand> confidenceBands(const std::vector<SetFigures>& figures);
std::string calibrationTable(const std::vector<ConfidenceBand>& bands);

}  // namespace zoq::modeltool

namespace zoq::modeltool {

// A committed baseline: per set, top-1 and character error rate in percent.
struct BaselineEntry {
    std::string set;
    double top1 = 0.0;
    double characterErrorRate = 0.0;
};

// Lines "set name<TAB>top-1 %<TAB>CER %"; '#' starts a comment. nullopt with
// `error` naming the line at fault.
std::optional<std::vector<BaselineEntry>> parseBaseline(std::string_view text, std::string* error);
std::string formatBaseline(const std::vector<SetFigures>& figures);

// The sets that fall behind their baseline: a top-1 or a character error
// rate worse by more than 5 points or a quarter of the baseline value,
// whichever is smaller (top-1 is not checked where its baseline is 0). A
// set of the baseline that was not measured fails too. One message each.
std::vector<std::string> compareWithBaseline(const std::vector<SetFigures>& figures,
                                             const std::vector<BaselineEntry>& baseline);

}  // namespace zoq::modeltool
