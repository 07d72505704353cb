#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "calendar/wendle/WendleWorker.h"
#include "platform/ui/framework/Window.h"

class QSystemTrayIcon;

// The tray icon: added with the frame as owner, an id and a tip cut to 63
// characters; added again the same way when asked.
class CTBIcon {
public:
    CTBIcon();
    ~CTBIcon();
    CTBIcon(const CTBIcon&) = delete;
    CTBIcon& operator=(const CTBIcon&) = delete;

    // False when the desktop has no notification area (the icon is kept and
    // shown if one appears).
    bool add(QObject* owner, unsigned id, const QIcon& icon, const QString& tip,
             std::function<void(unsigned message)> callback);
    void remove();
    // Removes and adds the icon again with the same text, icon, id and callback.
    bool readd();
    const QString& tip() const { return tip_; }
    unsigned id() const { return id_; }

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    QObject* owner_ = nullptr;
    unsigned id_ = 0;
    QIcon picture_;
    QString tip_;
    std::function<void(unsigned)> callback_;
};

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

    // The tray callback: left and right button releases open the menu (or
    // bring an open dialog forward).
    void onTrayNotify(unsigned message);
    // The tray menu as built for each click.
    void trackTrayMenu();
    void stopWorker();

    WendleWorker& worker() { return worker_; }
    CTBIcon& trayIcon() { return tray_; }

public slots:
    // "ZOQ Mervane": a transfer finished.
    void onMervane();

private:
    void onExit();

    WendleWorker worker_;
    CTBIcon tray_;
    std::function<void(CMainFrame&)> settingsHook_;
};
