/*
 * Asks Qt for the shared session bus connection and reports whether it is open.
 */
#include "scrivo/shell/SessionBus.h"

#include <QDBusConnection>

bool ConnectSessionBus() {
    return QDBusConnection::sessionBus().isConnected();
}
