#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

// The options every program of the suite answers before it starts anything
// (no window, no data root): --help and --version on standard output, and an
// error for an option the program does not know. Each program's main calls
// checkArguments first and ends with the status it gives.
namespace zoq::platform::cmdline {

// One of a program's own switches: the text after its leading '-' or '/'.
struct Switch {
    std::string_view name;
    bool prefix = false;     // any switch that begins with `name` is this one
    bool ignoreCase = true;  // whether "/PAD" is "/pad"
    int values = 0;          // arguments that follow it, taken as they are
};

// One way to start the program, one line of --help.
struct Form {
    std::string_view arguments;  // what follows the program name; empty: nothing
    std::string_view meaning;
};

struct ProgramUsage {
    std::string_view program;
    std::string_view summary;  // one line: what the program is
    std::span<const Form> forms;
    std::span<const Switch> switches;
    std::span<const Switch> inheritedSwitches = {};  // the framework's, say
};

// The status of a start that ends at an unknown option.
inline constexpr int kUsageError = 2;

// Looks at `arguments` (the program name left out) in order. --help (also -h
// and /?) and --version print on `out` and give 0; an option that is none of
// the program's switches gives kUsageError after saying so on `err`; else
// nullopt, and the program starts. An option is a token that starts with '-'
// or with a '/' and holds no further '/' (that is an absolute path); a lone
// "-" and negative numbers are values.
std::optional<int> checkArguments(const ProgramUsage& usage, std::span<const std::string> arguments,
                                  std::ostream& out, std::ostream& err);

// The same for main's arguments, on the standard streams.
std::optional<int> checkArguments(const ProgramUsage& usage, int argc, const char* const* argv);

// What --help and --version print.
std::string helpText(const ProgramUsage& usage);
std::string versionText(std::string_view program);

// The suite's version ("1.0.0") and the commit the build was made from
// (its abbreviated hash, or "unknown" outside a git checkout).
std::string_view suiteVersion();
std::string_view buildCommit();

}  // namespace zoq::platform::cmdline
