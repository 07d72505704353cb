/*
 * Starts and ends Wendle. initInstance takes the single-instance lock, loads the resources, names
 * the profile and builds a hidden main frame, handing it a factory for the synchronisation run and
 * hooks that open the settings sheet. exitInstance stops the worker before it takes down the
 * prompter, the profile and the lock.
 */
#include "calendar/wendle/WendleApp.h"

#include <QDBusConnection>
#include <ctime>

#include "calendar/wendle/AppDetect.h"
#include "calendar/wendle/ApplicationSheet.h"
#include "calendar/wendle/MainFrame.h"
#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/WendleFile.h"
#include "platform/bus/BusService.h"
#include "platform/bus/SingleInstance.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"

bool CWendleApp::initInstance() {
    const auto lockPath = zoq::platform::bus::instanceLockPath(kWendleMutex);
    if (!lockPath) {
        return false;
    }
    lock_ = zoq::platform::ipc::FileLock::acquire(*lockPath);
    if (!lock_) {
        return false;  // another Wendle runs: end silently
    }
    profile_ = std::make_unique<CWendleProfile>("WENDLE");
    if (!loadResourceLibrary("WendleRes.dll", "Unable to load Resource DLL (WendleRes.DLL)")) {
        return false;
    }
    profile_->SetRegistryKey("ZOQ");
    profile_->SetProfileName("WENDLE Ink Support");
    setRegistryKey("ZOQ");

    // Copied after the registry key and name are set, so the factory's runs read the same settings
    // without touching profile_, which exitInstance destroys.
    const CWendleProfile profile = *profile_;
    auto frame = std::make_unique<CMainFrame>([profile]() -> std::unique_ptr<CalendarWork> {
        SyncServices services;
        services.profile = profile;
        services.openArchive = wendle::quenbyArchiveOpener();
        services.openPad = wendle::padFileOpener();
        services.now = [] { return static_cast<wendle::Seconds>(std::time(nullptr)); };
        return std::make_unique<CSyncInk>(
            std::move(services),
            calendarTexts(wendle::viewerCommand(), zoq::platform::resourceString));
    });
    prompter_ = std::make_unique<WendlePrompter>(frame.get());
    zoq::platform::setPrompter(prompter_.get());
    QDBusConnection bus = QDBusConnection::sessionBus();
    zoq::platform::bus::connectMervane(bus, frame.get(), SLOT(onMervane()));
    frame->setSettingsHook([this](CMainFrame& main) { openSettingsSheet(main); });
    frame->setTransferHook([this](CMainFrame& main) {
        if (DetectNewCalendars(*profile_, detection_, &main)) {
            openSettingsSheet(main);
        }
    });
    // The frame stays at the same address when its ownership moves, so this pointer and the
    // prompter's remain valid.
    CMainFrame* created = frame.get();
    setMainWindow(std::move(frame));
    if (!created->createFrame()) {
        return false;
    }
    created->hide();
    return true;
}

int CWendleApp::exitInstance() {
    if (CMainFrame* main = frame()) {
        main->stopWorker();
    }
    zoq::platform::setPrompter(nullptr);
    profile_.reset();
    const int code = App::exitInstance();
    // Released last, so a new Wendle cannot start while this one is still closing.
    lock_.reset();
    return code;
}

void CWendleApp::openSettingsSheet(CMainFrame& main) {
    if (sheetOpen_) {
        return;  // the tray brings the open sheet forward instead
    }
    // The sheet is modal, but the hooks can fire while it is open; the flag keeps a second one
    // from opening.
    sheetOpen_ = true;
    CApplicationSheet sheet(
        *profile_, detection_, [&main] { main.postSettingsChanged(); }, &main);
    sheet.doModal();
    sheetOpen_ = false;
}

CMainFrame* CWendleApp::frame() const {
    return dynamic_cast<CMainFrame*>(mainWindow());
}
