#include <QTimer>
#include <QWidget>

#include "lumcore/recognition/VornRecognizer.h"
#include "platform/cmdline/CommandLine.h"
#include "platform/ui/framework/CommandLineInfo.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/views/CInkSepView.h"
#include "scrivo/views/CSearchFrame.h"
#include "scrivo/views/CThumbnailFrame.h"
#include "scrivo/views/TNCacheManager.h"

namespace {

namespace cmdline = zoq::platform::cmdline;

// The command line, for --help and the check of unknown options.
constexpr cmdline::Switch kSwitches[] = {
    {"up", true, true, 1},   {"ref", true, true, 1}, {"pad", true, true, 1},
    {"page", true, true, 1}, {"t", true, true, 1},
};
constexpr cmdline::Form kForms[] = {
    {"", "opens the notebooks and pads; brings a running Scrivo to the front"},
    {"FILE.nbk", "opens a notebook file"},
    {"/pad N", "shows pad N of the archive"},
    {"/pad N /page P", "shows page P (counted from 1) of pad N in the page editor"},
    {"/pad N /time T", "shows the page of pad N written at T (seconds since 1970)"},
    {"/upload FILE", "started by the transfer program after an upload; the pages come from it"},
    {"/refresh FILE", "the same after a pad changed"},
};
constexpr cmdline::ProgramUsage kUsage{"Scrivo", "the notebook manager of the ZOQ notepad suite",
                                       kForms, kSwitches, zoq::platform::ui::kFrameworkSwitches};

// A session's end that comes while the program still starts waits for the
// main window: the start would show it again after an earlier end.
void endSessionWhenShown(CScrivoApp& app) {
    if (QWidget* main = app.mainWindow(); main != nullptr && main->isVisible()) {
        app.EndSession();
        return;
    }
    constexpr int kStartRetryMs = 100;
    QTimer::singleShot(kStartRetryMs, qApp, [&app] { endSessionWhenShown(app); });
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = cmdline::checkArguments(kUsage, argc, argv)) {
        return *status;
    }
    zoq::platform::ui::GuiApplication qt(argc, argv);
    // Library code asks the user through message boxes.
    zoq::platform::ui::installQtPrompter();
    // The main frame finds its view kinds' classes by name.
    RegisterSearchFrameClasses();
    RegisterThumbnailFrameClass();
    RegisterSeparatorClasses();
    int code = 0;
    {
        CScrivoApp app;
        const zoq::platform::ui::TerminationWatch ending([&app] { endSessionWhenShown(app); });
        code = app.run();
        if (app.HandedOver()) {
            code = 0;  // the running Scrivo took the command line
        }
    }
    // The thumbnail caches closed with their views finish saving first.
    TNCacheManager::waitForBackgroundCloses();
    // The notebooks are gone with the application: the recognizers go now,
    // while their libraries stand, and not with the process's statics.
    MarrinManager::instance().releaseRecognizers();
    Lumora::Recognition::cleanUp();
    return code;
}
