#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "device/glyphon/GlyphonClient.h"
#include "quenby/app/CAppLaunchDlg.h"
#include "quenby/app/CInkTypesDlg.h"
#include "quenby/app/DialogHost.h"
#include "quenby/app/UploadProgressHandler.h"
#include "quenby/receiver/UploadReceiver.h"

namespace zoq::platform::ui {
class TrayIcon;
}
class ClockWatch;
class ServiceRequests;

// What the main window is built with; tests replace the parts that reach
// outside the process.
struct QuenbyEnvironment {
    // Takes a complete upload on (the archive, the ink types' applications).
    std::function<void(const std::string& path)> dispatch;
    // A session was given `path` for its upload.
    std::function<void(const std::string& path)> uploadNamed;
    // The session of `path` failed or started over: its file is gone.
    std::function<void(const std::string& path)> uploadDropped;
    // Run once at start, before the receiver: finishes what earlier runs
    // left of their uploads.
    std::function<void()> dispatchKept;
    // A new Glyphon Application, for the thread that calls it.
    std::function<std::shared_ptr<glyphon::IApplication>()> glyphon;
    // The ink type editing dialog of the ink types dialog; none: types can
    // only be listed and removed.
    CInkTypesDlg::EditType editInkType;
    ProgramStarter start;
    UploadReceiverTiming timing;
    // Ends the program's event loop.
    std::function<void(int code)> quit;
};

// The hub of the transfer program: it owns the tray icon and the receiver,
// shows the receiver's progress, runs the menu commands, and asks the
// notepad's service requests of Glyphon. It is never shown.
class CMainWindow : public QObject, public DialogHost, private UploadProgressView {
    Q_OBJECT

public:
    explicit CMainWindow(QuenbyEnvironment environment);
    ~CMainWindow() override;
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Adds the tray icon and starts the receiver.
    bool Initialize();
    // Stops the receiver (both threads end) and removes the icon.
    void Shutdown();

    void onCommand(unsigned id);
    void onTrayDoubleClick();
    void onTrayContextMenu(QPoint at);
    // A connection notification of the device link.
    void onConnectionNotification(std::uint32_t code);
    // A service code of the notepad, or 0 after a change of the clock.
    void onServiceRequest(int code);
    // A later start of the program handed its command line over: the icon is
    // shown again.
    void onHandOver();
    // Runs `work` now, or once the upload being dispatched is done: the
    // dispatch's boxes and dialogs run the event loop, where calls and
    // signals from the bus arrive, and none of them may run inside it.
    void runOutsideDispatch(std::function<void()> work);
    bool dispatching() const { return dispatching_; }
    // Runs `work`, which may wait for the user, now, or after the work of
    // this kind that runs or waits already: an upload's dispatch or a
    // receiver's failure never opens its boxes inside another's, and the
    // receiver never waits for either.
    void runForUser(std::function<void()> work);
    std::size_t waitingForUser() const { return forUser_.size(); }

    void BeginAttention();
    void EndAttention();
    void ShowSystemError(std::int64_t code);

    // DialogHost: boxes with the program title, the modal count raised and
    // the icon blinking.
    int messageBox(std::string_view text, unsigned type, QWidget* owner) override;
    void beginModal() override { ++modalCount_; }
    void endModal() override { --modalCount_; }

    int modalCount() const { return modalCount_; }
    const std::string& title() const { return title_; }
    zoq::platform::ui::TrayIcon& tray() { return *tray_; }
    UploadReceiver* receiver() { return receiver_.get(); }
    UploadProgressHandler& progress() { return progress_; }
    ServiceRequests& serviceRequests() { return *services_; }
    // How often the icon was shown again on request.
    int readdCount() const { return readds_; }

public Q_SLOTS:
    // The device link's notification signal on the session bus.
    void connectionNotification(uint code, int param);

private:
    class ReceiverEvents;

    // UploadProgressView
    void setTray(const std::optional<std::string>& tip, unsigned iconId) override;
    void showErrorMessage(const std::string& text) override;
    void showSystemError(std::int64_t code) override;
    void dispatchUpload(const std::string& path) override;
    void drainEvents() override;

    // Runs a dispatch: what the bus and the link ask meanwhile waits for it.
    void runDispatch(const std::function<void()>& work);
    void toggleReceiver();
    void exitCommand();
    void inkTypesCommand();
    void aboutCommand();
    void helpCommand();
    void bringModalToFront();
    // The program's dialogs and boxes open above the window in front: the
    // program has no window of its own that the user could have raised.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QuenbyEnvironment environment_;
    std::string title_;
    std::string deviceName_;
    std::unique_ptr<zoq::platform::ui::TrayIcon> tray_;
    UploadProgressHandler progress_;
    std::unique_ptr<ReceiverEvents> events_;
    std::unique_ptr<UploadReceiver> receiver_;
    std::unique_ptr<ServiceRequests> services_;
    std::unique_ptr<ClockWatch> clock_;
    int modalCount_ = 0;
    bool dispatching_ = false;
    std::deque<std::function<void()>> deferred_;
    std::deque<std::function<void()>> forUser_;
    bool userWorkRuns_ = false;
    int attention_ = 0;
    unsigned savedIcon_ = 0;
    int readds_ = 0;
};
