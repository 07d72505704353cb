#include "platform/bus/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <limits>
#include <thread>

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
        connection_->unregisterService(name_.busName);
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
    if (!connection.registerService(name_.busName)) {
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

std::optional<bool> SingleInstance::callWith(const InstanceName& name,
                                             const QVariantList& arguments,
                                             const QDBusConnection& connection, int waitMs,
                                             int timeoutMs) {
    if (!connection.isConnected()) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!connection.interface()->isServiceRegistered(name.busName)) {
        const auto lock = instanceLockPath(name.lockName);
        if (std::chrono::steady_clock::now() >= deadline || !lock ||
            !ipc::FileLock::isHeld(*lock)) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        name.busName, name.objectPath, QLatin1String(kSingleInstanceInterface), name.method);
    message.setAutoStartService(false);
    message.setArguments(arguments);
    // QtDBus reads -1 as its default of 25 s; "no limit" is the largest wait it takes.
    const QDBusMessage reply = connection.call(
        message, QDBus::Block, timeoutMs < 0 ? std::numeric_limits<int>::max() : timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().front().typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return reply.arguments().front().toBool();
}

}  // namespace zoq::platform::bus
