// Builds the recognizer's model files from stroke fonts and word lists, and
// measures a model folder against fixed test sets.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recognition/modeltool/Estimation.h"
#include "recognition/modeltool/Evaluation.h"
#include "recognition/modeltool/FrontEvaluation.h"
#include "recognition/modeltool/ModelBuilder.h"
#include "recognition/modeltool/ModelStamp.h"
#include "recognition/modeltool/PageEvaluation.h"
#include "recognition/modeltool/Recipe.h"
#include "recognition/modeltool/ReferenceEvaluation.h"
#include "recognition/modeltool/Validation.h"

namespace {

using zoq::modeltool::Recipe;

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 1;
// Words per test set unless --words says otherwise.
constexpr std::size_t DEFAULT_SET_WORDS = 100;
// More build threads than this are a mistake (0 takes the machine's cores).
constexpr std::size_t MOST_THREADS = 256;

int usage() {
    std::fputs(
        "usage: RecModelTool build --recipe FILE --out DIR [--seed N] [--threads N]\n"
        "       RecModelTool evaluate --recipe FILE --model DIR --out FILE [--words N]\n"
        "                             [--baseline FILE] [--new-baseline FILE] [--one-word 0|1]\n"
        "                             [--char-ngram 0|1] [--pages N] [--zinnia 0|1]\n"
        "                             [--trivial 0|1] [--front 0|1]\n"
        "                             [--tesseract PROGRAM] [--only SET-NAME-PREFIX]\n"
        "       RecModelTool sets --recipe FILE --out DIR [--words N]\n"
        "       RecModelTool stamp --recipe FILE [--seed N]\n"
        "       RecModelTool validate --recipe FILE --model DIR [--words N]\n"
        "                             [--word-gram N] [--char-ngram 0|1]\n",
        stderr);
    return EXIT_USAGE;
}

// The command's "--name value" pairs, each name at most once.
struct Options {
    std::vector<std::pair<std::string, std::string>> values;

    const std::string* get(std::string_view name) const {
        for (const auto& [key, value] : values) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
};

bool parseOptions(int argc, char** argv, const std::vector<std::string_view>& allowed,
                  Options& out) {
    for (int i = 2; i < argc; i += 2) {
        const std::string_view key = argv[i];
        if (key.substr(0, 2) != "--" || i + 1 == argc) {
            return false;
        }
        const std::string name(key.substr(2));
        bool known = false;
        for (const auto a : allowed) {
            known = known || a == name;
        }
        if (!known || out.get(name)) {
            return false;
        }
        out.values.emplace_back(name, argv[i + 1]);
    }
    return true;
}

// --seed overrides the recipe's seed; false after a message when it is bad.
bool readSeed(const Options& options, Recipe* recipe) {
    const std::string* seed = options.get("seed");
    if (seed == nullptr) {
        return true;
    }
    const auto [end, ec] = std::from_chars(seed->data(), seed->data() + seed->size(), recipe->seed);
    if (seed->empty() || ec != std::errc{} || end != seed->data() + seed->size()) {
        std::fprintf(stderr, "RecModelTool: bad seed \"%s\"\n", seed->c_str());
        return false;
    }
    return true;
}

// A count option; false when it is not a whole number.
bool readCount(const Options& options, std::string_view name, std::size_t* value) {
    const std::string* given = options.get(name);
    if (given == nullptr) {
        return true;
    }
    const auto [end, ec] = std::from_chars(given->data(), given->data() + given->size(), *value);
    return !given->empty() && ec == std::errc{} && end == given->data() + given->size();
}

int build(const Options& options) {
    const std::string* recipeFile = options.get("recipe");
    if (!recipeFile || !options.get("out")) {
        return usage();
    }
    std::string error;
    auto recipe = Recipe::read(*recipeFile, &error);
    if (!recipe) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (!readSeed(options, &*recipe)) {
        return EXIT_USAGE;
    }
    std::size_t threads = 0;
    if (!readCount(options, "threads", &threads) || threads > MOST_THREADS) {
        return usage();
    }
    zoq::modeltool::setBuildThreads(static_cast<unsigned>(threads));
    const auto started = std::chrono::steady_clock::now();
    const auto progress = [&started](std::string_view stage) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "RecModelTool: [%6.1f s] %.*s\n", seconds,
                     static_cast<int>(stage.size()), stage.data());
    };
    if (!zoq::modeltool::buildModel(*recipe, zoq::modeltool::DataPaths{}, *options.get("out"),
                                    progress, &error)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    progress("100 % done");
    return 0;
}

// Prints the stamp a build of the recipe would write now, for the check
// whether an installed model is stale.
int stamp(const Options& options) {
    const std::string* recipeFile = options.get("recipe");
    if (!recipeFile) {
        return usage();
    }
    std::string error;
    auto recipe = Recipe::read(*recipeFile, &error);
    if (!recipe) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (!readSeed(options, &*recipe)) {
        return EXIT_USAGE;
    }
    std::fputs(zoq::modeltool::modelStamp(*recipe, zoq::modeltool::DataPaths{}).c_str(), stdout);
    return 0;
}

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    const bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    if ((file != nullptr && std::fclose(file) != 0) || !written) {
        std::fprintf(stderr, "RecModelTool: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int sets(const Options& options) {
    const std::string* recipeFile = options.get("recipe");
    const std::string* out = options.get("out");
    if (!recipeFile || !out) {
        return usage();
    }
    std::string error;
    auto recipe = Recipe::read(*recipeFile, &error);
    std::size_t words = DEFAULT_SET_WORDS;
    if (const std::string* given = options.get("words")) {
        const auto [end, ec] = std::from_chars(given->data(), given->data() + given->size(), words);
        if (given->empty() || ec != std::errc{} || end != given->data() + given->size()) {
            return usage();
        }
    }
    zoq::modeltool::BuildInputs inputs;
    const bool loaded =
        recipe && zoq::modeltool::loadInputs(*recipe, zoq::modeltool::DataPaths{}, &inputs, &error);
    if (loaded) {
        zoq::modeltool::addThickenedFonts(zoq::modeltool::DataPaths{}, &inputs);
    }
    if (!loaded ||
        !zoq::modeltool::addTestFonts(*recipe, zoq::modeltool::DataPaths{}, &inputs, &error) ||
        !zoq::modeltool::writeTestSets(*recipe, inputs, words, *out, &error)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    return 0;
}

// A "0" or "1" option; false when it is something else.
bool flag(const Options& options, std::string_view name, bool* value) {
    const std::string* given = options.get(name);
    if (given == nullptr) {
        return true;
    }
    if (*given != "0" && *given != "1") {
        return false;
    }
    *value = *given == "1";
    return true;
}

// The clustering figures of `pages` synthetic pages, appended to `text`.
bool clustering(const Recipe& recipe, const zoq::modeltool::DataPaths& paths,
                const std::filesystem::path& model, std::size_t pages, std::string* text,
                std::string* error) {
    zoq::modeltool::BuildInputs inputs;
    zoq::modeltool::ClusteringFigures figures;
    if (!zoq::modeltool::loadInputs(recipe, paths, &inputs, error) ||
        !zoq::modeltool::evaluateClustering(recipe, inputs, model, pages, &figures, error)) {
        return false;
    }
    *text +=
        "\nThe clustering's batch run on synthetic pages of test words (three to six lines "
        "of two to five words):\n\n";
    *text += zoq::modeltool::clusteringTable(figures);
    return true;
}

// zinnia's figures on the same sets and ours divided by them, appended to
// `text`; its model goes beside the output file.
bool reference(const Recipe& recipe, const zoq::modeltool::DataPaths& paths, std::size_t words,
               const std::string& out, const std::vector<zoq::modeltool::SetFigures>& ours,
               std::string* text, std::string* error,
               const std::function<void(std::string_view)>& progress) {
    zoq::modeltool::ReferenceFigures zinnia;
    std::filesystem::path work = out;
    work += ".zinnia";
    if (!zoq::modeltool::evaluateZinnia(recipe, paths, words, work, &zinnia, error, progress)) {
        return false;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "\nzinnia, trained on %zu characters cut from the same synthetic ink (%.1f s), "
                  "reading each test word character by character at the true boundaries, with "
                  "no lexicon:\n\n",
                  zinnia.trainingSamples, zinnia.trainingSeconds);
    *text += line;
    *text += zoq::modeltool::figuresTable(zinnia.plain);
    *text +=
        "\nzinnia's ten best per character decoded against the same dictionary by lexicon "
        "lookup:\n\n";
    *text += zoq::modeltool::figuresTable(zinnia.lexicon);
    *text += "\nOurs divided by zinnia without a lexicon:\n\n";
    *text += zoq::modeltool::ratioTable(ours, zinnia.plain, "zinnia");
    *text += "\nOurs divided by zinnia with lexicon lookup:\n\n";
    *text += zoq::modeltool::ratioTable(ours, zinnia.lexicon, "zinnia+lexicon");
    return true;
}

// tesseract's figures on the rasterised test words and ours divided by
// them, appended to `text`; its images go beside the output file.
bool printedReference(const Recipe& recipe, const zoq::modeltool::DataPaths& paths,
                      std::size_t words, const std::string& program, const std::string& out,
                      const std::vector<zoq::modeltool::SetFigures>& ours, std::string* text,
                      std::string* error, const std::function<void(std::string_view)>& progress) {
    std::vector<zoq::modeltool::SetFigures> tesseract;
    std::filesystem::path work = out;
    work += ".tesseract";
    if (!zoq::modeltool::evaluateTesseract(recipe, paths, words, program, work, &tesseract, error,
                                           progress)) {
        return false;
    }
    *text +=
        "\ntesseract on the same test words rasterised at 300 dpi with a 0.5 mm pen, one "
        "word per image; its time per word includes starting the program:\n\n";
    *text += zoq::modeltool::figuresTable(tesseract);
    *text += "\nOurs divided by tesseract:\n\n";
    *text += zoq::modeltool::ratioTable(ours, tesseract, "tesseract");
    return true;
}

// The trivial reader's figures on the same sets, appended to `text`.
bool trivial(const Recipe& recipe, const zoq::modeltool::DataPaths& paths, std::size_t words,
             std::string_view only, std::string* text, std::string* error) {
    zoq::modeltool::BuildInputs inputs;
    if (!zoq::modeltool::loadTestInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    std::vector<zoq::modeltool::TestSet> sets = zoq::modeltool::testSets(recipe, inputs, words);
    std::erase_if(sets,
                  [only](const zoq::modeltool::TestSet& s) { return !s.name.starts_with(only); });
    *text +=
        "\nA trivial reader that ignores the ink and answers the first five dictionary words "
        "of the true length, the small list's first:\n\n";
    *text += zoq::modeltool::figuresTable(zoq::modeltool::trivialFigures(inputs.dictionary, sets));
    return true;
}

// 0 when no set of `figures` falls behind the baseline in `file`; says
// each one that does.
int checkBaseline(const std::string& file, const std::vector<zoq::modeltool::SetFigures>& figures) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::string error;
    const auto baseline = zoq::modeltool::parseBaseline(text, &error);
    if (!in || !baseline) {
        std::fprintf(stderr, "RecModelTool: %s: %s\n", file.c_str(),
                     in ? error.c_str() : "cannot be read");
        return EXIT_FAILED;
    }
    const auto behind = zoq::modeltool::compareWithBaseline(figures, *baseline);
    for (const std::string& message : behind) {
        std::fprintf(stderr, "RecModelTool: behind the baseline: %s\n", message.c_str());
    }
    return behind.empty() ? 0 : EXIT_FAILED;
}

int evaluate(const Options& options) {
    const std::string* recipeFile = options.get("recipe");
    if (!recipeFile || !options.get("model") || !options.get("out")) {
        return usage();
    }
    std::string error;
    auto recipe = Recipe::read(*recipeFile, &error);
    if (!recipe) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::size_t words = DEFAULT_SET_WORDS;
    if (const std::string* given = options.get("words")) {
        const auto [end, ec] = std::from_chars(given->data(), given->data() + given->size(), words);
        if (given->empty() || ec != std::errc{} || end != given->data() + given->size()) {
            return usage();
        }
    }
    std::vector<zoq::modeltool::SetFigures> figures;
    const auto progress = [](std::string_view stage) {
        std::fprintf(stderr, "RecModelTool: %.*s\n", static_cast<int>(stage.size()), stage.data());
    };
    bool alone = true;
    bool zinnia = false;
    bool trivialReader = false;
    bool charNgram = false;
    bool front = false;
    std::size_t pages = 0;
    if (!flag(options, "one-word", &alone) || !flag(options, "zinnia", &zinnia) ||
        !flag(options, "trivial", &trivialReader) || !flag(options, "char-ngram", &charNgram) ||
        !flag(options, "front", &front) || !readCount(options, "pages", &pages) ||
        (front && charNgram)) {
        return usage();
    }
    zoq::modeltool::SearchSettings settings = zoq::modeltool::SHIPPED_SETTINGS;
    settings.useCharNgram = charNgram ? 1 : 0;
    const zoq::modeltool::DataPaths paths;
    const std::filesystem::path model = *options.get("model");
    const std::string* only = options.get("only");
    std::vector<zoq::modeltool::FrontConsistency> consistency;
    const bool evaluated =
        front ? zoq::modeltool::evaluateFront(*recipe, paths, model, words, &figures, &consistency,
                                              &error, progress, alone, only ? *only : std::string())
              : zoq::modeltool::evaluateModel(*recipe, paths, model, words, &figures, &error,
                                              progress, alone, &settings,
                                              only ? *only : std::string());
    if (!evaluated) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::string table = zoq::modeltool::figuresTable(figures);
    if (front) {
        table +=
            "\nThe front's answers against each other and against the engine read "
            "directly:\n\n" +
            zoq::modeltool::consistencyTable(consistency);
    }
    table += "\nTop-1 accuracy by the top answer's confidence, over the sets above:\n\n";
    table += zoq::modeltool::calibrationTable(zoq::modeltool::confidenceBands(figures));
    if (pages > 0 && !clustering(*recipe, paths, model, pages, &table, &error)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (trivialReader &&
        !trivial(*recipe, paths, words, only ? *only : std::string(), &table, &error)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (zinnia &&
        !reference(*recipe, paths, words, *options.get("out"), figures, &table, &error, progress)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (const std::string* tesseract = options.get("tesseract");
        tesseract != nullptr &&
        !printedReference(*recipe, paths, words, *tesseract, *options.get("out"), figures, &table,
                          &error, progress)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::fputs(table.c_str(), stdout);
    if (!writeText(*options.get("out"), table)) {
        return EXIT_FAILED;
    }
    if (const std::string* file = options.get("new-baseline")) {
        if (!writeText(*file, zoq::modeltool::formatBaseline(figures))) {
            return EXIT_FAILED;
        }
    }
    const std::string* baselineFile = options.get("baseline");
    return baselineFile == nullptr ? 0 : checkBaseline(*baselineFile, figures);
}

// Measures the validation split under one choice of the search settings;
// the settings the suite ships with are chosen from these figures only.
int validate(const Options& options) {
    const std::string* recipeFile = options.get("recipe");
    const std::string* model = options.get("model");
    std::size_t words = DEFAULT_SET_WORDS;
    std::size_t wordGram = 0;
    std::size_t charNgram = 0;
    if (!recipeFile || !model || !readCount(options, "words", &words) ||
        !readCount(options, "word-gram", &wordGram) ||
        !readCount(options, "char-ngram", &charNgram) || wordGram > 6 || charNgram > 1) {
        return usage();
    }
    std::string error;
    auto recipe = Recipe::read(*recipeFile, &error);
    std::vector<zoq::modeltool::SetFigures> figures;
    const zoq::modeltool::SearchSettings settings{static_cast<int>(wordGram),
                                                  static_cast<int>(charNgram)};
    const auto progress = [](std::string_view stage) {
        std::fprintf(stderr, "RecModelTool: %.*s\n", static_cast<int>(stage.size()), stage.data());
    };
    if (!recipe || !zoq::modeltool::validateModel(*recipe, zoq::modeltool::DataPaths{}, *model,
                                                  words, settings, &figures, &error, progress)) {
        std::fprintf(stderr, "RecModelTool: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::fputs(zoq::modeltool::figuresTable(figures).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string_view command = argv[1];
    Options options;
    if (command == "build") {
        return parseOptions(argc, argv, {"recipe", "out", "seed", "threads"}, options)
                   ? build(options)
                   : usage();
    }
    if (command == "evaluate") {
        return parseOptions(
                   argc, argv,
                   {"recipe", "model", "out", "words", "baseline", "new-baseline", "one-word",
                    "char-ngram", "pages", "zinnia", "trivial", "tesseract", "only", "front"},
                   options)
                   ? evaluate(options)
                   : usage();
    }
    if (command == "stamp") {
        return parseOptions(argc, argv, {"recipe", "seed"}, options) ? stamp(options) : usage();
    }
    if (command == "validate") {
        return parseOptions(argc, argv, {"recipe", "model", "words", "word-gram", "char-ngram"},
                            options)
                   ? validate(options)
                   : usage();
    }
    if (command == "sets") {
        return parseOptions(argc, argv, {"recipe", "out", "words"}, options) ? sets(options)
                                                                             : usage();
    }
    return usage();
}
