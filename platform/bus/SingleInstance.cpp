#include "platform/bus/SingleInstance.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/bus/BusScope.h"
#include "platform/paths/Paths.h"

namespace zoq::platform::bus {
namespace {

bool takesArguments(const QString& method) {
    return method == QLatin1String("HandOver");
}

QString signatureOf(const QString& method) {
    return takesArguments(method) ? QStringLiteral("as") : QString();
}

QString introspectArguments(const QString& signature) {
    QString arguments;
    // One complete type per argument: our signatures use only basic types and "as".
    for (qsizetype i = 0; i < signature.size(); ++i) {
        const qsizetype length = signature[i] == QLatin1Char('a') ? 2 : 1;
        arguments +=
            QStringLiteral("<arg type=\"%1\" direction=\"in\"/>").arg(signature.mid(i, length));
        i += length - 1;
    }
    return arguments;
}

// The holder of the flock on the file of `device` and `inode` in the kernel's
// list of locks ("1: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF"); lines
// of waiters ("1: -> FLOCK …") and anything unreadable are passed over.
std::optional<pid_t> flockHolderIn(std::istream& locks, dev_t device, ino_t inode) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    std::string line;
    while (std::getline(locks, line)) {
        std::vector<std::string_view> fields;
        std::string_view rest(line);
        while (!rest.empty()) {
            const std::size_t start = rest.find_first_not_of(' ');
            if (start == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(start);
            const std::size_t end = std::min(rest.find(' '), rest.size());
            fields.push_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != wanted) {
            continue;
        }
        long pid = 0;
        const auto [end, error] =
            std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), pid);
        if (error == std::errc() && end == fields[4].data() + fields[4].size() && pid > 0 &&
            pid <= std::numeric_limits<pid_t>::max()) {
            return static_cast<pid_t>(pid);
        }
    }
    return std::nullopt;
}

// Waits for `pending` until `answerBy`; false when it did not come or the
// connection went away first. A blocking call can wait for ever when the bus
// goes away under it (its time-out never fires), so every call here is sent
// without blocking and waited for here.
bool awaitAnswer(const QDBusConnection& connection, const QDBusPendingCall& pending,
                 std::chrono::steady_clock::time_point answerBy) {
    while (!pending.isFinished()) {
        if (!connection.isConnected() || std::chrono::steady_clock::now() >= answerBy) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether `busName` has an owner; nullopt when the bus does not say.
// Sends `message` and waits at most `limitMs` for its one boolean answer;
// nothing when the peer gives none, or another, or the connection goes.
std::optional<bool> askForBool(const QDBusConnection& connection, const QDBusMessage& message,
                               int limitMs) {
    const QDBusPendingCall pending = connection.asyncCall(message, limitMs);
    if (!awaitAnswer(connection, pending,
                     std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs))) {
        return std::nullopt;
    }
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().front().typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return reply.arguments().front().toBool();
}

std::optional<bool> nameHasOwner(const QDBusConnection& connection, const QString& busName) {
    // The bus answers at once; this only bounds one that has stopped.
    constexpr int kBusAnswerMs = 5000;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << busName;
    return askForBool(connection, ask, kBusAnswerMs);
}

}  // namespace

// Serves the one method at the instance's path. Messages may arrive on the
// bus's own thread; the work and the reply happen on the owner's thread, where
// the handler's windows live.
class SingleInstance::Receiver : public QDBusVirtualObject {
public:
    Receiver(QString method, QString signature, ArgumentsHandler handler, uid_t allowedUid)
        : method_(std::move(method)),
          signature_(std::move(signature)),
          handler_(std::move(handler)),
          allowedUid_(allowedUid) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
                   "<interface name=\"%1\"><method name=\"%2\">%3"
                   "<arg type=\"b\" direction=\"out\"/></method></interface>")
            .arg(QLatin1String(kSingleInstanceInterface), method_, introspectArguments(signature_));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        QMetaObject::invokeMethod(
            this, [this, message, connection] { answer(message, connection); }, Qt::AutoConnection);
        return true;
    }

private:
    void answer(const QDBusMessage& message, QDBusConnection connection) const {
        connection.send(replyTo(message, connection));
    }

    QDBusMessage replyTo(const QDBusMessage& message, QDBusConnection& connection) const {
        const bool ours = message.interface().isEmpty() ||
                          message.interface() == QLatin1String(kSingleInstanceInterface);
        if (!ours || message.member() != method_) {
            return message.createErrorReply(QDBusError::UnknownMethod, message.member());
        }
        if (message.signature() != signature_) {
            return message.createErrorReply(QDBusError::InvalidArgs, message.signature());
        }
        // The session bus is the user's own, but a bus that lets others in
        // must not let them drive this program.
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        if (!uid.isValid() || uid.value() != allowedUid_) {
            return message.createErrorReply(QDBusError::AccessDenied,
                                            QStringLiteral("caller is another user"));
        }
        return message.createReply(QVariant(handler_(message.arguments())));
    }

    QString method_;
    QString signature_;
    ArgumentsHandler handler_;
    uid_t allowedUid_;
};

std::optional<std::filesystem::path> instanceLockPath(const std::string& lockName) {
    std::filesystem::path root;
    try {
        root = paths::dataRoot();
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
    return paths::childPath(root / "locks", lockName);
}

SingleInstance::SingleInstance(InstanceName name, ipc::FileLock lock)
    : name_(std::move(name)), lock_(std::move(lock)) {}

SingleInstance::~SingleInstance() {
    if (connection_ && receiver_) {
        connection_->unregisterObject(name_.objectPath);
        connection_->unregisterService(scopedBusName(name_.busName));
    }
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const InstanceName& name) {
    const auto path = instanceLockPath(name.lockName);
    if (!path) {
        return nullptr;
    }
    auto lock = ipc::FileLock::acquire(*path);
    if (!lock) {
        return nullptr;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(name, std::move(*lock)));
}

bool SingleInstance::publish(QDBusConnection connection, Handler handler, uid_t allowedUid) {
    const QString signature = signatureOf(name_.method);
    const bool vector = takesArguments(name_.method);
    return publish(
        std::move(connection), signature,
        ArgumentsHandler([handler = std::move(handler), vector](const QVariantList& arguments) {
            return handler(vector ? arguments.value(0).toStringList() : QStringList());
        }),
        allowedUid);
}

bool SingleInstance::publish(QDBusConnection connection, const QString& signature,
                             ArgumentsHandler handler, uid_t allowedUid) {
    if (!connection.isConnected() || receiver_) {
        return false;
    }
    auto receiver =
        std::make_unique<Receiver>(name_.method, signature, std::move(handler), allowedUid);
    if (!connection.registerVirtualObject(name_.objectPath, receiver.get())) {
        return false;
    }
    if (!connection.registerService(scopedBusName(name_.busName))) {
        connection.unregisterObject(name_.objectPath);
        return false;
    }
    receiver_ = std::move(receiver);
    connection_ = connection;
    return true;
}

std::optional<bool> SingleInstance::call(const InstanceName& name, const QStringList& arguments,
                                         const QDBusConnection& connection, int waitMs) {
    QVariantList values;
    if (takesArguments(name.method)) {
        values << arguments;
    }
    // The bus library's usual limit on an answer.
    return callWith(name, values, connection, waitMs, 25000);
}

std::optional<pid_t> SingleInstance::lockHolder(const InstanceName& name) {
    const auto path = instanceLockPath(name.lockName);
    struct stat file {};
    if (!path || ::stat(path->c_str(), &file) != 0 || !ipc::FileLock::isHeld(*path)) {
        return std::nullopt;
    }
    std::ifstream locks("/proc/locks");
    return flockHolderIn(locks, file.st_dev, file.st_ino);
}

std::optional<bool> SingleInstance::callWith(const InstanceName& name,
                                             const QVariantList& arguments,
                                             const QDBusConnection& connection, int waitMs,
                                             int timeoutMs) {
    if (!connection.isConnected()) {
        return std::nullopt;
    }
    const QString busName = scopedBusName(name.busName);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        const std::optional<bool> owned = nameHasOwner(connection, busName);
        if (!owned) {
            return std::nullopt;
        }
        if (*owned) {
            break;
        }
        const auto lock = instanceLockPath(name.lockName);
        if (std::chrono::steady_clock::now() >= deadline || !lock ||
            !ipc::FileLock::isHeld(*lock)) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        busName, name.objectPath, QLatin1String(kSingleInstanceInterface), name.method);
    message.setAutoStartService(false);
    message.setArguments(arguments);
    // QtDBus reads -1 as its default of 25 s; "no limit" is the largest wait it takes.
    const int limitMs = timeoutMs < 0 ? std::numeric_limits<int>::max() : timeoutMs;
    return askForBool(connection, message, limitMs);
}

}  // namespace zoq::platform::bus
