// Shows one of Wendle's windows on the screen for a few seconds, with the real
// resources, for looking at under Xvfb (which has no notification area to
// click): "menu" (the tray menu), "about", "settings <page>" (the settings
// sheet on page 0, 1 or 2) or "detect" (the first-run dialog). "installed"
// after it registers the groupware and planner products first: use it only
// with a data root of its own.
#include <QTimer>
#include <cstring>
#include <string>

#include "calendar/wendle/AppDetect.h"
#include "calendar/wendle/ApplicationSheet.h"
#include "calendar/wendle/MainFrame.h"
#include "platform/registry/Registry.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/GuiApplication.h"

namespace reg = zoq::platform::registry;

namespace {

class IdleWork : public CalendarWork {
public:
    void DoIt() override {}
    void Reconfigure() override {}
};

void registerProducts() {
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Quiren\\Current")
        .setString("RegKey", "6.0");
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Quiren\\6.0")
        .setString("Path", "/opt/quiren");
    makeWendleProfile().WriteProfileInt(kSectionAlmanor, kValueEnable, 1);
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Almanor\\99.1")
        .setString("Path", "/opt/almanor");
}

}  // namespace

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication application(argc, argv);
    zoq::platform::ui::App app;
    if (!app.loadResourceLibrary("WendleRes.dll", "missing %s")) {
        return 1;
    }
    const std::string what = argc > 1 ? argv[1] : "menu";
    const int page = argc > 2 ? std::atoi(argv[2]) : 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "installed") == 0) {
            registerProducts();
        }
    }
    CMainFrame frame([] { return std::make_unique<IdleWork>(); });
    frame.createFrame();
    const CWendleProfile profile = makeWendleProfile();
    const CalendarDetection detection = CalendarDetection::system();
    QTimer::singleShot(5000, [] { QCoreApplication::exit(0); });
    QTimer::singleShot(100, [&] {
        QCursor::setPos(200, 150);
        if (what == "about") {
            zoq::platform::ui::sendCommand(&frame, CMainFrame::kCommandAbout);
        } else if (what == "settings") {
            CApplicationSheet sheet(
                profile, detection, [] {}, nullptr);
            sheet.setStartPage(page);
            sheet.doModal();
        } else if (what == "detect") {
            CAppDetect dialog(nullptr);
            dialog.doModal();
        } else {
            frame.onTrayNotify(CMainFrame::kRightButtonUp);
        }
    });
    return QApplication::exec();
}
