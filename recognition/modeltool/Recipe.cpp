#include "recognition/modeltool/Recipe.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

namespace zoq::modeltool {

namespace {

// Recipes are a few lines; a larger file is a mistake.
constexpr std::uintmax_t MAX_RECIPE_BYTES = 65536;
// The font files the ink generator may use: names only, no paths.
constexpr std::string_view FONT_CHARACTERS = "abcdefghijklmnopqrstuvwxyz0123456789_";
// A font name may end so to take the font with its shadow strokes dropped.
constexpr std::string_view SINGLE_SUFFIX = "-single";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

template <typename T>
std::optional<T> number(std::string_view text, T lo, T hi) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < lo ||
        value > hi) {
        return std::nullopt;
    }
    return value;
}

// An outline font file below the fonts folder: a relative path of plain
// names ending in .ttf or .otf, never leaving the folder.
bool isOutlineFile(std::string_view name) {
    constexpr std::string_view PATH_CHARACTERS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./";
    if (!(name.ends_with(".ttf") || name.ends_with(".otf")) || name.starts_with('/') ||
        name.find_first_not_of(PATH_CHARACTERS) != std::string_view::npos) {
        return false;
    }
    return ("/" + std::string(name) + "/").find("/../") == std::string::npos;
}

// The fonts of a list; where `weights` is given, a name may end in "*N"
// (1 to MAX_FONT_WEIGHT), the font's share of the ink against 1 for the
// others, and `weights` gets each font's.
std::optional<std::vector<std::string>> fontList(std::string_view text,
                                                 std::vector<uint32_t>* weights = nullptr) {
    std::vector<std::string> fonts;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view name = trim(text.substr(0, comma));
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
        uint32_t weight = 1;
        if (const auto star = name.find('*'); star != std::string_view::npos) {
            const auto parsed = number<uint32_t>(trim(name.substr(star + 1)), 1, MAX_FONT_WEIGHT);
            if (!weights || !parsed) {
                return std::nullopt;
            }
            weight = *parsed;
            name = trim(name.substr(0, star));
        }
        if (weights) {
            weights->push_back(weight);
        }
        if (isOutlineFile(name)) {
            fonts.emplace_back(name);
            continue;
        }
        std::string_view base = name;
        if (base.ends_with(SINGLE_SUFFIX)) {
            base.remove_suffix(SINGLE_SUFFIX.size());
        }
        if (base.empty() || base.find_first_not_of(FONT_CHARACTERS) != std::string_view::npos) {
            return std::nullopt;
        }
        fonts.emplace_back(name);
    }
    if (fonts.empty()) {
        return std::nullopt;
    }
    return fonts;
}

// Sets the field `key` names; false when the key is unknown or the value bad.
bool assign(Recipe& recipe, std::string_view key, std::string_view value) {
    constexpr uint32_t MAX_WORDS = 1'000'000;
    const auto count = [&](uint32_t& field, uint32_t lo, uint32_t hi) {
        const auto parsed = number<uint32_t>(value, lo, hi);
        if (parsed) {
            field = *parsed;
        }
        return parsed.has_value();
    };
    if (key == "name") {
        if (value.empty() || value.find_first_not_of(FONT_CHARACTERS) != std::string_view::npos) {
            return false;
        }
        recipe.name = std::string(value);
        return true;
    }
    if (key == "seed") {
        const auto parsed = number<uint64_t>(value, 0, std::numeric_limits<uint64_t>::max());
        if (parsed) {
            recipe.seed = *parsed;
        }
        return parsed.has_value();
    }
    if (key == "fonts") {
        std::vector<uint32_t> weights;
        auto fonts = fontList(value, &weights);
        if (fonts) {
            recipe.fonts = std::move(*fonts);
            recipe.fontWeights = std::move(weights);
        }
        return fonts.has_value();
    }
    if (key == "test-fonts") {
        auto fonts = fontList(value);
        if (fonts) {
            recipe.testFonts = std::move(*fonts);
        }
        return fonts.has_value();
    }
    if (key == "writer-habits") {
        return count(recipe.writerHabits, 0, 100);
    }
    if (key == "train-words") {
        return count(recipe.trainWords, 1, MAX_WORDS);
    }
    if (key == "validation-words") {
        return count(recipe.validationWords, 1, MAX_WORDS);
    }
    if (key == "test-words") {
        return count(recipe.testWords, 1, MAX_WORDS);
    }
    if (key == "samples-per-word") {
        return count(recipe.samplesPerWord, 1, 100);
    }
    if (key == "tokens") {
        return count(recipe.tokens, 1, MAX_WORDS);
    }
    if (key == "codebooks") {
        return count(recipe.codebooks, 1, 8);
    }
    if (key == "end-clusters") {
        return count(recipe.endClusters, 1, 100'000);
    }
    if (key == "allographs") {
        return count(recipe.allographs, 0, MAX_ALLOGRAPHS);
    }
    if (key == "viterbi-passes") {
        return count(recipe.viterbiPasses, 0, 20);
    }
    return false;
}

}  // namespace

std::optional<Recipe> Recipe::parse(std::string_view text, std::string* error) {
    const auto fail = [error](std::string message) -> std::optional<Recipe> {
        if (error) {
            *error = std::move(message);
        }
        return std::nullopt;
    };
    Recipe recipe;
    std::set<std::string, std::less<>> seen;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fail(where + "expected key = value");
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (!seen.emplace(key).second) {
            return fail(where + "\"" + std::string(key) + "\" given twice");
        }
        if (!assign(recipe, key, value)) {
            return fail(where + "unknown key or bad value for \"" + std::string(key) + "\"");
        }
    }
    for (const std::string_view required : {"name", "seed", "fonts", "train-words",
                                            "validation-words", "test-words", "end-clusters"}) {
        if (seen.find(required) == seen.end()) {
            return fail("missing \"" + std::string(required) + "\"");
        }
    }
    return recipe;
}

std::optional<Recipe> Recipe::read(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > MAX_RECIPE_BYTES) {
        if (error) {
            *error = file.string() + ": " + (ec ? ec.message() : "too large for a recipe");
        }
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::string why;
    auto recipe = parse(text, &why);
    if (!recipe && error) {
        *error = file.string() + ": " + why;
    }
    return recipe;
}

}  // namespace zoq::modeltool
