/*
 * Screens a program's arguments before it starts and composes its help and version texts. The main
 * overload turns argc and argv into strings and passes them to the stream overload, which walks
 * the tokens, answers the standard options itself and looks the others up in the program's switch
 * tables.
 */
#include "platform/cmdline/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

#include "platform/cmdline/BuildCommit.h"

namespace zoq::platform::cmdline {

namespace {

bool sameText(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) {
        return false;
    }
    if (!ignoreCase) {
        return a == b;
    }
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // may be, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool isOption(std::string_view token) {
    if (token.size() < 2) {
        return false;
    }
    if (token.front() == '-') {
        // Only the character after the dash counts: "-60" is a value, while "-x" and "--help" are
        // options.
        return std::isdigit(static_cast<unsigned char>(token[1])) == 0;
    }
    // The search starts after the leading slash, so "/pad" is an option and "/home/user" is a
    // path.
    return token.front() == '/' && token.find('/', 1) == std::string_view::npos;
}

// The switch `name` (a token without its first character) stands for, if any.
const Switch* findSwitch(std::span<const Switch> switches, std::string_view name) {
    // The first match wins, so where two prefixes overlap the order of the table decides.
    for (const Switch& candidate : switches) {
        // For a prefix switch "t", "timeline" is cut to "t" before comparing. A name shorter than
        // the prefix stays short and fails on size.
        const std::string_view compared =
            candidate.prefix ? name.substr(0, candidate.name.size()) : name;
        if (!name.empty() && sameText(compared, candidate.name, candidate.ignoreCase)) {
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<int> checkArguments(const ProgramUsage& usage, std::span<const std::string> arguments,
                                  std::ostream& out, std::ostream& err) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view token = arguments[i];
        if (token == "--help" || token == "-h" || token == "/?") {
            out << helpText(usage);
            return 0;
        }
        if (token == "--version") {
            out << versionText(usage.program);
            return 0;
        }
        if (!isOption(token)) {
            continue;
        }
        // Only one leading character is dropped, so "--bogus" is looked up as "-bogus". The
        // program's own switches come first and so decide the value count if an inherited one
        // matches too.
        const Switch* known = findSwitch(usage.switches, token.substr(1));
        if (known == nullptr) {
            known = findSwitch(usage.inheritedSwitches, token.substr(1));
        }
        if (known == nullptr) {
            err << usage.program << ": unknown option " << token << "\nTry \"" << usage.program
                << " --help\" for the options it takes.\n";
            return kUsageError;
        }
        // Its values may look like options ("/time -60").
        i += static_cast<std::size_t>(std::max(known->values, 0));
    }
    return std::nullopt;
}

std::optional<int> checkArguments(const ProgramUsage& usage, int argc, const char* const* argv) {
    // With argc of 0 there is no program name to skip, and the range is empty.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    return checkArguments(usage, arguments, std::cout, std::cerr);
}

std::string helpText(const ProgramUsage& usage) {
    static constexpr Form kStandard[] = {
        {"--help", "shows this text and ends"},
        {"--version", "shows the suite's version and the build's commit, and ends"},
    };
    std::size_t width = 0;
    // The 1 is the space after the program name: "Sample" with "/pad N [/time T]" needs 6 + 1 + 16
    // = 23 columns.
    const auto measure = [&](const Form& form) {
        width = std::max(width, usage.program.size() + 1 + form.arguments.size());
    };
    std::for_each(usage.forms.begin(), usage.forms.end(), measure);
    std::for_each(std::begin(kStandard), std::end(kStandard), measure);

    std::string text =
        std::string(usage.program) + ": " + std::string(usage.summary) + "\n\nUsage:\n";
    const auto line = [&](const Form& form) {
        std::string start = std::string(usage.program);
        if (!form.arguments.empty()) {
            start += ' ';
            start += form.arguments;
        }
        // Only pads, never cuts, because the width was measured over the same forms.
        start.resize(width, ' ');
        text += "  " + start + "  " + std::string(form.meaning) + "\n";
    };
    std::for_each(usage.forms.begin(), usage.forms.end(), line);
    std::for_each(std::begin(kStandard), std::end(kStandard), line);
    return text;
}

std::string versionText(std::string_view program) {
    return std::string(program) + " (ZOQ notepad suite) " + std::string(suiteVersion()) +
           ", commit " + std::string(buildCommit()) + "\n";
}

std::string_view suiteVersion() {
    return ZOQ_SUITE_VERSION;
}

std::string_view buildCommit() {
    return ZOQ_BUILD_COMMIT;
}

}  // namespace zoq::platform::cmdline
