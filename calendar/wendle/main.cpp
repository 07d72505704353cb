#include <QApplication>
#include <optional>

#include "calendar/wendle/WendleApp.h"
#include "calendar/wendle/WendleFile.h"
#include "platform/cmdline/CommandLine.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/TerminationWatch.h"

namespace {

namespace cmdline = zoq::platform::cmdline;

// The command line, for --help and the check of unknown options.
constexpr cmdline::Form kForms[] = {
    {"", "the tray program that keeps the calendars' ink entries (one per session)"},
    {"FILE.wendle", "opens a calendar link in the notebook viewer, then ends"},
};
constexpr cmdline::ProgramUsage kUsage{
    "Wendle", "the calendar bridge of the ZOQ notepad suite", kForms, {}};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = cmdline::checkArguments(kUsage, argc, argv)) {
        return *status;
    }
    // Started with a calendar link file: start the viewer and end, without
    // becoming the tray program.
    if (argc > 1) {
        return wendle::RunLinkFile(argv[1]) ? 0 : 1;
    }
    zoq::platform::ui::GuiApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The end of the session ends the event loop, which stops the worker as
    // the exit command does.
    const zoq::platform::ui::TerminationWatch ending([] { QCoreApplication::quit(); });
    CWendleApp app;
    return app.run();
}
