#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/views/CInkSepView.h"
#include "scrivo/views/CSearchFrame.h"
#include "scrivo/views/CThumbnailFrame.h"

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    // Library code asks the user through message boxes.
    zoq::platform::ui::installQtPrompter();
    // The main frame finds its view kinds' classes by name.
    RegisterSearchFrameClasses();
    RegisterThumbnailFrameClass();
    RegisterSeparatorClasses();
    CScrivoApp app;
    const zoq::platform::ui::TerminationWatch ending([&app] { app.EndSession(); });
    return app.run();
}
