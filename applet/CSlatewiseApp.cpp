/*
 * Starts the applet and tries to keep a session to one sheet: it loads the string library, takes a
 * lock or asks the process that holds it to raise its window, and runs a sheet on request.
 * InitInstance comes first, because the caption that activateRunningSheet publishes is read from
 * the resources. A SlatewiseSheet owns its pages and lives for a single modal run, while the lock
 * in instance_ outlasts the sheet and is let go in ExitInstance.
 */
#include "applet/CSlatewiseApp.h"

#include <QApplication>
#include <QWidget>

#include "applet/CComTabletSheet.h"
#include "applet/ComDeviceStatePage.h"
#include "applet/ComFolderMenuPage.h"
#include "applet/ComInkMenuPage.h"
#include "applet/ComInkingPage.h"
#include "applet/ComMouseModePage.h"
#include "applet/SlatewiseIds.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"

namespace {

// A function-local static is set up on first use, whatever the order in which other statics are
// built.
CSlatewiseApp*& currentApp() {
    static CSlatewiseApp* app = nullptr;
    return app;
}

constexpr const char* kResourceLibrary = "SlatewiseResources.dll";

}  // namespace

SlatewiseSheet::SlatewiseSheet(const SlatewiseServices& services, int page)
    : sheet_(std::make_unique<CComTabletSheet>(
          services, zoq::platform::resourceString(slatewise::kSheetCaption))) {
    sheet_->ensureDefaultsFile();
    deviceState_ = std::make_unique<ComDeviceStatePage>(false, services);
    mouseMode_ = std::make_unique<ComMouseModePage>(true, services);
    inking_ = std::make_unique<ComInkingPage>(false, services);
    folderMenu_ = std::make_unique<ComFolderMenuPage>(false, services);
    labelMenu_ = std::make_unique<ComInkMenuPage>(false, services);
    sheet_->addPage(mouseMode_.get());
    sheet_->addPage(inking_.get());
    sheet_->addPage(deviceState_.get());
    sheet_->addPage(folderMenu_.get());
    sheet_->addPage(labelMenu_.get());
    // A page outside 0 to kPageCount - 1 opens the first one, so -1 gives 0.
    sheet_->setActivePage(page >= 0 && page < slatewise::kPageCount ? page : 0);
}

// Defined here because the header only forward-declares the page types, and unique_ptr needs them
// complete to delete them.
SlatewiseSheet::~SlatewiseSheet() = default;

int SlatewiseSheet::run() {
    const int result = sheet_->doModal();
    // Called whatever doModal returned; the result does not decide whether settings are saved.
    sheet_->saveCurrentSettingsIfNeeded();
    return result;
}

CSlatewiseApp::CSlatewiseApp(SlatewiseServices services)
    : services_(std::move(services)), previous_(currentApp()) {
    currentApp() = this;
}

// Puts back the application that was current before, so nested objects must go in the reverse
// order of their building.
CSlatewiseApp::~CSlatewiseApp() {
    currentApp() = previous_;
}

CSlatewiseApp* CSlatewiseApp::current() {
    return currentApp();
}

bool CSlatewiseApp::InitInstance() {
    try {
        auto library = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load(kResourceLibrary));
        zoq::platform::setCurrentResources(std::move(library));
    } catch (const zoq::platform::PluginError&) {
        // The text is fixed here because the string resources are what failed to load.
        zoq::platform::ui::messageBox(std::string(kResourceLibrary) + " could not be found.",
                                      zoq::platform::ui::MB_OK | zoq::platform::ui::MB_ICONSTOP);
        return false;
    }
    return true;
}

void CSlatewiseApp::ExitInstance() {
    instance_.reset();
}

zoq::platform::bus::InstanceName CSlatewiseApp::instanceName() {
    return {"ZOQ Penvara Properties Mutex", QStringLiteral("com.zoq.Slatewise"),
            QStringLiteral("/Sheet"), QStringLiteral("Activate")};
}

// Tries the lock first and calls its holder only when it is taken. No answer counts as false, so
// false alone does not prove that this process holds the lock.
bool CSlatewiseApp::activateRunningSheet() {
    using zoq::platform::bus::SingleInstance;
    const auto name = instanceName();
    if (auto first = SingleInstance::acquire(name)) {
        // The first sheet of the session: it answers later starts.
        const std::string caption = zoq::platform::resourceString(slatewise::kSheetCaption);
        // The caption is captured by value, since calls can arrive after this function has
        // returned.
        first->publish(QDBusConnection::sessionBus(),
                       [caption](const QStringList&) { return raiseWindowWithCaption(caption); });
        instance_ = std::move(first);
        return false;
    }
    // The holder may be starting up: give it a moment to publish.
    return SingleInstance::call(name, {}, QDBusConnection::sessionBus(), 2000).value_or(false);
}

void CSlatewiseApp::showPropertySheet(int page) {
    SlatewiseSheet sheet(services_, page);
    sheet.run();
}

bool raiseWindowWithCaption(const std::string& caption) {
    const QString title = QString::fromStdString(caption);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() != title) {
            continue;
        }
        // A sheet still being built is not shown yet; it comes up in front.
        if (window->isVisible()) {
            if (window->isMinimized()) {
                window->showNormal();
            }
            // The window system may refuse focus to a program the user did
            // not click (Wayland asks for an activation token).
            window->raise();
            window->activateWindow();
        }
        // True even for a window not visible yet: a match exists, and that is what the caller
        // asks.
        return true;
    }
    return false;
}
