/*
 * Writes one-line link files that open the notebook viewer on a pad and time, and runs them again.
 * GetWendleFile() stores the line that linkLine() makes from the quoted viewer and the arguments.
 * On the way back, RunLinkFile() checks the file name, reads and parses the line, and starts the
 * viewer; a line that does not parse starts nothing. The program named in the line serves only as
 * a check, since the one started comes from the registry. Writer and parser must change together,
 * because the parser takes just the writer's shape.
 */
#include "calendar/wendle/WendleFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <fstream>

#include "platform/fs/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

namespace wendle {

namespace reg = zoq::platform::registry;

namespace {

constexpr std::string_view kApplicationRootKey = "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0";
constexpr std::size_t kMaxHomeSize = 256;
constexpr std::size_t kMaxLinkBytes = 255;

// The four-iterator form of std::equal also compares lengths, so a prefix does not match. The
// casts are needed because std::tolower() is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A small cursor over the link text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Skips blanks; true when there was at least one.
    bool blanks() {
        std::size_t count = 0;
        while (!text_.empty() && isBlank(text_.front())) {
            text_.remove_prefix(1);
            ++count;
        }
        return count > 0;
    }
    bool literal(std::string_view word) {
        if (!text_.starts_with(word)) {
            return false;
        }
        text_.remove_prefix(word.size());
        return true;
    }
    // Returns the text between two quotes as a view into the link text, with no escapes. A missing
    // closing quote leaves the cursor past the opening one, so the caller must then give up.
    std::optional<std::string_view> quoted() {
        if (!literal("\"")) {
            return std::nullopt;
        }
        const auto close = text_.find('"');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view inside = text_.substr(0, close);
        text_.remove_prefix(close + 1);
        return inside;
    }
    // Decimal digits only, within a long.
    std::optional<long> number() {
        // The digits are measured first because std::from_chars would also take a minus sign. "-5"
        // has no leading digit and gives nullopt, as does a run too large for a long.
        const auto digits = std::find_if_not(text_.begin(), text_.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
        const auto length = static_cast<std::size_t>(digits - text_.begin());
        if (length == 0) {
            return std::nullopt;
        }
        long value = 0;
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + length, value);
        if (error != std::errc() || end != text_.data() + length) {
            return std::nullopt;
        }
        text_.remove_prefix(length);
        return value;
    }
    bool atEnd() const { return text_.empty(); }

private:
    std::string_view text_;
};

}  // namespace

std::string viewerCommand() {
    const reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kApplicationRootKey);
    std::optional<std::string> home;
    if (key) {
        home = key.queryString("Home");
    }
    // A missing key, an unreadable value and one over 256 bytes all end in the bare name. An empty
    // "Home" gives it too, since no slash is then added.
    if (!home || home->size() > kMaxHomeSize) {
        return std::string(kViewerName);
    }
    std::string command = *home;
    if (!command.empty() && command.back() != '/') {
        command += '/';
    }
    return command + std::string(kViewerName);
}

std::filesystem::path viewerProgram(std::string_view command) {
    const std::filesystem::path path(command);
    const std::filesystem::path program = path.stem();
    const std::filesystem::path folder = path.parent_path();
    // A bare "Leafwell.exe" has no parent path. Otherwise stem() drops the extension, and
    // "/opt/pro/Leafwell.exe" becomes "/opt/pro/bin/Leafwell".
    if (folder.empty()) {
        return zoq::platform::paths::programDir() / program;
    }
    return folder / "bin" / program;
}

std::string installedViewer(std::string_view command) {
    if (std::filesystem::path(command).filename() != kViewerName) {
        return std::string(command);
    }
    return viewerProgram(command).string();
}

std::string linkArguments(std::int64_t padIndex, Seconds time) {
    return "/pad " + std::to_string(padIndex) + " /time " + std::to_string(time);
}

std::string linkLine(std::string_view viewer, std::string_view arguments) {
    std::string line;
    // The 4 is for the two quotes and the two blanks.
    line.reserve(viewer.size() + arguments.size() + 4);
    line += '"';
    line += viewer;
    line += "\"  ";
    line += arguments;
    return line;
}

std::optional<std::filesystem::path> GetWendleFile(InkArchive* archive, std::string_view viewer,
                                                   std::string_view arguments,
                                                   std::int64_t padIndex, Seconds time) {
    std::string folderText;
    // The null test comes first, so the archive is called only when there is one. An empty folder
    // is refused, as the path would otherwise be relative to the current directory.
    if (archive == nullptr || !archive->appDataPath("WENDLE", &folderText) || folderText.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path folder(folderText);
    const std::filesystem::path path = folder / ("WendleInkFor_" + std::to_string(padIndex) + "_" +
                                                 std::to_string(time) + ".wendle");
    try {
        std::filesystem::create_directories(folder);
        zoq::platform::writeFileAtomically(path, linkLine(viewer, arguments));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return path;
}

bool isLinkFileName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.find("WENDLE") != std::string::npos || name.find("wendle") != std::string::npos;
}

std::optional<LinkTarget> parseLinkText(std::string_view text) {
    // Each cut keeps what stands before the first such byte. Where there is none, find() gives
    // npos and the text stays whole.
    text = text.substr(0, std::min(text.size(), kMaxLinkBytes));
    text = text.substr(0, text.find('\0'));
    text = text.substr(0, text.find('\n'));
    text = text.substr(0, text.find('\r'));
    Scanner scan(text);
    scan.blanks();
    const auto program = scan.quoted();
    if (!program) {
        return std::nullopt;
    }
    const auto slash = program->find_last_of("/\\");
    const std::string_view name =
        slash == std::string_view::npos ? *program : program->substr(slash + 1);
    if (!equalsIgnoringCase(name, kViewerName)) {
        return std::nullopt;
    }
    // Blanks are required around each word, so "/pad7" fails while "/pad   7" passes. A line
    // ending in "/pad 7 /time 90" gives {7, 90}.
    if (!scan.blanks() || !scan.literal("/pad") || !scan.blanks()) {
        return std::nullopt;
    }
    const auto pad = scan.number();
    if (!pad || !scan.blanks() || !scan.literal("/time") || !scan.blanks()) {
        return std::nullopt;
    }
    const auto time = scan.number();
    // Blanks after the time are optional, but anything else there, as in "/time 90x", fails the
    // line.
    scan.blanks();
    if (!time || !scan.atEnd()) {
        return std::nullopt;
    }
    return LinkTarget{*pad, *time};
}

std::optional<LinkTarget> readLinkFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::array<char, kMaxLinkBytes> bytes{};
    in.read(bytes.data(), bytes.size());
    // gcount() is the number of bytes really read, so a file shorter than the buffer is parsed
    // without the zero bytes behind it.
    return parseLinkText(std::string_view(bytes.data(), static_cast<std::size_t>(in.gcount())));
}

bool RunLinkFile(const std::filesystem::path& file) {
    if (!isLinkFileName(file)) {
        return false;
    }
    const auto target = readLinkFile(file);
    if (!target) {
        return false;
    }
    // Both numbers are written afresh from the parsed values, so "007" in the file reaches the
    // viewer as "7".
    return zoq::platform::process::spawnProcess({viewerProgram(viewerCommand()).string(), "/pad",
                                                 std::to_string(target->pad), "/time",
                                                 std::to_string(target->time)});
}

}  // namespace wendle
