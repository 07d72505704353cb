#include "recognition/modeltool/Notice.h"

#include <fstream>
#include <iterator>

#include "platform/fs/AtomicFile.h"
#include "recognition/modeltool/ModelBuilder.h"

namespace zoq::modeltool {

namespace {

// Copyright and status files are far below this; a larger one is not ours.
constexpr std::uintmax_t MAX_TEXT_BYTES = 64u << 20;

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
    const std::string start = "License: " + std::string(name) + "\n";
    std::size_t at = 0;
    while (true) {
        at = copyright.find(start, at);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        if (at == 0 || copyright[at - 1] == '\n') {
            break;
        }
        ++at;
    }
    const std::size_t end = copyright.find("\n\n", at);
    return std::string(copyright.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at));
}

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
        const bool installed =
            stanza.find("\nStatus: install ok installed") != std::string_view::npos;
        const std::size_t version = stanza.find("\nVersion: ");
        if (installed && version != std::string_view::npos) {
            const std::size_t from = version + 10;
            return std::string(stanza.substr(from, stanza.find('\n', from) - from));
        }
        at = end == std::string::npos ? text->size() : end;
    }
    return "not installed";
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
    for (const std::string_view p : MODEL_PACKAGES) {
        text += "  " + std::string(p) + " " + packageVersion(paths.dpkgStatus, p) + "\n";
    }
    text += "\n==== The Hershey fonts (hershey-fonts-data), their licence ====\n\n";
    text += *hershey;
    text += "\n==== The word lists (wamerican), the package's copyright file ====\n\n";
    text += *words;
    try {
        platform::writeFileAtomically(file, std::string_view(text));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

}  // namespace zoq::modeltool
