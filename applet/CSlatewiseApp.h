#pragma once

#include <memory>
#include <string>

#include "applet/SlatewiseServices.h"
#include "platform/bus/SingleInstance.h"

class CComTabletSheet;
class ComDeviceStatePage;
class ComMouseModePage;
class ComInkingPage;
class ComFolderMenuPage;
class ComInkMenuPage;

// One open sheet with its five pages, built in the order device state, mouse
// mode, inking, folder menu, label menu and added in page-index order; the
// pages go in the reverse order of their building, then the sheet.
class SlatewiseSheet {
public:
    // Makes the defaults file when missing, builds the pages (the two menu
    // pages contact the notepad) and selects `page`.
    SlatewiseSheet(const SlatewiseServices& services, int page);
    ~SlatewiseSheet();

    // Runs the sheet modally, then saves the current settings if needed.
    int run();

    CComTabletSheet& sheet() { return *sheet_; }
    ComDeviceStatePage& deviceState() { return *deviceState_; }
    ComMouseModePage& mouseMode() { return *mouseMode_; }
    ComInkingPage& inking() { return *inking_; }
    ComFolderMenuPage& folderMenu() { return *folderMenu_; }
    ComInkMenuPage& labelMenu() { return *labelMenu_; }

private:
    // Declared in building order, so that they go in the reverse.
    std::unique_ptr<CComTabletSheet> sheet_;
    std::unique_ptr<ComDeviceStatePage> deviceState_;
    std::unique_ptr<ComMouseModePage> mouseMode_;
    std::unique_ptr<ComInkingPage> inking_;
    std::unique_ptr<ComFolderMenuPage> folderMenu_;
    std::unique_ptr<ComInkMenuPage> labelMenu_;
};

// The applet's application: its resources, its single-instance rule and the
// sheet runs. One per process; CPlApplet talks to the current one.
class CSlatewiseApp {
public:
    explicit CSlatewiseApp(SlatewiseServices services);
    virtual ~CSlatewiseApp();
    CSlatewiseApp(const CSlatewiseApp&) = delete;
    CSlatewiseApp& operator=(const CSlatewiseApp&) = delete;

    static CSlatewiseApp* current();

    // Loads SlatewiseResources; false (after saying so) when it is missing.
    bool InitInstance();
    void ExitInstance();

    // Brings a sheet running in another process to the front; false when
    // there is none (the first process keeps the lock from then on).
    virtual bool activateRunningSheet();
    virtual void showPropertySheet(int page);

    const SlatewiseServices& services() const { return services_; }

    // The lock and bus name of the running sheet.
    static zoq::platform::bus::InstanceName instanceName();

private:
    SlatewiseServices services_;
    std::unique_ptr<zoq::platform::bus::SingleInstance> instance_;
    CSlatewiseApp* previous_;
};

// Brings the top-level window captioned `caption` to the front (best effort
// where the window system decides; one not shown yet comes up in front when
// it is); false when there is none.
bool raiseWindowWithCaption(const std::string& caption);
