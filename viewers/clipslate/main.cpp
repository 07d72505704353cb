#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/cmdline/CommandLine.h"
#include "platform/ui/framework/CommandLineInfo.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "platform/ui/framework/UiScript.h"
#include "viewers/clipslate/CClipslateApp.h"

namespace {

namespace cmdline = zoq::platform::cmdline;

// The command line, for --help and the check of unknown options. Its
// switches are case-sensitive prefixes; the numbers after "/ref" are values.
constexpr cmdline::Switch kSwitches[] = {{"up", true, false}, {"ref", true, false}};
constexpr cmdline::Form kForms[] = {
    {"FILE", "shows the first page of an ink file (a notebook, say)"},
    {"/ref PAD [PAGE [TIME]]", "shows a label event of a pad of the archive (indexes from 0)"},
    {"/up FILE", "the same as FILE"},
};
constexpr cmdline::ProgramUsage kUsage{"Clipslate",
                                       "shows, copies and saves one page of ink; a further "
                                       "start opens its page in the running one",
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
    // them, and read what they said on the error stream.
    std::unique_ptr<zoq::platform::ui::UiScript> script;
    if (std::getenv("ZOQ_SCRIPTED_UI") != nullptr) {
        script = std::make_unique<zoq::platform::ui::UiScript>();
    }
    int code = 0;
    {
        CClipslateApp app;
        // The session's end quits through the orderly exit, with status 0.
        const zoq::platform::ui::TerminationWatch ending([&app] { app.quit(0); });
        code = app.run();
        if (app.HandedOver()) {
            code = 0;  // the running instance took the document
        }
    }
    if (script != nullptr) {
        for (const std::string& message : script->messages()) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
        }
    }
    return code;
}
