/*
 * Turns tray clicks, menu commands, frame messages and finished transfers into calls on the
 * worker. The constructor wires the handlers; createFrame() then starts the worker before the icon
 * exists, so a click cannot arrive ahead of it, and asks for a first run. The exit command, the
 * end of the session, the application's quit signal and the destructor all lead to stopWorker(),
 * which returns at once when the worker is not running.
 */
#include "calendar/wendle/MainFrame.h"

#include <QApplication>
#include <QCursor>
#include <cstdlib>

#include "platform/log/Log.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Messages.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CLASS(CMainFrame, ui::Window)

namespace {

const zoq::platform::log::Category kLog("zoq.wendle");

// Frame messages of the tray program.
const ui::MessageId kTrayMessage = ui::windowMessage(1024 + 1);
const ui::MessageId kSettingsMessage = ui::windowMessage(1024 + 2);
const ui::MessageId kRunNowMessage = ui::windowMessage(1024 + 3);

QString text(unsigned id) {
    return QString::fromStdString(zoq::platform::resourceString(id));
}

}  // namespace

CMainFrame::CMainFrame(WendleWorker::WorkFactory work) : worker_(std::move(work)) {
    onCommand(kCommandRunNow, [this] { worker_.sync(); });
    onCommand(kCommandSettings, [this] { openSettings(); });
    onCommand(kCommandAbout, [this] {
        ui::Dialog about(kAboutDialog, this);
        about.doModal();
    });
    onCommand(kCommandExit, [this] { onExit(); });
    ui::onMessage(this, kTrayMessage, [this](std::uintptr_t, std::intptr_t message) {
        onTrayNotify(static_cast<unsigned>(message));
        return 0;
    });
    ui::onMessage(this, kSettingsMessage, [this](std::uintptr_t, std::intptr_t) {
        worker_.settingsChanged();
        return 0;
    });
    ui::onMessage(this, kRunNowMessage, [this](std::uintptr_t, std::intptr_t) {
        worker_.sync();
        return 0;
    });
    // The end of the desktop session stops the worker like an exit does.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Both signals can arrive in one shutdown, which is harmless because stopWorker() tests
        // running() first. Without a QGuiApplication neither is connected, and the exit command
        // and the destructor still stop the worker.
        connect(app, &QGuiApplication::commitDataRequest, this, [this] { stopWorker(); });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopWorker(); });
    }
}

CMainFrame::~CMainFrame() {
    stopWorker();
}

bool CMainFrame::createFrame() {
    worker_.start();
    setWindowTitle(text(61208));
    // Clicks reach the frame as its tray message, as the notification area
    // would send them.
    const auto notify = [this](unsigned message) {
        // Posting lets the icon's callback return before the menu is opened from the message loop.
        ui::postMessage(this, kTrayMessage, 0, static_cast<std::intptr_t>(message));
    };
    tray_.onClick = [notify] { notify(kButtonUp); };
    // A double click is sent as a plain button release, so it leads to the menu just as a single
    // click does.
    tray_.onDoubleClick = [notify] { notify(kButtonUp); };
    tray_.onContextMenu = [notify](QPoint) { notify(kRightButtonUp); };
    tray_.add(text(61208).toStdString(), ui::resourceIcon(128));
    worker_.sync();
    // A worker that failed to start shows only in this result; the icon is added and the run asked
    // for either way.
    return worker_.running();
}

void CMainFrame::onTrayNotify(unsigned message) {
    if (message != kButtonUp && message != kRightButtonUp) {
        return;
    }
    // While a modal dialog is open the click only brings it forward, so no further command can be
    // given from the tray menu until it closes.
    if (QWidget* open = QApplication::activeModalWidget()) {
        open->raise();
        open->activateWindow();
        return;
    }
    trackTrayMenu();
}

void CMainFrame::trackTrayMenu() {
    ui::Menu menu;
    menu.appendItem(ui::MF_STRING, kCommandRunNow, text(61215).toStdString());
    menu.appendItem(ui::MF_STRING, kCommandSettings, text(61204).toStdString());
    menu.appendItem(ui::MF_STRING, kCommandAbout, text(61223).toStdString());
    menu.appendSeparator();
    menu.appendItem(ui::MF_STRING, kCommandExit, text(61206).toStdString());
    activateWindow();
    menu.track(ui::TPM_RIGHTBUTTON, QCursor::pos(), this);
}

void CMainFrame::onMervane() {
    if (transferHook_) {
        transferHook_(*this);
    }
    worker_.sync();
}

void CMainFrame::postSettingsChanged() {
    ui::postMessage(this, kSettingsMessage, 0, 0);
}

void CMainFrame::openSettings() {
    if (settingsHook_) {
        settingsHook_(*this);
    }
}

void CMainFrame::stopWorker() {
    if (!worker_.running()) {
        return;
    }
    // When stop() reports failure the worker may still be using this object, so the frame must not
    // go on to be destroyed. _Exit() ends the process with status 0 and runs no destructors or
    // exit handlers; code after the stopWorker() call is not reached then.
    if (!worker_.stop()) {
        // The stores are written crash-safely, so ending here loses nothing
        // that was committed.
        zoq::platform::log::error(kLog, "Wendle ends without waiting for its calendar worker.");
        std::_Exit(0);
    }
}

void CMainFrame::onExit() {
    // The worker is stopped while frame and icon are still whole. quit() later raises aboutToQuit,
    // whose handler calls stopWorker() again and finds nothing left to do.
    stopWorker();
    tray_.remove();
    hide();
    QCoreApplication::quit();
}
