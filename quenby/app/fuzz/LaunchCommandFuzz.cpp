// Command texts and upload paths of any bytes: the split and the launch
// vector never crash, the upload path never chooses the program nor adds
// arguments, and a "%1" token gives exactly one argument with the path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quenby/app/LaunchCommands.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is "<command line>\0<upload path>".
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view commandLine = input.substr(0, cut);
    const std::string path(cut == std::string_view::npos ? "/u/ink-I0126-000000.qbu"
                                                         : input.substr(cut + 1));
    const std::string other = path + "\x01other";

    const SplitCommand split = SplitCommandLine(commandLine);
    const auto argv = LaunchInkApplication(path, commandLine);
    const auto argvOther = LaunchInkApplication(other, commandLine);
    if (split.executable.empty()) {
        check(argv.empty() && argvOther.empty());
        return 0;
    }
    check(argv.size() >= 3 && argv.size() == argvOther.size());
    check(argv[0] == split.executable && argv[1] == "/Upload");
    check(argvOther[0] == split.executable && argvOther[1] == "/Upload");
    // Exactly one argument depends on the path, and it holds the path whole.
    std::size_t differing = 0;
    for (std::size_t i = 2; i < argv.size(); ++i) {
        if (argv[i] != argvOther[i]) {
            ++differing;
            check(argv[i].find(path) != std::string::npos);
            check(argvOther[i].find(other) != std::string::npos);
        }
    }
    check(differing == 1);
    return 0;
}
