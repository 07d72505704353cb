// A later start hands over any argument vector: it parses into a command line
// or is refused with the command line's own error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scrivo/shell/CInkCmdLineInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as in the process's own vector.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(char(data[i]));
        }
    }
    CInkCmdLineInfo info;
    try {
        zoq::platform::ui::parseCommandLine(info, arguments);
        if (info.IsFileNameOnly()) {
            static_cast<void>(info.GetFileName());
        }
    } catch (const CInkCmdLineInfo::XInkCmdLine&) {
    }
    return 0;
}
