#pragma once

#include <QDBusConnection>
#include <QString>

class QObject;
struct QMetaObject;

// Owning a bus name, publishing objects and sending broadcast signals on
// the session bus.
namespace zoq::platform::bus {

// The synchronisation broadcast every program of a data root listens to, at
// the data root's own path (scopedObjectPath).
inline constexpr const char* kBroadcastPath = "/com/zoq/Broadcast";
inline constexpr const char* kBroadcastInterface = "com.zoq.Broadcast";
inline constexpr const char* kMervaneSignal = "Mervane";

// Takes `name` for this connection; false when another owner has it.
bool ownName(QDBusConnection& connection, const QString& name);
// Publishes the public slots and signals of `object` at `path`; the object's
// slots run in its own thread.
bool registerObject(QDBusConnection& connection, const QString& path, QObject* object);
// Publishes at `path` the interfaces of the adaptors `object` holds, and
// nothing else of it.
bool registerAdaptors(QDBusConnection& connection, const QString& path, QObject* object);
// The interface a generated adaptor or proxy class stands for.
QString interfaceName(const QMetaObject& type);
// Sends a signal from any thread.
bool emitSignal(QDBusConnection& connection, const QString& path, const QString& interface,
                const QString& name, const QVariantList& arguments = {});
// "ZOQ Mervane": every program re-reads the archive.
bool emitMervane(QDBusConnection& connection);
// Calls `slot` (no arguments) of `receiver` on every Mervane broadcast.
bool connectMervane(QDBusConnection& connection, QObject* receiver, const char* slot);

}  // namespace zoq::platform::bus
