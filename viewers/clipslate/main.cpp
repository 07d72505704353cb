#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "platform/ui/framework/UiScript.h"
#include "viewers/clipslate/CClipslateApp.h"

int main(int argc, char** argv) {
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
    }
    if (script != nullptr) {
        for (const std::string& message : script->messages()) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
        }
    }
    return code;
}
