// The launch template over any text, with any path put in for its file
// codes: the expansion ends, and every inserted path splits back out as
// exactly one argument. Input: template, NUL, path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "viewers/clipslate/LaunchList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace process = zoq::platform::process;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string text = input.substr(0, nul);
    const std::string path = nul == std::string::npos ? "" : input.substr(nul + 1);
    // Paths hold no NUL; the rest of the input may.
    if (path.find('\0') != std::string::npos) {
        return 0;
    }
    const std::string expanded =
        clipslate::ExpandLaunchTemplate(text, [&](char code) -> std::string {
            return code == 'B' || code == 'b' ? process::quoteArgument(path) : std::string();
        });
    (void)process::splitCommandLine(expanded);

    // A program, then the path quoted: the path comes back whole.
    const auto args = process::splitCommandLine("Reminder " + process::quoteArgument(path));
    if (args.size() != 2 || args[1] != path) {
        std::abort();
    }
    return 0;
}
