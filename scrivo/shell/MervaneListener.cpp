/*
 * Joins the session bus broadcast to a callback; Listen needs both a connected bus and a
 * successful subscription, and an empty callback is skipped.
 */
#include "scrivo/shell/MervaneListener.h"

#include <QDBusConnection>

#include "platform/bus/BusService.h"

bool MervaneListener::Listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && zoq::platform::bus::connectMervane(bus, this, SLOT(onMervane()));
}

void MervaneListener::onMervane() {
    if (callback_) {
        callback_();
    }
}
