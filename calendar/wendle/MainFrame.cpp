#include "calendar/wendle/MainFrame.h"

#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>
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

// The notification area keeps tips to 63 characters.
constexpr int kMaxTipLength = 63;

QString text(unsigned id) {
    return QString::fromStdString(zoq::platform::resourceString(id));
}

}  // namespace

CTBIcon::CTBIcon() = default;
CTBIcon::~CTBIcon() {
    remove();
}

bool CTBIcon::add(QObject* owner, unsigned id, const QIcon& icon, const QString& tip,
                  std::function<void(unsigned message)> callback) {
    owner_ = owner;
    id_ = id;
    picture_ = icon;
    tip_ = tip.left(kMaxTipLength);
    callback_ = std::move(callback);
    icon_ = std::make_unique<QSystemTrayIcon>(picture_);
    if (!tip_.isEmpty()) {
        icon_->setToolTip(tip_);
    }
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, owner_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (!callback_) {
                             return;
                         }
                         callback_(reason == QSystemTrayIcon::Context ? CMainFrame::kRightButtonUp
                                                                      : CMainFrame::kButtonUp);
                     });
    icon_->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTBIcon::remove() {
    if (icon_) {
        icon_->hide();
        icon_.reset();
    }
}

bool CTBIcon::readd() {
    remove();
    return add(owner_, id_, picture_, tip_, callback_);
}

CMainFrame::CMainFrame(WendleWorker::WorkFactory work) : worker_(std::move(work)) {
    onCommand(kCommandRunNow, [this] { worker_.sync(); });
    onCommand(kCommandSettings, [this] {
        if (settingsHook_) {
            settingsHook_(*this);
        }
    });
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
    QIcon icon(QStringLiteral(":/icon/128.png"));
    tray_.add(this, kTrayId, icon, text(61208), [this](unsigned message) {
        ui::postMessage(this, kTrayMessage, 0, static_cast<std::intptr_t>(message));
    });
    worker_.sync();
    return worker_.running();
}

void CMainFrame::onTrayNotify(unsigned message) {
    if (message != kButtonUp && message != kRightButtonUp) {
        return;
    }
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
    worker_.sync();
}

void CMainFrame::stopWorker() {
    if (!worker_.running()) {
        return;
    }
    if (!worker_.stop()) {
        // The stores are written crash-safely, so ending here loses nothing
        // that was committed.
        zoq::platform::log::error(kLog, "Wendle ends without waiting for its calendar worker.");
        std::_Exit(0);
    }
}

void CMainFrame::onExit() {
    stopWorker();
    tray_.remove();
    hide();
    QCoreApplication::quit();
}
