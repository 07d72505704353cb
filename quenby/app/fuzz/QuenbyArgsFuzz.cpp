// The transfer program's argument vector, from a launcher, a desktop entry,
// the bus activation or a user: joined into its command line and read for the
// server switches, or it starts the program. Never a crash; a switch is
// found only where the line ends with it. Input: the arguments after the
// program's name, separated by NUL bytes as in the process's own vector.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quenby/app/QuenbyStartup.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool endsWithIgnoringCase(std::string_view line, std::string_view tail) {
    return line.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(),
                      line.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"Quenby", ""};
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string line = joinArguments(static_cast<int>(arguments.size()), argv.data());
    // Every argument after the name, one blank between two.
    std::size_t expected = arguments.size() - 2;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        expected += arguments[i].size();
    }
    check(line.size() == expected);
    switch (parseServerSwitch(line)) {
        case ServerSwitch::RegServer:
            check(endsWithIgnoringCase(line, "regserver") &&
                  !endsWithIgnoringCase(line, "unregserver"));
            break;
        case ServerSwitch::UnregServer:
            check(endsWithIgnoringCase(line, "unregserver"));
            break;
        case ServerSwitch::None:
            break;
    }
    return 0;
}
