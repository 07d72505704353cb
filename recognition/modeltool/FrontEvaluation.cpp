/*
 * Reads the recipe's test ink through the ink library's recognizer, scores the answers, and reads
 * the same ink with an engine session opened directly on the model, counting where the two
 * disagree. The recognizer library finds its model through the environment, so a private
 * installation of links is built in a scratch folder and the variables set before the recognizer
 * is constructed. Every drawn item is then converted to centimetres, read twice through the front
 * (one answer, then five) and once by the engine. Scores and disagreement counts go to two
 * parallel lists, and the latter can be printed as a table.
 */
#include "recognition/modeltool/FrontEvaluation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/recognition/Context.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "platform/paths/Paths.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/modeltool/EngineSession.h"
#include "recognition/modeltool/Validation.h"

namespace zoq::modeltool {

namespace {

namespace fs = std::filesystem;

// The generator's thousandths of an inch in the ink library's centimetres.
constexpr float CM_PER_INK_UNIT = 2.54F / 1000.0F;
// Both the size of the answer array and the room told to the recognizer, so the two cannot drift
// apart.
constexpr std::size_t FRONT_ANSWERS = 5;
// Limits the examples kept per set; differences beyond the eighth are still counted.
constexpr std::size_t EXAMPLES_PER_SET = 8;

// A folder of its own below the system's temporary folder, removed with
// everything in it when it goes.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "RecModelTool-front-XXXXXX").string();
        // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real folder
        // name afterwards. On failure path_ stays empty, which is how callers tell that there is
        // no folder.
        if (!ec && ::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            // remove_all deletes symbolic links without following them, so the linked libraries
            // and model outlive the folder. The error_code overload keeps the destructor from
            // throwing.
            fs::remove_all(path_, ec);
        }
    }
    // A copy would remove the same folder a second time, while the other object still relied on
    // it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// An installation whose libraries are those beside the tool and whose
// default model is `model`, and an empty data root, so that the recognizer
// library writes its first-run defaults for that model.
bool makeInstallation(const fs::path& root, const fs::path& model, std::string* error) {
    // The environment is changed last, once every folder and link exists, so a failure here leaves
    // both variables as they were.
    const fs::path libraries = platform::paths::libraryDir();
    const fs::path install = root / "install";
    const fs::path home = root / "home";
    std::error_code ec;
    fs::create_directories(install / "share/recognition", ec);
    if (!ec) {
        fs::create_directory_symlink(libraries, install / "lib", ec);
    }
    if (!ec) {
        // The target is made absolute because a relative link is resolved from the link's own
        // folder, not from the working directory.
        fs::create_directory_symlink(fs::absolute(model), install / "share/recognition/default",
                                     ec);
    }
    // When `ec` is already set mkdir is not tried, and the message carries the system's reason; a
    // failing mkdir gives the message without one.
    if (ec || ::mkdir(home.c_str(), 0700) != 0) {
        *error = "cannot make a private installation in " + root.string() +
                 (ec ? ": " + ec.message() : std::string());
        return false;
    }
    ::setenv("ZOQ_INSTALL_ROOT", install.c_str(), 1);
    ::setenv("ZOQ_HOME", home.c_str(), 1);
    return true;
}

// The ink as the ink library holds it: one scribble a stroke, centimetres.
Lumora::InkArray<Lumora::Scribble> inkLibraryScribbles(const Ink& ink) {
    Lumora::InkArray<Lumora::Scribble> scribbles;
    for (const InkStroke& stroke : ink.strokes) {
        Lumora::InkArray<Lumora::Point> points;
        for (const InkPoint& p : stroke.points) {
            // An x of 1000 units becomes 2.54 cm.
            points.add(Lumora::Point(float(p.x) * CM_PER_INK_UNIT, float(p.y) * CM_PER_INK_UNIT));
        }
        scribbles.add(Lumora::Scribble(stroke.startTime, Lumora::Stroke(stroke.startTime, points)));
    }
    return scribbles;
}

// Two separate readings of one ink: `one` does not come from `five`, so the two can disagree,
// which is what the consistency counts look for.
struct FrontReading {
    std::string one;
    std::vector<std::string> five;
    double seconds = 0.0;  // of the one-answer reading
};

FrontReading readThroughFront(Lumora::VornRecognizer& recognizer,
                              const Lumora::InkArray<Lumora::Scribble>& ink, bool oneWord) {
    FrontReading out;
    Lumora::Context context;
    context.setOneWord(true);
    try {
        const auto started = std::chrono::steady_clock::now();
        // The context is passed only for one-word reading; otherwise the overloads without a
        // context are used and its setting has no effect.
        out.one = oneWord ? recognizer.recognize(context, ink) : recognizer.recognize(ink);
        out.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::string five[FRONT_ANSWERS];
        const auto room = static_cast<std::int32_t>(FRONT_ANSWERS);
        const std::int32_t found = oneWord ? recognizer.recognize(context, ink, five, room)
                                           : recognizer.recognize(ink, five, room);
        // The clamp keeps the range inside the array: a negative count gives no answers, and a
        // count above five gives five.
        out.five.assign(five, five + std::clamp(found, 0, room));
    } catch (const Lumora::RecognitionException&) {
        // If the first call threw, `one` is empty and the time 0; if only the second did, `one`
        // and its time are kept.
        out.five.clear();  // no answer, as the label road takes it
    }
    return out;
}

// Looks for each text among those before it: in "a", "b", "a" the third is found at index 0, short
// of its own index 2, so the result is true. An empty list gives false.
bool repeats(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (std::find(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(i), texts[i]) !=
            texts.begin() + static_cast<std::ptrdiff_t>(i)) {
            return true;
        }
    }
    return false;
}

// Closes a dictionary read for one evaluation.
struct FrontDictionary {
    WDDictionary* d = nullptr;
    ~FrontDictionary() {
        if (d != nullptr) {
            WDDestroyDictionary(d);
        }
    }
};

}  // namespace

// Returns false with `error` set when the inputs, dictionary, sessions or installation fail. `out`
// and `consistency` are cleared only after all of these succeed, so a failure leaves them
// untouched; on success, equal indexes in them describe the same set.
bool evaluateFront(const Recipe& recipe, const DataPaths& paths, const fs::path& model,
                   std::size_t perSet, std::vector<SetFigures>* out,
                   std::vector<FrontConsistency>* consistency, std::string* error,
                   const std::function<void(std::string_view)>& progress, bool alone,
                   std::string_view only) {
    BuildInputs inputs;
    if (!loadTestInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    FrontDictionary dictionary;
    if (WDReadDictionary((model / "dict").c_str(), &dictionary.d, 0, nullptr, nullptr) != 0 ||
        dictionary.d == nullptr) {
        *error = "the dictionary images of " + model.string() + " did not read";
        return false;
    }
    EngineSession words(model, searchOpenAttributes(model),
                        searchInstanceAttributes(SHIPPED_SETTINGS));
    EngineSession phrases(model, searchOpenAttributes(model),
                          searchInstanceAttributes(SHIPPED_SETTINGS));
    if (words.status() != 0 || phrases.status() != 0) {
        *error = "the recognizer did not open " + model.string();
        return false;
    }
    words.setOneWord(alone);
    phrases.setOneWord(false);
    const ScratchFolder scratch;
    if (scratch.path().empty() || !makeInstallation(scratch.path(), model, error)) {
        return false;
    }
    // Declared after `scratch`, so it is destroyed before the folder it was installed from is
    // removed.
    Lumora::VornRecognizer recognizer("vorn.dll");
    if (!recognizer.isInitialized()) {
        *error = "the recognizer library did not install the model " + model.string();
        return false;
    }
    out->clear();
    consistency->clear();
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        // An empty `only` matches every set, and a prefix such as "habit alone: " selects the
        // whole group.
        if (!set.name.starts_with(only)) {
            continue;
        }
        if (progress) {
            progress("reading through the front: " + set.name);
        }
        const bool oneWord = alone && set.name != PHRASE_SET;
        // With `alone`, the phrase set goes to `phrases` and the rest to `words`. Without it,
        // `words` was itself opened to multi-word reading and serves every set. Either way the
        // engine's mode matches the front's.
        EngineSession& engine = oneWord || !alone ? words : phrases;
        SetFigures f;
        f.name = set.name;
        f.settings = std::string("the ink library's front, ") +
                     (oneWord ? "a one-word context" : "no context");
        FrontConsistency c;
        c.name = set.name;
        const std::vector<std::optional<Ink>> inks = testInks(recipe, inputs, set);
        for (std::size_t i = 0; i < set.items.size(); ++i) {
            // Items whose font cannot draw them count neither in the figures nor in the
            // consistency.
            if (!inks[i]) {
                continue;
            }
            const FrontReading front =
                readThroughFront(recognizer, inkLibraryScribbles(*inks[i]), oneWord);
            std::vector<std::string> texts = front.five;
            if (!texts.empty()) {
                // Replaced rather than inserted, so the list never grows beyond five.
                texts.front() = front.one;  // top-1 is the one-answer reading
            } else if (!front.one.empty()) {
                // The one-answer reading succeeded but the list came back empty; it is scored as a
                // single answer.
                texts.push_back(front.one);
            }
            scoreAnswers(set.items[i].text, texts, front.seconds, std::nullopt, &f);
            std::vector<Answer> answers;
            engine.startText();
            const bool read = engine.recognise(*inks[i], dictionary.d, &answers);
            // A failed reading and an empty answer list both become "", so two readers that find
            // nothing count as agreeing.
            const std::string direct = read && !answers.empty() ? answers.front().text : "";
            ++c.words;
            c.oneDiffersFromFive += (front.five.empty() ? "" : front.five.front()) != front.one;
            // Adds at most one per word, however many texts repeat.
            c.repeatedReadings += repeats(front.five);
            if (direct != front.one) {
                ++c.differsFromEngine;
                if (c.examples.size() < EXAMPLES_PER_SET) {
                    c.examples.push_back(set.items[i].text + ": " + front.one + " | " + direct);
                }
            }
        }
        out->push_back(std::move(f));
        consistency->push_back(std::move(c));
    }
    return true;
}

std::string consistencyTable(const std::vector<FrontConsistency>& sets) {
    std::string text =
        "| set | words | one is not the best of five | five repeat a text | front is not the "
        "engine |\n| --- | ---: | ---: | ---: | ---: |\n";
    char line[512];
    for (const FrontConsistency& c : sets) {
        std::snprintf(line, sizeof line, "| %s | %zu | %zu | %zu | %zu |\n", c.name.c_str(),
                      c.words, c.oneDiffersFromFive, c.repeatedReadings, c.differsFromEngine);
        text += line;
    }
    text += "\nWords the front and the engine read differently (truth: front | engine):\n\n";
    for (const FrontConsistency& c : sets) {
        // Examples are joined as strings rather than through `line`, so the buffer's size does not
        // limit them.
        for (const std::string& example : c.examples) {
            text += "- " + c.name + ": " + example + "\n";
        }
    }
    return text;
}

}  // namespace zoq::modeltool
