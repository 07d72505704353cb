#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <chrono>
#include <optional>

#include "quenby/bus/QuenbyService.h"

namespace quenby::test {

// The method calls a run made, as the bus saw them.
struct Calls {
    int server = 0;
    int daemon = 0;
};

// Watches the method calls to the server's name and to the bus daemon with
// dbus-monitor. Counting reads the monitor's output up to a marker call sent
// after the counted work, so nothing in flight is missed.
class CallCounter {
public:
    CallCounter()
        : marker_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bench-marker")) {}
    ~CallCounter() {
        monitor_.kill();
        monitor_.waitForFinished();
        QDBusConnection::disconnectFromBus("bench-marker");
    }
    CallCounter(const CallCounter&) = delete;
    CallCounter& operator=(const CallCounter&) = delete;

    bool start() {
        monitor_.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"),
             QStringLiteral("type='method_call',destination='%1'").arg(quenby::bus::serviceName()),
             QStringLiteral("type='method_call',destination='org.freedesktop.DBus'")});
        if (!monitor_.waitForStarted()) {
            return false;
        }
        // The monitor is watching once a marker comes through.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (count(100)) {
                return true;
            }
        }
        return false;
    }

    // The calls seen since the last count; none when the marker did not
    // come through in time.
    std::optional<Calls> count(int waitMs = 5000) {
        const QString member = QStringLiteral("Marker%1").arg(++markers_);
        QDBusMessage marker = QDBusMessage::createMethodCall(
            quenby::bus::serviceName(), QStringLiteral("/bench/marker"),
            QStringLiteral("com.zoq.Bench"), member);
        marker.setAutoStartService(false);
        marker_.send(marker);
        const QByteArray seen = "member=" + member.toLatin1();
        Calls calls;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            while (monitor_.canReadLine()) {
                const QByteArray line = monitor_.readLine();
                if (!line.startsWith("method call ")) {
                    continue;
                }
                if (line.contains(seen)) {
                    return calls;
                }
                if (line.contains("member=Marker")) {
                    continue;  // an earlier marker that came late
                }
                if (line.contains("destination=org.freedesktop.DBus ")) {
                    ++calls.daemon;
                } else {
                    ++calls.server;
                }
            }
            monitor_.waitForReadyRead(20);
        }
        return std::nullopt;
    }

private:
    QDBusConnection marker_;
    QProcess monitor_;
    int markers_ = 0;
};

}  // namespace quenby::test
