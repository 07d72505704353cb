// The transfer program: a tray icon that receives the notepad's uploads and
// serves the pad archive on the session bus.
#include <QApplication>
#include <string>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "platform/cmdline/CommandLine.h"
#include "quenby/app/QuenbyStartup.h"

namespace {

namespace cmdline = zoq::platform::cmdline;

// The command line, for --help and the check of unknown options.
constexpr cmdline::Switch kSwitches[] = {{"RegServer"}, {"UnregServer"}};
constexpr cmdline::Form kForms[] = {
    {"", "receives the notepad's uploads and serves the pad archive (a tray icon)"},
    {"/RegServer", "lets the first client's call start it (bus activation), and ends"},
    {"/UnregServer", "removes that again, and ends"},
};
constexpr cmdline::ProgramUsage kUsage{"Quenby", "the transfer program of the ZOQ notepad suite",
                                       kForms, kSwitches};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = cmdline::checkArguments(kUsage, argc, argv)) {
        return *status;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ServerSwitch serverSwitch = parseServerSwitch(joinArguments(argc, argv));
    if (serverSwitch != ServerSwitch::None) {
        // Registration touches only the registry and the activation file.
        return runQuenby(arguments, {});
    }
    QApplication application(argc, argv);
    QuenbyStartHooks hooks;
    hooks.startLink = [] { return KxStartup(); };
    hooks.stopLink = [] { KxShutdown(); };
    return runQuenby(arguments, hooks);
}
