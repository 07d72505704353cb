/*
 * Creates the files that hold uploads and turns a registered command line into the argument vector
 * that opens one. For a copy, MakeUploadCopyName reserves a free name by creating an empty file,
 * which CopyUploadFile then overwrites. For a launch, SplitCommandLine parts the executable from
 * the argument text, then LaunchInkApplication cuts the file token out and splitArguments puts the
 * path back while it splits.
 */
#include "quenby/app/LaunchCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/fs/UniqueFd.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view text) {
    std::string result(text);
    TrimSpaces(result);
    return result;
}

// The first `c` of `line` that begins a blank-separated word.
std::size_t findWordStart(std::string_view line, char c) {
    // Starts at 1 because a word start needs a blank before it, so the '/' that opens an absolute
    // path is not taken for an argument.
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == c && isBlank(line[i - 1])) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Splits argument text by the Windows rules (blanks separate, double quotes
// group, backslashes escape only before a quote). At `tokenAt` (an offset in
// `text`, or npos) `insert` joins the word being built as it stands: it is
// data, never read for quotes or blanks.
std::vector<std::string> splitArguments(std::string_view text, std::size_t tokenAt,
                                        std::string_view insert) {
    std::vector<std::string> args;
    std::string word;
    // Kept apart from word.empty() so that an empty pair of quotes still yields an empty argument.
    bool inWord = false;
    bool quoted = false;
    std::size_t i = 0;
    const auto endWord = [&] {
        if (inWord) {
            args.push_back(std::move(word));
            word.clear();
            inWord = false;
        }
    };
    // Makes one pass beyond the last character, so that a token at the very end is still inserted.
    // Each branch moves i forward and none steps over tokenAt, so the insert happens once.
    while (i <= text.size()) {
        if (i == tokenAt) {
            word.append(insert);
            inWord = true;
        }
        if (i == text.size()) {
            break;
        }
        const char c = text[i];
        if (c == '\\') {
            std::size_t slashes = 0;
            // A run of backslashes stops at the insertion point, so the path lands between them.
            // The slashes == 0 test takes the first one when the insert was made just there;
            // without it the loop would not advance.
            while (i < text.size() && text[i] == '\\' && (slashes == 0 || i != tokenAt)) {
                ++slashes;
                ++i;
            }
            inWord = true;
            if (i < text.size() && text[i] == '"' && i != tokenAt) {
                // Three backslashes and a quote give one backslash and a literal quote; two and a
                // quote give one backslash, and the quote then opens or closes a group.
                word.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    word.push_back('"');
                    ++i;
                }
                // an even run: the quote is read as a quote next
            } else {
                word.append(slashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"' && i + 1 != tokenAt) {
                word.push_back('"');  // "" inside quotes is one literal quote
                i += 2;
                continue;
            }
            quoted = !quoted;
            inWord = true;
            ++i;
            continue;
        }
        if (isBlank(c) && !quoted) {
            endWord();
            ++i;
            continue;
        }
        word.push_back(c);
        inWord = true;
        ++i;
    }
    endWord();
    return args;
}

}  // namespace

fs::path GetUploadsFolder() {
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kQuenbyKey, reg::KEY_READ);
    std::string folder = key ? key.queryString(kUploadFolderValue).value_or("") : "";
    folder = folder.substr(0, folder.find('\0'));
    if (!folder.empty()) {
        std::error_code error;
        // A failure is not looked at here: is_directory decides, whether the folder was just made
        // or was there before.
        fs::create_directories(folder, error);
        if (fs::is_directory(folder, error)) {
            return folder;
        }
    }
    return zoq::platform::paths::dataRoot() / "Uploads";
}

std::string UploadCopyName(std::time_t now) {
    static constexpr std::array<const char*, 12> kMonths = {
        "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 64> name{};
    // tm_mon counts from 0, so December is 11 and picks XII; tm_year counts from 1900, so 2026 is
    // 126 and gives 26.
    std::snprintf(name.data(), name.size(), "ink-%s%2.2d%2.2d-%2.2d%2.2d%2.2d.qbu",
                  kMonths.at(static_cast<std::size_t>(utc.tm_mon)), utc.tm_mday, utc.tm_year % 100,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return name.data();
}

std::optional<fs::path> MakeUploadCopyName(const fs::path& folder, std::time_t now, int* error) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::string name = UploadCopyName(now);
    // Drops ".qbu" so that a number can go before it: the second copy of one second is
    // "ink-XII1626-120509-2.qbu".
    const std::string stem = name.substr(0, name.size() - 4);
    int last = ENOENT;
    for (int n = 1; n < 1000; ++n) {
        const fs::path path = folder / (n == 1 ? name : stem + "-" + std::to_string(n) + ".qbu");
        // O_EXCL makes the test and the creation one step, so two callers cannot get the same
        // name. The descriptor closes at the end of the pass and the empty file stays.
        const zoq::platform::UniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd) {
            return path;
        }
        last = errno;
        // Only a taken name is worth another number. When all 999 are taken, EEXIST is the error
        // given back.
        if (last != EEXIST) {
            break;
        }
    }
    if (error) {
        *error = last;
    }
    return std::nullopt;
}

int CopyUploadFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // Compares the files themselves, so two spellings of one path are caught too. If the
    // comparison fails it yields false, and copy_file reports its own error.
    if (fs::equivalent(from, to, error)) {
        return EINVAL;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return error ? error.value() : 0;
}

SplitCommand SplitCommandLine(std::string_view line) {
    if (line.empty()) {
        return {};
    }
    if (line.front() == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == 1 || line.size() == 1) {
            return {};
        }
        if (close == std::string_view::npos) {
            return {trimmed(line.substr(1)), {}};
        }
        return {trimmed(line.substr(1, close - 1)), trimmed(line.substr(close + 1))};
    }
    // In "/usr/bin/ink-view %1" the slashes and the dash follow no blank, so the '%' at offset 18
    // makes the split.
    for (const char c : {'/', '-', '"', '%'}) {
        const std::size_t at = findWordStart(line, c);
        if (at != std::string_view::npos) {
            return {trimmed(line.substr(0, at)), trimmed(line.substr(at))};
        }
    }
    return {trimmed(line), {}};
}

std::string ExecutableFromCommandLine(std::string_view commandLine) {
    return SplitCommandLine(commandLine).executable;
}

std::vector<std::string> LaunchInkApplication(std::string_view file, std::string_view commandLine) {
    const SplitCommand split = SplitCommandLine(commandLine);
    if (split.executable.empty()) {
        return {};
    }
    std::vector<std::string> argv = {split.executable, "/Upload"};
    std::string_view arguments = split.arguments;
    // The quoted form is sought first, as the bare one would match inside it and leave its quotes
    // behind.
    std::size_t token = arguments.find("\"%1\"");
    std::size_t tokenLength = 4;
    if (token == std::string_view::npos) {
        token = arguments.find("%1");
        tokenLength = 2;
    }
    if (token == std::string_view::npos) {
        std::vector<std::string> words = splitArguments(arguments, std::string_view::npos, {});
        if (words.empty()) {
            words.emplace_back(file);
        } else {
            // Arguments "/file:" thus become the single argument "/file:/tmp/a.qbu".
            words.back().append(file);
        }
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    }
    // For the arguments -f "%1" the token is at 3 and the text left is "-f " with its blank; the
    // path joins at offset 3 and becomes a second argument.
    std::string text(arguments.substr(0, token));
    text.append(arguments.substr(token + tokenLength));
    const std::vector<std::string> words = splitArguments(text, token, file);
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void TrimSpaces(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) {
        --end;
    }
    std::size_t begin = 0;
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    text = text.substr(begin, end - begin);
}

std::string SubstitutePercentOne(std::string_view text, std::string_view value) {
    std::string result(text);
    // Replaces once and does not search the value, so a "%1" inside it stays as it is.
    const std::size_t at = result.find("%1");
    if (at != std::string::npos) {
        result.replace(at, 2, value);
    }
    return result;
}

std::string LoadResourceString(unsigned id, bool* found) {
    const auto resources = zoq::platform::currentResources();
    // With no library loaded, every id counts as missing. `found` tells a missing string from one
    // that is present but empty.
    const std::optional<std::string_view> text =
        resources ? resources->findString(id) : std::nullopt;
    if (found) {
        *found = text.has_value();
    }
    return text ? std::string(*text) : std::string();
}
