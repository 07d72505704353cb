// The notepad properties program. Without arguments it brings a sheet that
// already runs to the front, else opens one at its first page; with a page
// number it always opens a new sheet at that page. "--desktop-entry <file>"
// writes the program's desktop entry and ends.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "applet/CPlApplet.h"
#include "applet/CSlatewiseApp.h"
#include "device/kxconnect/KxConnection.h"
#include "platform/paths/Paths.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/TerminationWatch.h"

namespace {

// The entry the desktop lists: the name and description the applet gives.
int writeDesktopEntry(const char* path) {
    CSlatewiseApp app(SlatewiseServices::standard());
    if (!app.InitInstance()) {
        return 1;
    }
    NEWCPLINFO info{};
    if (CPlApplet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(&info)) != 0) {
        return 1;
    }
    const std::string program = (zoq::platform::paths::programDir() / "Slatewise").string();
    const std::string text = std::string("[Desktop Entry]\nType=Application\nName=") + info.szName +
                             "\nComment=" + info.szInfo + "\nExec=\"" + program +
                             "\"\nCategories=Settings;HardwareSettings;\nTerminal=false\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--desktop-entry") == 0) {
        return writeDesktopEntry(argv[2]);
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
