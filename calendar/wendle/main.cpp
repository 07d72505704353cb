#include "calendar/wendle/WendleApp.h"
#include "calendar/wendle/WendleFile.h"
#include "platform/ui/framework/GuiApplication.h"

int main(int argc, char** argv) {
    // Started with a calendar link file: start the viewer and end, without
    // becoming the tray program.
    if (argc > 1) {
        return wendle::RunLinkFile(argv[1]) ? 0 : 1;
    }
    zoq::platform::ui::GuiApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CWendleApp app;
    return app.run();
}
