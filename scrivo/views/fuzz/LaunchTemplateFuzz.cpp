// Expands arbitrary launch templates with arbitrary inserted values and
// splits the result into the program's arguments. The input is the
// template, then the label value, the label type's name and the notebook
// path, separated by NUL bytes. Whatever they hold: when the template's
// program name has no %-code it is the program started; a temporary file is
// the program only when the template begins with its code; a temporary file
// whose code stands alone between blanks is exactly one argument; a value
// holding a double quote is refused.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/Process.h"
#include "scrivo/views/LaunchList.h"

namespace {

using launchlist::Piece;
using launchlist::Pieces;

constexpr const char* kBitmap = "/home/a b/tmp/QVB1.BMP";
constexpr const char* kInk = "/home/a b/tmp/QVI1.INK";
constexpr const char* kText = "/home/a b/tmp/QVT1.TXT";

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<std::string> fields(std::string_view data) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (out.size() < 3) {
        const std::size_t end = data.find('\0', at);
        if (end == std::string_view::npos) {
            break;
        }
        out.emplace_back(data.substr(at, end - at));
        at = end + 1;
    }
    out.emplace_back(data.substr(std::min(at, data.size())));
    out.resize(4);
    return out;
}

// The shapes of the real codes (the result's own values aside).
Pieces expand(char code, const std::vector<std::string>& in, bool& quoteInserted) {
    const auto value = [&quoteInserted](const std::string& text) {
        quoteInserted = quoteInserted || text.find('"') != std::string::npos;
        return Piece{Piece::kValue, text};
    };
    switch (std::toupper(static_cast<unsigned char>(code))) {
        case '%':
            return {Piece{Piece::kText, "%"}};
        case 'A':
        case 'C':
        case 'P':
            return {Piece{Piece::kText, "12"}};
        case 'B':
            return {Piece{Piece::kPath, kBitmap}};
        case 'I':
            return {Piece{Piece::kPath, kInk}};
        case 'T':
            return {Piece{Piece::kPath, kText}};
        case 'L':
            return {Piece{Piece::kText, "\" \""}, value(in[3]),
                    Piece{Piece::kText, "\" /page 3\""}};
        case 'Y':
            return {Piece{Piece::kText, "\""}, value(in[2]), Piece{Piece::kText, "\""}};
        default:
            return {value(in[1])};
    }
}

// Temporary-file codes that stand alone between blanks, after the program
// name. Words are read as the expansion reads the template, in one pass: the
// character after a '%' is its code, even a blank, and separates nothing.
int standAlone(std::string_view text, std::string_view path) {
    const char letter = path == kBitmap ? 'B' : (path == kInk ? 'I' : 'T');
    int count = 0;
    int words = 0;
    bool codeAlone = false;  // the current word is one temporary-file code
    bool inWord = false;
    const auto endWord = [&] {
        if (inWord && words > 0 && codeAlone) {
            ++count;
        }
        words += inWord ? 1 : 0;
        inWord = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\t') {
            endWord();
            continue;
        }
        const bool code = text[i] == '%' && i + 1 < text.size();
        const bool isLetter =
            code && std::toupper(static_cast<unsigned char>(text[i + 1])) == letter;
        codeAlone = !inWord && isLetter;
        inWord = true;
        i += code ? 1 : 0;
    }
    endWord();
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::vector<std::string> in =
        fields(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string& text = in[0];
    bool quoteInserted = false;
    const std::optional<std::string> line = launchlist::JoinPieces(launchlist::ExpandTemplate(
        text, [&](char code) { return expand(code, in, quoteInserted); }));
    check(!line || !quoteInserted);
    if (!line) {
        return 0;
    }
    namespace process = zoq::platform::process;
    const std::vector<std::string> args = process::splitCommandLine(*line);
    const std::vector<std::string> plain = process::splitCommandLine(text);
    if (!plain.empty() && plain[0].find('%') == std::string::npos) {
        check(!args.empty() && args[0] == plain[0]);
    }
    // A temporary file is the program only where the template says so first.
    const bool pathFirst = text.size() >= 2 && text[0] == '%' &&
                           std::string_view("BbIiTt").find(text[1]) != std::string_view::npos;
    if (!pathFirst && !args.empty()) {
        for (const char* path : {kBitmap, kInk, kText}) {
            // unless the template's own program name spells it out
            check(args[0] != path || (!plain.empty() && plain[0].find(path) != std::string::npos));
        }
    }
    if (text.find_first_of("\"\\") == std::string::npos) {
        for (const char* path : {kBitmap, kInk, kText}) {
            int found = 0;
            for (std::size_t i = 1; i < args.size(); ++i) {
                found += args[i] == path ? 1 : 0;
            }
            check(found >= standAlone(text, path));
        }
    }
    return 0;
}
