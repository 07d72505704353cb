// Shows Wendle's tray menu ("menu") or about box ("about") on the screen for a
// few seconds, with the real resources, for looking at under Xvfb (which has
// no notification area to click).
#include <QTimer>
#include <cstring>

#include "calendar/wendle/MainFrame.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/GuiApplication.h"

namespace {

class IdleWork : public CalendarWork {
public:
    void DoIt() override {}
    void Reconfigure() override {}
};

}  // namespace

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication application(argc, argv);
    zoq::platform::ui::App app;
    if (!app.loadResourceLibrary("WendleRes.dll", "missing %s")) {
        return 1;
    }
    CMainFrame frame([] { return std::make_unique<IdleWork>(); });
    frame.createFrame();
    const bool about = argc > 1 && std::strcmp(argv[1], "about") == 0;
    QTimer::singleShot(5000, [] { QCoreApplication::exit(0); });
    QTimer::singleShot(100, [&] {
        QCursor::setPos(200, 150);
        if (about) {
            zoq::platform::ui::sendCommand(&frame, CMainFrame::kCommandAbout);
        } else {
            frame.onTrayNotify(CMainFrame::kRightButtonUp);
        }
    });
    return QApplication::exec();
}
