// A method call to the pads' object as any client on the session bus may send
// it: any path below the pads (a pad's, the node's, one never handed out),
// any interface, member and arguments, through a real connection. Every call
// must be answered, with a reply or an error, and a pad's own method called
// as described must answer with its described result or a failure code.
// Input: a path byte, an interface byte, a member byte (each choosing from a
// list, the last entry of each taking a counted text instead), an argument
// count byte, then each argument: a kind byte and what it needs (texts are
// counted, numbers in the machine's order).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/testing/CoreApplication.h"
#include "platform/testing/FuzzInput.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/bus/PadObjects.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr const char* kPadRoot = "/com/zoq/Quenby/Pad";

// The pads' object on a private server in this process, with pads 1 and 2
// handed out, and a client connected to it; kept to the end of the process.
struct PadPeer {
    PadPeer() {
        QObject::connect(
            &server, &QDBusServer::newConnection, [this](const QDBusConnection& connection) {
                served = std::make_unique<QDBusConnection>(connection);
                objects = std::make_unique<PadObjects>(*served, kPadRoot);
                require(objects->publish());
                objects->moveToThread(&thread);
                for (const std::int32_t n : {1, 2}) {
                    // Files that are not there: edits fail, nothing is written.
                    objects->add(std::make_shared<CPadInfo>((home.path() / "missing.pad").string(),
                                                            10, 20, n, true,
                                                            std::make_shared<ArchiveServices>()));
                }
                ready = true;
            });
        thread.start();
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToPeer(server.address(), QStringLiteral("pad-fuzz")));
        QElapsedTimer waited;
        waited.start();
        while (!ready && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        require(ready && client->isConnected());
    }
    QCoreApplication& application = zoq::test::coreApplication();
    zoq::test::TempHome home;
    QThread thread;
    QDBusServer server;
    std::atomic<bool> ready = false;
    std::unique_ptr<QDBusConnection> served;
    std::unique_ptr<PadObjects> objects;
    std::unique_ptr<QDBusConnection> client;
};

QString text(zoq::test::FuzzInput& in) {
    return QString::fromUtf8(in.counted());
}

template <std::size_t N>
QString choose(zoq::test::FuzzInput& in, const std::array<const char*, N>& names) {
    const std::size_t k = in.byte() % (N + 1);
    return k < N ? QString::fromLatin1(names[k]) : text(in);
}

QVariant argument(zoq::test::FuzzInput& in) {
    switch (in.byte() % 9) {
        case 0:
            return in.take<std::int32_t>();
        case 1:
            return QVariant::fromValue(in.take<std::int16_t>());
        case 2:
            return text(in);
        case 3:
            return in.take<double>();
        case 4:
            return QVariant::fromValue(QDBusVariant(in.take<std::int32_t>()));
        case 5: {
            QList<int> values;
            for (int n = in.byte() % 16; n > 0; --n) {
                values << in.take<std::int32_t>();
            }
            return QVariant::fromValue(QDBusVariant(QVariant::fromValue(values)));
        }
        case 6:
            return QVariant::fromValue(QDBusVariant(text(in)));
        case 7:
            return QByteArray::fromStdString(in.counted());
        default:
            return in.take<std::uint32_t>();
    }
}

constexpr std::array<const char*, 5> kPaths = {"/com/zoq/Quenby/Pad/1", "/com/zoq/Quenby/Pad/2",
                                               "/com/zoq/Quenby/Pad", "/com/zoq/Quenby/Pad/3",
                                               "/com/zoq/Quenby/Pad/1/x"};
constexpr std::array<const char*, 6> kInterfaces = {
    "com.zoq.Quenby.IPadInfo",         "",
    "org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Introspectable",
    "org.freedesktop.DBus.Peer",       "com.zoq.Other"};
constexpr std::array<const char*, 13> kMembers = {
    "FileName", "StartTime", "EndTime", "PadNo", "HideInk", "InsertPageEvent", "Visible",
    "IsEmpty",  "MoveInk",   "Get",     "Set",   "GetAll",  "Introspect"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static PadPeer& peer = *new PadPeer;
    zoq::test::FuzzInput in(data, size);
    const QString path = choose(in, kPaths);
    const QString interface = choose(in, kInterfaces);
    const QString member = choose(in, kMembers);
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), path, interface, member);
    for (int n = in.byte() % 6; n > 0; --n) {
        call << argument(in);
    }
    const QDBusMessage reply = peer.client->call(call, QDBus::Block, 10000);
    require(reply.type() == QDBusMessage::ReplyMessage ||
            reply.type() == QDBusMessage::ErrorMessage);
    // Refused locally (a name or path the bus does not allow) or answered:
    // never left without an answer.
    require(reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"));
    const bool padCall = path == QLatin1String(kPaths[0]) &&
                         interface == QLatin1String(kInterfaces[0]) && call.signature().isEmpty();
    if (padCall && member == QLatin1String("PadNo")) {
        require(reply.type() == QDBusMessage::ReplyMessage &&
                reply.arguments().value(0).toInt() == 1);
    }
    if (padCall && member == QLatin1String("StartTime")) {
        require(reply.signature() == QLatin1String("x") &&
                reply.arguments().value(0).toLongLong() == 10);
    }
    return 0;
}
