// The suite's settings that no window offers, from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "device/zoqctl/PortCommand.h"
#include "platform/cmdline/CommandLine.h"

namespace {

namespace cmdline = zoq::platform::cmdline;

// Each entry pairs a form of the command line with what it does. The table feeds only the usage
// data below; runPortCommand interprets the words after "port", so a form changed here needs the
// same change there.
constexpr cmdline::Form kForms[] = {
    {"port list", "the COM ports, the devices they open and which one the link opens"},
    {"port set COMn DEVICE", "makes COMn open DEVICE (/dev/ttyUSB0, say) and the link use it"},
    {"port unset COMn", "makes COMn open its fixed device again"},
    {"port use PORT [BAUD]", "makes the link open PORT (COM1 to COM9, USB or IR)"},
    {"port notepad-ids VENDOR:PRODUCT", "finds the notepad by these USB ids (067b:2303, say)"},
};
constexpr cmdline::ProgramUsage kUsage{"zoqctl",
                                       "settings of the ZOQ notepad suite for the data root "
                                       "($ZOQ_HOME, else ~/.local/share/zoq)",
                                       kForms,
                                       {}};

}  // namespace

// Only the word "port" is settled here; the rest of the line goes on to runPortCommand, whose
// status becomes the exit status.
int main(int argc, char** argv) {
    // A value means the run ends here with that status; an empty optional lets it go on.
    if (const std::optional<int> status = cmdline::checkArguments(kUsage, argc, argv)) {
        return *status;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] != "port") {
        std::cerr << "zoqctl: say what to do; see \"zoqctl --help\"\n";
        return cmdline::kUsageError;
    }
    // Drops "port" itself: "zoqctl port use COM2" passes on {"use", "COM2"}. The span only refers
    // to the vector, which lives until main returns.
    return zoqctl::runPortCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
}
