#include "platform/ui/framework/TrayIcon.h"

#include <QCursor>
#include <QFile>
#include <QSystemTrayIcon>

namespace zoq::platform::ui {

QIcon resourceIcon(unsigned id) {
    const QString path = QStringLiteral(":/icon/%1.png").arg(id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

TrayIcon::TrayIcon(unsigned id) : id_(id), tray_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 if (onClick) {
                                     onClick();
                                 }
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 if (onDoubleClick) {
                                     onDoubleClick();
                                 }
                                 break;
                             case QSystemTrayIcon::Context:
                                 if (onContextMenu) {
                                     onContextMenu(QCursor::pos());
                                 }
                                 break;
                             default:
                                 break;
                         }
                     });
}

TrayIcon::~TrayIcon() {
    remove();
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::add(std::string_view tip, const QIcon& icon) {
    if (!tip.empty()) {
        tip_ = std::string(tip);
    }
    if (!icon.isNull()) {
        icon_ = icon;
    }
    added_ = true;
    apply();
    tray_->show();
}

void TrayIcon::readd() {
    if (!added_) {
        return;
    }
    tray_->hide();
    apply();
    tray_->show();
}

void TrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    if (added_) {
        tray_->setIcon(icon_);
    }
}

void TrayIcon::setIconId(unsigned id) {
    iconId_ = id;
    setIcon(resourceIcon(id));
}

void TrayIcon::modify(const std::string* tip, const QIcon* icon) {
    if (tip) {
        tip_ = *tip;
    }
    if (icon) {
        icon_ = *icon;
    }
    if (added_) {
        apply();
    }
}

QString TrayIcon::shownTip() const {
    return tray_->toolTip();
}

void TrayIcon::remove() {
    if (added_) {
        tray_->hide();
        added_ = false;
    }
}

void TrayIcon::apply() {
    // The notification area keeps 63 characters of a tip; cut at a whole character.
    const QString tip = QString::fromStdString(tip_).left(kMaxTip);
    tray_->setToolTip(tip);
    tray_->setIcon(icon_);
}

}  // namespace zoq::platform::ui
