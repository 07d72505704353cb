// The notepad properties program. Without arguments it brings a sheet that
// already runs to the front, else opens one at its first page; with a page
// number it always opens a new sheet at that page.
#include <QApplication>
#include <cstdio>

#include "applet/CPlApplet.h"
#include "applet/CSlatewiseApp.h"
#include "device/kxconnect/KxConnection.h"
#include "platform/cmdline/CommandLine.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/TerminationWatch.h"

namespace {

namespace cmdline = zoq::platform::cmdline;

// The command line, for --help and the check of unknown options.
constexpr cmdline::Form kForms[] = {
    {"", "brings a running sheet to the front, else opens one"},
    {"PAGE",
     "opens a new sheet at PAGE: 0 mouse mode, 1 inking, 2 device state, 3 folder "
     "menu, 4 label menu"},
};
constexpr cmdline::ProgramUsage kUsage{
    "Slatewise", "the notepad's properties in the ZOQ notepad suite", kForms, {}};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = cmdline::checkArguments(kUsage, argc, argv)) {
        return *status;
    }
    QApplication qtApp(argc, argv);
    zoq::platform::ui::App::applyPointerSettings();
    SlatewiseServices services = SlatewiseServices::standard();
    // The device link starts before the first device call; without it the
    // pages find the notepad unreachable.
    const bool linked = KxStartup() == 0;
    if (!linked) {
        std::fprintf(stderr, "Slatewise: the device link could not be started\n");
        services.glyphon = [] { return std::shared_ptr<glyphon::IApplication>(); };
    }
    CSlatewiseApp app(std::move(services));
    if (!app.InitInstance()) {
        return 1;
    }
    // The session's end leaves the sheet's loop without applying anything: the
    // applet then stops and the device link shuts down as at any other end.
    const zoq::platform::ui::TerminationWatch ending([] { QCoreApplication::exit(0); });
    CPlApplet(nullptr, CPL_INIT, 0, 0);
    if (argc > 1) {
        CPlApplet(nullptr, CPL_STARTWPARMS, 0, reinterpret_cast<std::intptr_t>(argv[1]));
    } else {
        CPlApplet(nullptr, CPL_DBLCLK, 0, 0);
    }
    CPlApplet(nullptr, CPL_STOP, 0, 0);
    CPlApplet(nullptr, CPL_EXIT, 0, 0);
    app.ExitInstance();
    if (linked) {
        KxShutdown();
    }
    return 0;
}
