#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

#include "calendar/wendle/WendleApp.h"
#include "calendar/wendle/WendleFile.h"
#include "platform/cmdline/CommandLine.h"
#include "platform/ui/framework/GuiApplication.h"

namespace {

int terminationPipe[2] = {-1, -1};

// SIGTERM (the end of the session, among others) ends the event loop, which
// stops the worker as the exit command does.
void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[0], &byte, 1);
}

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
    std::unique_ptr<QSocketNotifier> termination;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) == 0) {
        termination = std::make_unique<QSocketNotifier>(terminationPipe[1], QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated,
                         [] { QCoreApplication::quit(); });
        std::signal(SIGTERM, onTerminate);
    }
    CWendleApp app;
    return app.run();
}
