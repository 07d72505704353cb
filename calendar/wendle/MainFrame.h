#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "calendar/wendle/WendleWorker.h"
#include "platform/ui/framework/TrayIcon.h"
#include "platform/ui/framework/Window.h"

// The hidden frame of the tray program: it owns the worker and the tray icon,
// turns broadcasts, tray clicks and menu commands into the worker's events,
// and stops the worker at exit and at the end of the session.
class CMainFrame : public QWidget, public zoq::platform::ui::Window {
    Q_OBJECT
    ZOQ_UI_DECLARE_CLASS(CMainFrame)

public:
    // Tray and commands.
    static constexpr unsigned kTrayId = 1001;
    static constexpr unsigned kCommandRunNow = 32774;
    static constexpr unsigned kCommandSettings = 32771;
    static constexpr unsigned kCommandAbout = 101;
    static constexpr unsigned kCommandExit = 32773;
    static constexpr int kAboutDialog = 100;
    static constexpr unsigned kButtonUp = 0x0202;       // left button released
    static constexpr unsigned kRightButtonUp = 0x0205;  // right button released

    explicit CMainFrame(WendleWorker::WorkFactory work);
    ~CMainFrame() override;

    QWidget* widget() override { return this; }
    using Window::create;

    // Starts the worker, shows the icon and asks for a first run. False when
    // the worker could not start.
    bool createFrame();

    // What the settings command opens; without one the command does nothing.
    void setSettingsHook(std::function<void(CMainFrame&)> hook) { settingsHook_ = std::move(hook); }
    // What a finished transfer does on the UI thread before the run is asked
    // for (the first-run detection).
    void setTransferHook(std::function<void(CMainFrame&)> hook) { transferHook_ = std::move(hook); }
    // The settings changed: the frame's settings message, as the pages post it.
    void postSettingsChanged();
    // The settings command, as the tray menu gives it.
    void openSettings();

    // The tray callback: left and right button releases open the menu (or
    // bring an open dialog forward).
    void onTrayNotify(unsigned message);
    // The tray menu as built for each click.
    void trackTrayMenu();
    void stopWorker();

    WendleWorker& worker() { return worker_; }
    zoq::platform::ui::TrayIcon& trayIcon() { return tray_; }

public slots:
    // "ZOQ Mervane": a transfer finished.
    void onMervane();

private:
    void onExit();

    WendleWorker worker_;
    zoq::platform::ui::TrayIcon tray_{kTrayId};
    std::function<void(CMainFrame&)> settingsHook_;
    std::function<void(CMainFrame&)> transferHook_;
};
