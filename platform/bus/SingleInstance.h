#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ipc/FileLock.h"

// One running instance of a program per user and data root: the first process
// takes a named lock and publishes a method on the session bus; a later one
// finds the lock held and calls that method instead of starting its own work.
// On the bus the name is the data root's own (scopedBusName), so instances of
// two data roots neither clash nor hand over to each other.
namespace zoq::platform::bus {

// What names one program's instance.
struct InstanceName {
    // The lock file's name below "<data root>/locks/".
    std::string lockName;
    QString busName;
    QString objectPath;
    // "HandOver" takes the argument vector (as) and answers b; any other name
    // (such as "Activate") takes nothing and answers b, unless published with
    // a signature of its own.
    QString method = QStringLiteral("HandOver");
};

inline constexpr const char* kSingleInstanceInterface = "com.zoq.SingleInstance";

// The lock file of `lockName`; nullopt when the name would leave the locks
// folder or there is no data root.
std::optional<std::filesystem::path> instanceLockPath(const std::string& lockName);

class SingleInstance {
public:
    // Called on the owner's thread with the caller's arguments (empty for a
    // method that takes none); its answer goes back to the caller.
    using Handler = std::function<bool(const QStringList& arguments)>;
    // The same for a method of its own signature: the call's arguments as they came.
    using ArgumentsHandler = std::function<bool(const QVariantList& arguments)>;

    // Takes the lock: null when another process holds it (or no lock can be
    // made). The lock is kept until this object goes or the process ends,
    // however it ends.
    static std::unique_ptr<SingleInstance> acquire(const InstanceName& name);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Owns the bus name and publishes the method. Calls from another Unix user
    // than `allowedUid` are refused.
    bool publish(QDBusConnection connection, Handler handler, uid_t allowedUid = ::getuid());
    // The method takes the arguments of `signature` (such as "iiiiis").
    bool publish(QDBusConnection connection, const QString& signature, ArgumentsHandler handler,
                 uid_t allowedUid = ::getuid());

    // Calls the running instance. Nullopt when nobody owns the name (a holder
    // of the lock may not have published yet: up to `waitMs` is given for
    // that while the lock is still held), or when the call fails or is
    // refused.
    static std::optional<bool> call(
        const InstanceName& name, const QStringList& arguments = {},
        const QDBusConnection& connection = QDBusConnection::sessionBus(), int waitMs = 0);
    // The process that holds the instance's lock, when the system tells;
    // nullopt when the lock is free or its holder cannot be told.
    static std::optional<pid_t> lockHolder(const InstanceName& name);
    // The same for a method of its own signature. `timeoutMs` < 0 waits for
    // the answer without limit.
    static std::optional<bool> callWith(
        const InstanceName& name, const QVariantList& arguments,
        const QDBusConnection& connection = QDBusConnection::sessionBus(), int waitMs = 0,
        int timeoutMs = -1);

private:
    class Receiver;
    SingleInstance(InstanceName name, ipc::FileLock lock);

    InstanceName name_;
    ipc::FileLock lock_;
    std::unique_ptr<Receiver> receiver_;
    std::optional<QDBusConnection> connection_;
};

}  // namespace zoq::platform::bus
