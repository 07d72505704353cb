#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "viewers/clipslate/CClipslateApp.h"

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    // Library code asks the user through message boxes.
    zoq::platform::ui::installQtPrompter();
    CClipslateApp app;
    return app.run();
}
