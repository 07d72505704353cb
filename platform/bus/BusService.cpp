/*
 * Thin wrappers over QtDBus for taking a name, exporting objects and sending signals. The
 * broadcast pair builds on them: sender and receiver both pass the same base path through
 * scopedObjectPath, so a signal reaches only listeners of the same data root. Names and paths
 * given to the other functions are used as they are, so callers scope them first.
 */
#include "platform/bus/BusService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaClassInfo>

#include "platform/bus/BusScope.h"

namespace zoq::platform::bus {

bool ownName(QDBusConnection& connection, const QString& name) {
    return connection.isConnected() && connection.registerService(name);
}

bool registerObject(QDBusConnection& connection, const QString& path, QObject* object) {
    return connection.registerObject(
        path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

bool registerAdaptors(QDBusConnection& connection, const QString& path, QObject* object) {
    return connection.registerObject(path, object, QDBusConnection::ExportAdaptors);
}

// Reads the class info that Q_CLASSINFO leaves in the meta-object; a type without it gives an
// empty string.
QString interfaceName(const QMetaObject& type) {
    const int index = type.indexOfClassInfo("D-Bus Interface");
    return index < 0 ? QString() : QString::fromLatin1(type.classInfo(index).value());
}

bool emitSignal(QDBusConnection& connection, const QString& path, const QString& interface,
                const QString& name, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    // True means the message was queued for sending, not that anyone received it.
    return connection.send(message);
}

bool emitMervane(QDBusConnection& connection) {
    return emitSignal(connection, scopedObjectPath(QString::fromLatin1(kBroadcastPath)),
                      kBroadcastInterface, kMervaneSignal);
}

bool connectMervane(QDBusConnection& connection, QObject* receiver, const char* slot) {
    // The empty service name accepts the signal from any sender, so the scoped path is what
    // separates data roots here. The slot is a string as made by SLOT().
    return connection.connect(QString(), scopedObjectPath(QString::fromLatin1(kBroadcastPath)),
                              kBroadcastInterface, kMervaneSignal, receiver, slot);
}

}  // namespace zoq::platform::bus
