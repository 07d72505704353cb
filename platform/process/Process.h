#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Command lines written for Windows (registry values, settings, templates)
// run here as argument vectors: split by the rules they were written for and
// started without a shell, so no text in them is ever interpreted twice.
namespace zoq::platform::process {

// Splits a command line into arguments by the Windows rules: blanks separate,
// double quotes group, and a run of backslashes escapes a following quote
// (2n → n and a grouping quote, 2n+1 → n and a literal quote). The program
// name takes quotes only.
std::vector<std::string> splitCommandLine(std::string_view command);

// The inverse: `argument` written so that splitCommandLine gives it back as
// one argument after the program name.
std::string quoteArgument(std::string_view argument);
// The same for the program name, which knows no backslash escapes (a name
// holding a double quote cannot be written and comes back nullopt).
std::optional<std::string> quoteProgram(std::string_view program);

// The executable a program name names. A name holding '/' is taken as it
// stands; a bare name is looked for in the installation's bin/ first, then
// along PATH, and a Windows name ending in ".exe" (any case) names the
// program without that ending. Nullopt when no executable file is found.
std::optional<std::filesystem::path> resolveProgram(std::string_view name);

// Starts `argv` without a shell, argv[0] resolved as above; the child is
// reaped in the background. False when it could not be started, with the
// errno value in `*error` when given (ENOENT for a program not found).
bool spawnProcess(const std::vector<std::string>& argv, int* error = nullptr);

}  // namespace zoq::platform::process
