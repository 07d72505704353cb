/*
 * Turns a command template into a started program for one search result. Run reads the template,
 * Command has ExpandTemplate cut it into pieces through ExpandCode, JoinPieces checks and joins
 * them into one line, and that line is split into arguments for the process. Each piece keeps its
 * kind until the join, because quoting and the rules on naming the program depend on it. Codes for
 * a picture, ink or text write a temporary file during expansion, so files can exist before the
 * line is accepted.
 */
#include "scrivo/views/LaunchList.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <sstream>
#include <system_error>
#include <utility>

#include "export/lumcoreexp/BMP.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Scribble.h"
#include "platform/fs/UniqueFd.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/ScrivelloFolder.h"

namespace launchlist {

namespace reg = zoq::platform::registry;
namespace process = zoq::platform::process;

namespace {

// The value buffer's size, terminator included.
constexpr std::size_t kTemplateBytes = 260;
// Names tried after the plain one.
constexpr int kNumberedNames = 10;
constexpr float kPixelsPerCm = 39.37f;
// A label's ink spans a page; anything wider is damaged data, not a picture.
constexpr float kMaxPixels = 16384.0f;

// Holds an empty function until SetClock is called, which Now reads as the system time; setting an
// empty one brings that back.
Clock& clock() {
    static Clock current;
    return current;
}

void tell(unsigned message) {
    zoq::platform::ui::messageBox(zoq::platform::resourceString(message));
}

Pieces text(std::string value) {
    return {Piece{Piece::kText, std::move(value)}};
}

// The result's ink alone on a page just large enough for it.
Lumora::Page inkPage(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    const Lumora::Scribble scribble = entry->getScribble();
    const Lumora::BoundingBox box = scribble.bound();
    Lumora::Scribble shifted = scribble.shift(Lumora::Point(box.lx(), box.ly()));
    shifted.setAttributes(scribble.getAttributes());
    Lumora::Page page(Lumora::PageSize(box.width(), box.height()), 0);
    page.addScribble(shifted);
    return page;
}

std::string fileBytes(char code, const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    if (code == 'T') {
        return entry->getText();
    }
    const Lumora::Page page = inkPage(entry);
    std::ostringstream out(std::ios::binary);
    if (code == 'B') {
        const Lumora::PageSize size = page.getPageSize();
        // Adding 0.5 before the cut to int rounds to the nearest pixel: a width of 10 gives 393.7
        // + 0.5 = 394.2, so 394.
        const float width = size.width() * kPixelsPerCm + 0.5f;
        const float height = size.height() * kPixelsPerCm + 0.5f;
        // Written as a negated test so that a NaN size is refused too. It must come before the
        // casts, since converting a float that int cannot hold is undefined.
        if (!(width < kMaxPixels && height < kMaxPixels)) {
            throw Lumora::IOException("ink too large for a bitmap");
        }
        Lumora::BMP bitmap(out, static_cast<int>(width), static_cast<int>(height));
        bitmap.pageToRaster(page);
    } else {
        Lumora::PageSet pages;
        pages.addPage(page);
        Lumora::WriterV10 writer(out, nullptr);
        Lumora::AttributesAggregator aggregator;
        writer.writePageSet(pages, &aggregator);
    }
    return std::move(out).str();
}

// Whether a piece added now would still belong to the program name: no
// blank outside quotes has followed its first character yet, read as the
// command line's split reads it (quotes group, nothing escapes).
bool inProgramName(const std::string& line) {
    // An empty or blank line has no program yet, so the next piece would start its name. A line
    // such as Reminder.exe with a blank after it is past the name, while an open quote, as in
    // "C:\My App, is still inside it.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return true;
    }
    bool quoted = false;
    for (std::size_t i = start; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && (line[i] == ' ' || line[i] == '\t')) {
            return false;
        }
    }
    return true;
}

// The program is always the template's own. A value (a label's text, a
// notebook's path) never names it, and a program name that expanded to
// nothing never lets the temporary file after it take its place.
// `first` tells a template that starts with the file's own code.
bool namesTheProgram(const std::string& line, const Piece& piece, bool first) {
    // True means the piece may be added at this point. Inside the program name a path passes just
    // when it is the very first piece, which lets a template begin with a file code.
    switch (piece.kind) {
        case Piece::kText:
            return true;
        case Piece::kValue:
            return !inProgramName(line);
        case Piece::kPath:
            return !inProgramName(line) || first;
    }
    return false;
}

}  // namespace

std::string GetReminderTemplate() {
    const reg::RegKey key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kLaunchListKey, reg::KEY_QUERY_VALUE);
    if (!key) {
        return kDefaultReminder;
    }
    const std::optional<std::string> value = key.queryString(kReminderValue);
    // The limit counts the terminator, so 259 characters is the longest value taken; a longer one
    // is dropped for the default, not cut short.
    if (!value || value->size() >= kTemplateBytes) {
        return kDefaultReminder;
    }
    return *value;
}

Pieces ExpandTemplate(std::string_view text, const std::function<Pieces(char)>& expand) {
    Pieces pieces;
    std::string run;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Text gathers in run until a code comes: "Reminder.exe %B" gives the text "Reminder.exe "
        // and then the pieces for B. What expand returns is not scanned again, so a percent sign
        // in a label's value stays as it is.
        if (text[i] != '%' || i + 1 == text.size()) {
            run += text[i];
            continue;
        }
        if (!run.empty()) {
            pieces.push_back({Piece::kText, std::move(run)});
            run.clear();
        }
        Pieces code = expand(text[++i]);
        if (code.empty()) {
            // Where the code stood, so that what follows is not taken for
            // the template's start.
            code.push_back({Piece::kText, ""});
        }
        std::move(code.begin(), code.end(), std::back_inserter(pieces));
    }
    if (!run.empty()) {
        pieces.push_back({Piece::kText, std::move(run)});
    }
    return pieces;
}

namespace {

// What a piece adds to the line: a value as it is (nullopt when it holds a
// quote), a temporary file quoted so that it stays one argument.
std::optional<std::string> pieceText(const std::string& line, const Piece& piece) {
    switch (piece.kind) {
        case Piece::kText:
            return piece.text;
        case Piece::kValue:
            if (piece.text.find('"') != std::string::npos) {
                return std::nullopt;
            }
            return piece.text;
        case Piece::kPath:
            if (inProgramName(line)) {
                return process::quoteProgram(piece.text);
            }
            return process::quoteArgument(piece.text);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> JoinPieces(const Pieces& pieces) {
    std::string line;
    // Where the last value ended, so that a quote right after it (the
    // template's own, or a quoted file's) does not take its trailing
    // backslashes as escapes.
    std::size_t valueEnd = std::string::npos;
    for (const Piece& piece : pieces) {
        // An empty piece adds nothing, yet it still counts as the front one. When a template
        // starts with a code that gave nothing, a file piece right after it is therefore not
        // first, and the line is refused.
        if (piece.text.empty()) {
            continue;
        }
        if (!namesTheProgram(line, piece, &piece == &pieces.front())) {
            return std::nullopt;
        }
        const std::optional<std::string> text = pieceText(line, piece);
        if (!text) {
            return std::nullopt;
        }
        if (!text->empty() && text->front() == '"' && line.size() == valueEnd) {
            const std::size_t last = line.find_last_not_of('\\');
            const std::size_t slashes = line.size() - (last == std::string::npos ? 0 : last + 1);
            line.append(slashes, '\\');
        }
        line += *text;
        valueEnd = piece.kind == Piece::kValue ? line.size() : std::string::npos;
    }
    return line;
}

std::optional<zoq::platform::ExclusiveFile> MakeTempFile(const std::filesystem::path& folder,
                                                         std::string_view prefix,
                                                         std::string_view extension,
                                                         std::int64_t now) {
    const std::string stem = std::string(prefix) + std::to_string(now);
    // With prefix QVB and time 1700000000 the names run QVB1700000000.BMP, QVB1700000000-1.BMP and
    // so on to -10. Two files of one kind made in the same second thus get different names.
    for (int n = 0; n <= kNumberedNames; ++n) {
        const std::string name =
            stem + (n == 0 ? std::string() : "-" + std::to_string(n)) + std::string(extension);
        const std::filesystem::path path = folder / name;
        // O_EXCL makes the open fail if the name exists, even as a symbolic link, so no other file
        // is overwritten. Mode 0600 keeps the content to the user, and O_CLOEXEC keeps the
        // descriptor out of the started program.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return zoq::platform::ExclusiveFile{zoq::platform::UniqueFd(fd), path};
        }
        // A taken name is worth another try; other errors, such as a missing folder, would meet
        // the next name as well.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SetClock(Clock value) {
    clock() = std::move(value);
}

std::int64_t Now() {
    return clock() ? clock()() : static_cast<std::int64_t>(std::time(nullptr));
}

int FindLabelType(const CQVLabelProxyArray& labels, const char* attributeName) {
    if (attributeName == nullptr) {
        return -1;
    }
    // Holders without a label and labels without a class name are skipped. Names are compared by
    // content and case, not by pointer.
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        const char* name = label != nullptr ? label->GetAttributeClassName() : nullptr;
        if (name != nullptr && std::string_view(name) == attributeName) {
            return i;
        }
    }
    return -1;
}

ResultLaunch::ResultLaunch(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry,
                           Lumora::Handle<DataModelItem> item, CQVLabel* label)
    : entry_(std::move(entry)), item_(std::move(item)), label_(label) {}

Pieces ResultLaunch::ExpandCode(char code) {
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(code)));
    // The entry counts pages from 0 and the command line from 1, so index 4 becomes 5; without an
    // entry it is page 1.
    const std::string page = std::to_string(entry_ ? entry_->getPageNumber() + 1 : 1);
    const auto* pad = dynamic_cast<const ArchivePad*>(item_.get());
    const auto* folder = dynamic_cast<const ScrivelloFolder*>(item_.get());
    switch (upper) {
        case '%':
            return text("%");
        case 'A':
            return text(pad != nullptr ? std::to_string(pad->getPadNumber()) : "0");
        case 'B':
            return TempFileCode("QVB", ".BMP", 'B');
        case 'C':
            return text(entry_ ? std::to_string(entry_->getTimestamp()) : "0");
        case 'I':
            return TempFileCode("QVI", ".INK", 'I');
        case 'L':
            if (pad != nullptr) {
                return text("\" /pad " + std::to_string(pad->getPadNumber()) + " /page " + page +
                            "\"");
            }
            // The path is a value piece of its own, so JoinPieces can refuse a quote in it and
            // double its trailing backslashes.
            if (folder != nullptr) {
                return {Piece{Piece::kText, "\" \""}, Piece{Piece::kValue, folder->getPath()},
                        Piece{Piece::kText, "\" /page " + page + "\""}};
            }
            return text("\"\"");
        case 'P':
            return text(page);
        case 'T':
            return TempFileCode("QVT", ".TXT", 'T');
        case 'Y': {
            // A missing name still leaves a pair of quotes on the line.
            const char* name = label_ != nullptr ? label_->GetName() : nullptr;
            return {Piece{Piece::kText, "\""}, Piece{Piece::kValue, name != nullptr ? name : ""},
                    Piece{Piece::kText, "\""}};
        }
        default:
            break;
    }
    if (label_ == nullptr || !entry_) {
        return {};
    }
    // The label gets the letter as written, not the upper-case one. Letters handled in the switch
    // do not get here in either case.
    const char* value = label_->GetFieldText(entry_->getAttribute(), code);
    return {Piece{Piece::kValue, value != nullptr ? value : ""}};
}

Pieces ResultLaunch::TempFileCode(std::string_view prefix, std::string_view extension, char code) {
    const std::optional<std::filesystem::path> path = WriteTempFile(prefix, extension, code);
    if (!path) {
        // The user is told, but expansion goes on with an empty text, and JoinPieces decides
        // whether the line still stands.
        tell(kNoTempFile);
        return text("");
    }
    return {Piece{Piece::kPath, path->string()}};
}

std::optional<std::filesystem::path> ResultLaunch::WriteTempFile(std::string_view prefix,
                                                                 std::string_view extension,
                                                                 char code) {
    if (!entry_) {
        return std::nullopt;
    }
    try {
        const std::filesystem::path folder = folder_ ? *folder_ : zoq::platform::handOffFolder();
        // The bytes are made before the file, so a failed conversion leaves no empty file behind.
        const std::string bytes = fileBytes(code, entry_);
        std::optional<zoq::platform::ExclusiveFile> file =
            MakeTempFile(folder, prefix, extension, Now());
        if (!file || !zoq::platform::writeAll(file->fd.get(), bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        return file->path;
    } catch (const std::system_error&) {
        return std::nullopt;
    } catch (const Lumora::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> ResultLaunch::Command(std::string_view text) {
    const std::optional<std::string> line =
        JoinPieces(ExpandTemplate(text, [this](char code) { return ExpandCode(code); }));
    if (!line) {
        tell(kNotStarted);
        return std::nullopt;
    }
    return process::splitCommandLine(*line);
}

void ResultLaunch::Run() {
    const std::optional<std::vector<std::string>> argv = Command(GetReminderTemplate());
    // Command has already shown its message, so another one here would repeat it.
    if (!argv) {
        return;
    }
    // A template that expands to nothing can yield no arguments, and then there is no program to
    // start.
    if (argv->empty() || !process::spawnProcess(*argv)) {
        tell(kNotStarted);
    }
}

}  // namespace launchlist
