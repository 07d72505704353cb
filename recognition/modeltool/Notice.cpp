#include "recognition/modeltool/Notice.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/fs/AtomicFile.h"
#include "recognition/modeltool/ModelBuilder.h"
#include "recognition/modeltool/OutlineFont.h"

namespace zoq::modeltool {

namespace {

// Copyright and status files are far below this; a larger one is not ours.
constexpr std::uintmax_t MAX_TEXT_BYTES = 64u << 20;

// The size is checked before the file is opened, so an oversized file is not loaded. An empty file
// gives an empty string, which is not the same as the nullopt for a file that cannot be sized or
// opened.
std::optional<std::string> readText(const std::filesystem::path& file) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > MAX_TEXT_BYTES) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::optional<std::string> licenseParagraph(std::string_view copyright, std::string_view name) {
    // The newline in the key makes the name match as a whole: asking for "abc" does not stop at
    // "License: abc-2".
    const std::string start = "License: " + std::string(name) + "\n";
    std::size_t at = 0;
    while (true) {
        at = copyright.find(start, at);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        // A match counts only at the start of a line; one inside a line is stepped over by a
        // character and the search goes on.
        if (at == 0 || copyright[at - 1] == '\n') {
            break;
        }
        ++at;
    }
    // `end` is the first of the two newlines and one more character is kept, so the paragraph ends
    // in a single newline. With "License: x\n a\n\nFiles", `at` is 0 and `end` is 13, so 14
    // characters are returned. A paragraph with no blank line after it runs to the end of the
    // text.
    const std::size_t end = copyright.find("\n\n", at);
    return std::string(copyright.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at));
}

// An unreadable status file gives the same answer as a package that is not there, so the notice is
// still written.
std::string packageVersion(const std::filesystem::path& dpkgStatus, std::string_view package) {
    const auto text = readText(dpkgStatus);
    if (!text) {
        return "not installed";
    }
    const std::string key = "Package: " + std::string(package) + "\n";
    std::size_t at = 0;
    while ((at = text->find(key, at)) != std::string::npos) {
        if (at != 0 && (*text)[at - 1] != '\n') {
            ++at;
            continue;
        }
        const std::size_t end = text->find("\n\n", at);
        const std::string_view stanza = std::string_view(*text).substr(
            at, end == std::string::npos ? std::string::npos : end - at);
        // The name alone is not enough: dpkg keeps a stanza for a removed package whose
        // configuration files remain, with another status.
        const bool installed =
            stanza.find("\nStatus: install ok installed") != std::string_view::npos;
        const std::size_t version = stanza.find("\nVersion: ");
        if (installed && version != std::string_view::npos) {
            // 10 is the length of "\nVersion: " with its newline. When the version is the stanza's
            // last line, the inner find gives npos and substr stops at the stanza's end.
            const std::size_t from = version + 10;
            return std::string(stanza.substr(from, stanza.find('\n', from) - from));
        }
        // Goes on behind this stanza, since another may carry the same name, as for a second
        // architecture. Without a blank line this was the last one, and searching from the text's
        // size ends the loop.
        at = end == std::string::npos ? text->size() : end;
    }
    return "not installed";
}

namespace {

// The packages that install each outline font folder the recipes use.
struct FontFolder {
    std::string_view folder;
    // An empty second entry means that one package covers the folder; modelPackages skips it.
    std::string_view packages[2];
};
constexpr FontFolder FONT_FOLDERS[] = {
    {"truetype/dejavu/", {"fonts-dejavu-core", "fonts-dejavu-extra"}},
    {"truetype/liberation/", {"fonts-liberation", {}}},
    {"opentype/urw-base35/", {"fonts-urw-base35", {}}},
    {"truetype/freefont/", {"fonts-freefont-ttf", {}}},
    {"truetype/crosextra/", {"fonts-crosextra-carlito", "fonts-crosextra-caladea"}},
    {"opentype/ebgaramond/", {"fonts-ebgaramond", {}}},
    {"opentype/cabin/", {"fonts-cabin", {}}},
    {"opentype/dosis/", {"fonts-dosis", {}}},
    {"opentype/comic-neue/", {"fonts-comic-neue", {}}},
    {"opentype/dancingscript/", {"fonts-dancingscript", {}}},
    {"truetype/fifthhorseman/", {"fonts-dkg-handwriting", {}}},
    {"truetype/breip/", {"fonts-breip", {}}},
};

}  // namespace

std::vector<std::string> modelPackages(const Recipe& recipe) {
    std::vector<std::string> out(std::begin(MODEL_PACKAGES), std::end(MODEL_PACKAGES));
    // Keeps the order of first mention and drops repeats, so several fonts from one folder list
    // its packages once.
    const auto add = [&out](std::string_view p) {
        if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) {
            out.emplace_back(p);
        }
    };
    for (const std::string& font : recipe.fonts) {
        if (!isOutlineFontName(font)) {
            continue;
        }
        // Added for an outline font even when its folder is not in the table; such a font then
        // adds no package of its own.
        add("libfreetype6");
        for (const FontFolder& f : FONT_FOLDERS) {
            if (font.starts_with(f.folder)) {
                for (const std::string_view p : f.packages) {
                    add(p);
                }
            }
        }
    }
    return out;
}

bool writeNotice(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& file,
                 std::string* error) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    const auto fonts = readText(paths.docs / "hershey-fonts-data" / "copyright");
    const auto words = readText(paths.docs / "wamerican" / "copyright");
    if (!fonts || !words) {
        return fail("the copyright files of hershey-fonts-data and wamerican are needed");
    }
    const auto hershey = licenseParagraph(*fonts, "hershey-license");
    if (!hershey) {
        return fail("no hershey-license paragraph in the stroke fonts' copyright file");
    }
    std::string text;
    text += "Recognition model \"" + recipe.name + "\"\n\n";
    text += "Built by RecModelTool from synthetic ink drawn with the Hershey stroke fonts\n";
    text += "and from the SCOWL word lists, as packaged by Debian.\n\n";
    text += "Recipe: " + recipe.name + "\nSeed: " + std::to_string(recipe.seed) + "\nFonts:";
    for (const std::string& f : recipe.fonts) {
        text += " " + f;
    }
    text += "\nPackages:\n";
    for (const std::string& p : modelPackages(recipe)) {
        text += "  " + p + " " + packageVersion(paths.dpkgStatus, p) + "\n";
    }
    // The list starts with all of MODEL_PACKAGES, so it is longer only when the recipe names an
    // outline font.
    if (modelPackages(recipe).size() > std::size(MODEL_PACKAGES)) {
        text += "\nOutline fonts drawn as training ink: their packages' copyright files are in\n";
        text += paths.docs.string() + "/<package>/copyright; no part of a font is in the model.\n";
    }
    text += "\n==== The Hershey fonts (hershey-fonts-data), their licence ====\n\n";
    text += *hershey;
    text += "\n==== The word lists (wamerican), the package's copyright file ====\n\n";
    text += *words;
    try {
        // A failed write arrives as an exception and is turned into this function's false and
        // message.
        platform::writeFileAtomically(file, std::string_view(text));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

}  // namespace zoq::modeltool
