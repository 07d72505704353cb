// Builds the recognizer's model files from stroke fonts and word lists, and
// measures a model folder against fixed test sets.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recognition/modeltool/Recipe.h"

namespace {

using zoq::modeltool::Recipe;

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 1;

int usage() {
    std::fputs(
        "usage: RecModelTool build --recipe FILE --out DIR [--seed N]\n"
        "       RecModelTool evaluate --model DIR --out FILE\n",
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
    if (const std::string* seed = options.get("seed")) {
        const auto [end, ec] =
            std::from_chars(seed->data(), seed->data() + seed->size(), recipe->seed);
        if (seed->empty() || ec != std::errc{} || end != seed->data() + seed->size()) {
            std::fprintf(stderr, "RecModelTool: bad seed \"%s\"\n", seed->c_str());
            return EXIT_USAGE;
        }
    }
    std::fprintf(stderr,
                 "RecModelTool: recipe \"%s\" read; building model files is not implemented yet, "
                 "nothing was written\n",
                 recipe->name.c_str());
    return EXIT_FAILED;
}

int evaluate(const Options& options) {
    if (!options.get("model") || !options.get("out")) {
        return usage();
    }
    std::fputs("RecModelTool: evaluation is not implemented yet, nothing was measured\n", stderr);
    return EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string_view command = argv[1];
    Options options;
    if (command == "build") {
        return parseOptions(argc, argv, {"recipe", "out", "seed"}, options) ? build(options)
                                                                            : usage();
    }
    if (command == "evaluate") {
        return parseOptions(argc, argv, {"model", "out"}, options) ? evaluate(options) : usage();
    }
    return usage();
}
