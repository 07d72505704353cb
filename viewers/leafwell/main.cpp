#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/cmdline/CommandLine.h"
#include "platform/ui/framework/CommandLineInfo.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "platform/ui/framework/UiScript.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/views/CInkPageFrame.h"
#include "scrivo/views/TNCacheManager.h"
#include "viewers/leafwell/CLeafwellApp.h"
#include "viewers/leafwell/CLeafwellDoc.h"
#include "viewers/leafwell/CMainFrame.h"

namespace {

// What the window shows: the active pad, the view kind's command and, in a
// page window, the page it shows.
std::string describe(const CLeafwellApp& app) {
    auto* frame = dynamic_cast<CMainFrame*>(app.mainWindow());
    CInkAppDoc* document = frame != nullptr ? frame->GetDocument() : nullptr;
    PadList* pads = document != nullptr ? document->GetPadList() : nullptr;
    if (pads == nullptr) {
        return {};
    }
    const Lumora::Handle<ArchivePad> pad = pads->getActivePad();
    const ViewType* kind = frame->ActiveViewType();
    const auto* page = dynamic_cast<const CInkPageFrame*>(frame->activeChild());
    const int shown = page != nullptr && page->GetPageSetHandler() != nullptr
                          ? page->GetPageSetHandler()->GetCurrentIndex()
                          : -1;
    return "shows: pad " + std::to_string(pad ? pad->getPadNumber() : 0) + " view " +
           std::to_string(kind != nullptr ? kind->commandId : 0) + " page " + std::to_string(shown);
}

namespace cmdline = zoq::platform::cmdline;

// The command line, for --help and the check of unknown options.
constexpr cmdline::Switch kSwitches[] = {
    {"up", true, true, 1},   {"ref", true, true, 1}, {"pad", true, true, 1},
    {"page", true, true, 1}, {"t", true, true, 1},
};
constexpr cmdline::Form kForms[] = {
    {"", "shows the live pad's thumbnails; brings a running Leafwell to the front"},
    {"/pad N", "shows the thumbnails of pad N of the archive"},
    {"[/pad N] /page P", "shows page P (counted from 1) of pad N, else of the live pad"},
    {"[/pad N] /time T", "shows the page written at T (seconds since 1970)"},
};
constexpr cmdline::ProgramUsage kUsage{"Leafwell",
                                       "the notebook viewer of the ZOQ notepad suite (it opens "
                                       "no files)",
                                       kForms, kSwitches, zoq::platform::ui::kFrameworkSwitches};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = cmdline::checkArguments(kUsage, argc, argv)) {
        return *status;
    }
    zoq::platform::ui::GuiApplication qt(argc, argv);
    // Library code asks the user through message boxes.
    zoq::platform::ui::installQtPrompter();
    // Tests that start the program answer its message boxes by dismissing
    // them, and read what they said, and what the window shows whenever that
    // changes, on the error stream.
    std::unique_ptr<zoq::platform::ui::UiScript> script;
    if (std::getenv("ZOQ_SCRIPTED_UI") != nullptr) {
        script = std::make_unique<zoq::platform::ui::UiScript>();
    }
    int code = 0;
    {
        CLeafwellApp app;
        // The session's end quits through the orderly exit, with status 0.
        const zoq::platform::ui::TerminationWatch ending([&app] { app.quit(0); });
        QTimer watch;
        std::string shown;
        if (script != nullptr) {
            QObject::connect(&watch, &QTimer::timeout, [&] {
                const std::string now = describe(app);
                if (now != shown) {
                    shown = now;
                    std::fprintf(stderr, "%s\n", now.c_str());
                }
            });
            watch.start(50);
        }
        code = app.run();
        if (app.HandedOver()) {
            code = 0;  // the running instance took the command line
        }
    }
    // The thumbnail caches closed with their views finish saving first.
    TNCacheManager::waitForBackgroundCloses();
    if (script != nullptr) {
        for (const std::string& message : script->messages()) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
        }
    }
    return code;
}
