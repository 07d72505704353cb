#include "platform/testing/BusNameWait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include "platform/testing/CoreApplication.h"
#include "platform/testing/EventWait.h"

namespace zoq::test {
namespace {

bool busNameOwned(const QDBusConnection& bus, const QString& name) {
    QDBusConnectionInterface* daemon = bus.interface();
    return daemon != nullptr && daemon->isServiceRegistered(name).value();
}

}  // namespace

bool waitForBusName(const QString& name, bool owned, std::chrono::milliseconds limit) {
    if (QCoreApplication::instance() == nullptr) {
        coreApplication();
    }
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // The watch is in place before the first look: the bus answers this
    // connection's calls in order, so no change of owner falls between.
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange);
    bool changed = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     [&changed, owned](const QString&, const QString&, const QString& newOwner) {
                         changed = changed || newOwner.isEmpty() != owned;
                     });
    if (busNameOwned(bus, name) == owned) {
        return true;
    }
    processEventsUntil([&changed] { return changed; }, limit);
    return busNameOwned(bus, name) == owned;
}

}  // namespace zoq::test
