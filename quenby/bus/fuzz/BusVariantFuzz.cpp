// The variant argument of an archive call (an index, a scribble list) as any
// client on the session bus may send it: any D-Bus type, nested to any shape,
// through a real connection, so the server sees what the bus library reads
// off the wire. The conversion must give a number or a number list only for
// the kinds that carry one, with the values sent, and "other" for the rest.
// Input: one value: a kind byte, then what that kind needs (counts are one
// byte, numbers little-endian).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/testing/CoreApplication.h"
#include "platform/testing/EventWait.h"
#include "quenby/bus/BusObjects.h"

namespace {

using namespace zoq::platform::com;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

QString describe(const Variant& value) {
    const auto list = [](const char* kind, const std::vector<std::int32_t>& values) {
        QStringList items;
        for (const std::int32_t v : values) {
            items << QString::number(v);
        }
        return QString::fromLatin1(kind) + QLatin1Char('[') + items.join(QLatin1Char(',')) +
               QLatin1Char(']');
    };
    if (value.vt() == VT_I4 || value.vt() == VT_I2) {
        return QString::fromLatin1(value.vt() == VT_I4 ? "I4:" : "I2:") +
               QString::number(*value.integer());
    }
    if (value.vt() == (VT_ARRAY | VT_I4) || value.vt() == (VT_ARRAY | VT_I2)) {
        return list(value.vt() == (VT_ARRAY | VT_I4) ? "I4" : "I2", *value.integerArray());
    }
    check(value.vt() == VT_BSTR);
    return QStringLiteral("other");
}

// The server's side: converts the first argument and answers what it got.
class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariant first = message.arguments().value(0);
        check(first.metaType() == QMetaType::fromType<QDBusVariant>());
        const QString got = describe(variantFromBus(qvariant_cast<QDBusVariant>(first)));
        connection.send(message.createReply(QVariant(got)));
        return true;
    }
};

// A private server in this process and a client connected to it.
// Made once and kept to the end of the process, past the application. The
// receiver answers on a thread of its own, as a real server does, so that
// the blocking call below can be served.
struct Peer {
    Peer() {
        receiver.moveToThread(&thread);
        thread.start();
        QObject::connect(&server, &QDBusServer::newConnection,
                         [this](const QDBusConnection& connection) {
                             served = std::make_unique<QDBusConnection>(connection);
                             served->registerVirtualObject(QStringLiteral("/v"), &receiver);
                             ready = true;
                             // Wakes the wait below on whichever thread this ran.
                             QMetaObject::invokeMethod(
                                 &application, [] {}, Qt::QueuedConnection);
                         });
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToPeer(server.address(), QStringLiteral("fuzz")));
        zoq::test::processEventsUntil([this] { return ready.load(); }, std::chrono::seconds(10));
        check(ready && client->isConnected());
        // The served side dispatches only once this thread has run what the
        // new connection posted to it, which the blocking calls below never
        // let it do: one call answered while this thread waits on events.
        QDBusMessage first =
            QDBusMessage::createMethodCall(QString(), QStringLiteral("/v"),
                                           QStringLiteral("com.zoq.Fuzz"), QStringLiteral("Take"));
        first << QVariant::fromValue(QDBusVariant(QVariant(0)));
        QDBusPendingCallWatcher answer(client->asyncCall(first, 10000));
        bool answered = false;
        QObject::connect(&answer, &QDBusPendingCallWatcher::finished,
                         [&answered] { answered = true; });
        zoq::test::processEventsUntil([&answered] { return answered; }, std::chrono::seconds(10));
        check(answered && !answer.isError());
    }
    // The bus needs the application before the server.
    QCoreApplication& application = zoq::test::coreApplication();
    QThread thread;
    Receiver receiver;
    QDBusServer server;
    std::atomic<bool> ready = false;
    std::unique_ptr<QDBusConnection> served;
    std::unique_ptr<QDBusConnection> client;
};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <class T>
    T number() {
        T value{};
        std::uint8_t bytes[sizeof(T)] = {};
        for (std::uint8_t& b : bytes) {
            b = byte();
        }
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    QString text() {
        QByteArray bytes;
        for (int n = byte(); n > 0; --n) {
            bytes.append(static_cast<char>(byte()));
        }
        return QString::fromUtf8(bytes);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

template <class T>
QList<T> numbers(Input& in, std::vector<std::int32_t>* sent) {
    QList<T> values;
    for (int n = in.byte() % 48; n > 0; --n) {
        values << in.number<T>();
        if (sent != nullptr) {
            sent->push_back(static_cast<std::int32_t>(values.back()));
        }
    }
    return values;
}

// One value of any kind; `expected` is what the conversion must give for it.
QVariant makeValue(Input& in, int depth, QString* expected) {
    std::vector<std::int32_t> sent;
    const auto list = [&](const char* kind) {
        QStringList items;
        for (const std::int32_t v : sent) {
            items << QString::number(v);
        }
        *expected = QString::fromLatin1(kind) + QLatin1Char('[') + items.join(QLatin1Char(',')) +
                    QLatin1Char(']');
    };
    *expected = QStringLiteral("other");
    QString ignored;
    const int kind = in.byte() % (depth < 3 ? 16 : 12);
    switch (kind) {
        case 0: {
            const auto v = in.number<std::int32_t>();
            *expected = QStringLiteral("I4:") + QString::number(v);
            return QVariant(v);
        }
        case 1: {
            const auto v = in.number<std::int16_t>();
            *expected = QStringLiteral("I2:") + QString::number(v);
            return QVariant::fromValue(static_cast<short>(v));
        }
        case 2:
            return QVariant(in.number<std::uint32_t>());
        case 3:
            return QVariant::fromValue(static_cast<uchar>(in.byte()));
        case 4:
            return QVariant((in.byte() & 1) != 0);
        case 5:
            return QVariant(in.number<double>());
        case 6:
            return QVariant(in.text());
        case 7: {
            const QList<int> values = numbers<std::int32_t>(in, &sent);
            list("I4");
            return QVariant::fromValue(values);
        }
        case 8: {
            const QList<short> values = numbers<std::int16_t>(in, &sent);
            list("I2");
            return QVariant::fromValue(values);
        }
        case 9: {
            QStringList values;
            for (int n = in.byte() % 8; n > 0; --n) {
                values << in.text();
            }
            return QVariant(values);
        }
        case 10:
            return QVariant(in.text().toUtf8());
        case 11:
            return QVariant::fromValue(numbers<std::uint32_t>(in, nullptr));
        case 12: {
            QDBusArgument out;
            out.beginArray(QMetaType::fromType<QDBusVariant>());
            for (int n = in.byte() % 6; n > 0; --n) {
                out << QDBusVariant(makeValue(in, depth + 1, &ignored));
            }
            out.endArray();
            return QVariant::fromValue(out);
        }
        case 13: {
            QDBusArgument out;
            out.beginStructure();
            out << in.number<std::int32_t>() << in.text()
                << QDBusVariant(makeValue(in, depth + 1, &ignored));
            out.endStructure();
            return QVariant::fromValue(out);
        }
        case 14: {
            QDBusArgument out;
            out.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
            for (int n = in.byte() % 4; n > 0; --n) {
                out.beginMapEntry();
                out << in.text() << QDBusVariant(makeValue(in, depth + 1, &ignored));
                out.endMapEntry();
            }
            out.endMap();
            return QVariant::fromValue(out);
        }
        default:
            return QVariant::fromValue(QDBusVariant(makeValue(in, depth + 1, &ignored)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Peer& peer = *new Peer;
    Input in(data, size);
    QString expected;
    const QVariant value = makeValue(in, 0, &expected);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString(), QStringLiteral("/v"), QStringLiteral("com.zoq.Fuzz"), QStringLiteral("Take"));
    call << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = peer.client->call(call, QDBus::Block, 10000);
    check(reply.type() == QDBusMessage::ReplyMessage);
    check(reply.arguments().value(0).toString() == expected);
    return 0;
}
