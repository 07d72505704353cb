#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/views/CInkSepView.h"

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    // Library code asks the user through message boxes.
    zoq::platform::ui::installQtPrompter();
    // The main frame finds the separator view by name.
    RegisterSeparatorClasses();
    CScrivoApp app;
    return app.run();
}
