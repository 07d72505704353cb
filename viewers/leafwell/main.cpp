#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/UiScript.h"
#include "viewers/leafwell/CLeafwellApp.h"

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
        CLeafwellApp app;
        code = app.run();
        if (app.HandedOver()) {
            code = 0;  // the running instance took the command line
        }
    }
    if (script != nullptr) {
        for (const std::string& message : script->messages()) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
        }
    }
    return code;
}
