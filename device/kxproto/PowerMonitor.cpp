/*
 * Turns logind's PrepareForSleep signal into power requests for the connection manager. Without a
 * system bus the object exists but hears nothing.
 */
#include "device/kxproto/PowerMonitor.h"

#include <QDBusConnection>

#include "device/kxconnect/KxConnection.h"

namespace {

constexpr std::uint32_t kPowerSuspend = 4;
constexpr std::uint32_t kPowerResumeAutomatic = 18;

}  // namespace

PowerMonitor::PowerMonitor(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                    "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                    SLOT(prepareForSleep(bool)));
    }
}

void PowerMonitor::prepareForSleep(bool sleeping) {
    // The signal carries true before sleep and false after waking.
    KxConnectionPowerBroadcast(sleeping ? kPowerSuspend : kPowerResumeAutomatic, 0);
}
