// The transfer program: a tray icon that receives the notepad's uploads and
// serves the pad archive on the session bus.
#include <QApplication>
#include <string>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "quenby/app/QuenbyStartup.h"

int main(int argc, char** argv) {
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
