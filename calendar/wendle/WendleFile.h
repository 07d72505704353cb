#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/wendle/InkArchive.h"

// Calendar link files (".wendle"): one line naming the notebook viewer and the
// pad and time to open, written for calendars that cannot carry a command and
// run by Wendle when the user opens one.
namespace wendle {

inline constexpr std::string_view kViewerName = "Leafwell.exe";

// The viewer command: "Home" of the application root key (created when
// missing) joined with "Leafwell.exe", or the bare name when "Home" cannot be
// read.
std::string viewerCommand();

// The program a viewer command starts: "<folder>/Leafwell.exe" is
// "<folder>/bin/Leafwell", the bare name the installed one.
std::filesystem::path viewerProgram(std::string_view command);

// What a calendar entry starts: the program of a command in the
// "Leafwell.exe" form, any other command as it stands.
std::string installedViewer(std::string_view command);

// "/pad %ld /time %ld".
std::string linkArguments(std::int64_t padIndex, Seconds time);

// The file's one line: the quoted viewer command, two blanks, the arguments.
std::string linkLine(std::string_view viewer, std::string_view arguments);

// Writes "<app data of WENDLE>/WendleInkFor_<pad>_<time>.wendle" (replacing
// one that exists) and answers its path; nullopt when the archive cannot be
// asked or the file cannot be written.
std::optional<std::filesystem::path> GetWendleFile(InkArchive* archive, std::string_view viewer,
                                                   std::string_view arguments,
                                                   std::int64_t padIndex, Seconds time);

struct LinkTarget {
    long pad;
    long time;
};

// True when a file name is one of ours: it holds "WENDLE" or "wendle".
bool isLinkFileName(const std::filesystem::path& file);

// The pad and time of a link line in exactly the writer's form (the program
// named "Leafwell.exe" in any case, then "/pad N /time N" and only blanks
// besides), after cutting it at the first line feed or carriage return.
std::optional<LinkTarget> parseLinkText(std::string_view text);

// Reads at most 255 bytes of a link file and parses them.
std::optional<LinkTarget> readLinkFile(const std::filesystem::path& file);

// Starts the viewer (as viewerCommand() finds it, never the program the file
// names) on the file's pad and time. True when it was started.
bool RunLinkFile(const std::filesystem::path& file);

}  // namespace wendle
