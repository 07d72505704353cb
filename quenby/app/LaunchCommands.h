#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where uploads and their copies go, and how an ink type's application is
// started on one: the command line as the user registered it becomes an
// argument vector, never a text for a shell.

// The transfer program's key and its values.
inline constexpr std::string_view kQuenbyKey = "Software\\ZOQ\\ZOQ Quenby";
inline constexpr std::string_view kQuenbySettingsKey = "Software\\ZOQ\\ZOQ Quenby\\Settings";
inline constexpr std::string_view kUploadFolderValue = "Upload Folder";
inline constexpr std::string_view kShowExitDialogValue = "Show.ExitDlg";

// "Upload Folder" when it names a folder that exists or can be made, else
// "<data root>/Uploads" (never the shared temporary folder, where the names
// would be open to guessing). Worked out again at every call.
std::filesystem::path GetUploadsFolder();

// The name of an upload copy made at `now`: "ink-XII1626-120509.qbu" for
// 16 December 2026 12:05:09 UTC.
std::string UploadCopyName(std::time_t now);

// Makes `folder` when missing and creates a new, empty upload file in it,
// named for `now`; a name taken already (a copy of the same second) gets
// "-2", "-3" … before its extension, so no copy ever replaces another.
// Nullopt with `*error` (an errno value) when nothing could be created.
std::optional<std::filesystem::path> MakeUploadCopyName(const std::filesystem::path& folder,
                                                        std::time_t now = std::time(nullptr),
                                                        int* error = nullptr);

// Copies the upload `from` over `to` (made by MakeUploadCopyName). Refuses to
// copy a file onto itself. 0, or the errno value of the failure.
int CopyUploadFile(const std::filesystem::path& from, const std::filesystem::path& to);

struct SplitCommand {
    std::string executable;
    std::string arguments;
};

// Splits a registered command line into the executable and the argument
// text. A line that starts with a double quote names the executable between
// the quotes; otherwise the first of '/', '-', '"' and '%' (searched in that
// order) that begins a blank-separated word ends the executable, so that
// "/usr/bin/ink-view %1" keeps its path whole. Both parts are trimmed.
SplitCommand SplitCommandLine(std::string_view commandLine);
std::string ExecutableFromCommandLine(std::string_view commandLine);

// The argument vector that starts `commandLine`'s application on `file`: the
// executable, "/Upload", then the argument text split by the Windows rules.
// The token "%1" (alone or in double quotes) gives its word with the file's
// path in its place, as one argument whatever the path holds; without a
// token the path is appended to the last argument, or stands alone. Empty
// when there is nothing to run.
std::vector<std::string> LaunchInkApplication(std::string_view file, std::string_view commandLine);

// Starts a program: the argument vector, and an errno value when it fails.
using ProgramStarter = std::function<bool(const std::vector<std::string>& argv, int* error)>;

// Names as Glyphon and the registry compare them: ASCII letters without case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Removes leading and trailing white space in place.
void TrimSpaces(std::string& text);

// `text` with its first "%1" replaced by `value`.
std::string SubstitutePercentOne(std::string_view text, std::string_view value);

// The string `id` of the program's resource library; empty, and `*found`
// false, when it is missing.
std::string LoadResourceString(unsigned id, bool* found = nullptr);
