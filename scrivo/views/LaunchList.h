#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/base/Handle.h"
#include "platform/fs/TempFolders.h"

class CQVLabel;
class CQVLabelProxyArray;
class DataModelItem;
namespace Lumora {
class ScribbleAttributeIndexEntry;
}  // namespace Lumora

// The launch list: a command template from the registry whose %-codes are
// replaced by values of one search result, then split into arguments and
// started without a shell.
namespace launchlist {

// Where the templates live, and what stands in for a missing "Reminder".
constexpr const char* kLaunchListKey = "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\LaunchList";
constexpr const char* kReminderValue = "Reminder";
constexpr const char* kDefaultReminder = "Reminder.exe %B";
// Messages: no temporary file could be made; the program was not started.
constexpr unsigned kNoTempFile = 2549;
constexpr unsigned kNotStarted = 2550;

// The "Reminder" template; the default when the key, the value or a value
// that fits the 260-byte buffer is missing.
std::string GetReminderTemplate();

// One part of an expanded command line. Text is the program's own (digits,
// the quotes around a location); a value comes from a label type or a
// notebook path and must not hold a double quote; a path is a temporary
// file of ours, quoted so that it stays one argument.
struct Piece {
    enum Kind { kText, kValue, kPath };
    Kind kind = kText;
    std::string text;
};
using Pieces = std::vector<Piece>;

// One pass over the template: "%x" becomes expand(x) (the letter as
// written; an empty text where it gives nothing), every other character is
// text; a "%" at the very end stays.
Pieces ExpandTemplate(std::string_view text, const std::function<Pieces(char)>& expand);

// The command line of the pieces; nullopt when a value holds a double quote,
// or when the program would not be the template's own: a value in the
// program name, or a program name that expanded to nothing before a
// temporary file (which would then be started).
// Backslashes that end a value are doubled where a quote follows, so that
// the value comes back from the split as it was.
std::optional<std::string> JoinPieces(const Pieces& pieces);

// A new file in `folder` named prefix + `now` + extension, else with "-1" …
// "-10" before the extension, created exclusively; nullopt when all eleven
// names are taken or the folder cannot be written.
std::optional<zoq::platform::ExclusiveFile> MakeTempFile(const std::filesystem::path& folder,
                                                         std::string_view prefix,
                                                         std::string_view extension,
                                                         std::int64_t now);

// The clock of the temporary names (seconds since 1970); tests set their own.
using Clock = std::function<std::int64_t()>;
void SetClock(Clock clock);
std::int64_t Now();

// Expands the codes for one result and starts the program.
class ResultLaunch {
public:
    // `item` and `page` are the notebook or pad holding the result and the
    // page's index in it; `label` the result's label type (may be null).
    ResultLaunch(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry,
                 Lumora::Handle<DataModelItem> item, CQVLabel* label);

    // The expansion of one code, case-insensitive.
    Pieces ExpandCode(char code);
    // The command for `text`; nullopt with message 2550 when it is refused.
    std::optional<std::vector<std::string>> Command(std::string_view text);
    // Expands the "Reminder" template and starts it; message 2550 when it is
    // refused or cannot be started.
    void Run();

    // The folder temporary files go to (the user's hand-off folder unless set).
    void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

private:
    Pieces TempFileCode(std::string_view prefix, std::string_view extension, char code);
    std::optional<std::filesystem::path> WriteTempFile(std::string_view prefix,
                                                       std::string_view extension, char code);

    Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry_;
    Lumora::Handle<DataModelItem> item_;
    CQVLabel* label_;
    std::optional<std::filesystem::path> folder_;
};

// The registered label type whose class key is the entry's (first match in
// registration order), as a holder array and an index; -1 when none.
int FindLabelType(const CQVLabelProxyArray& labels, const char* attributeName);

}  // namespace launchlist
