#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <chrono>
#include <cstdlib>

#include "device/kxconnect/KxConnection.h"
#include "device/kxproto/tests/NotificationProbe.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "platform/testing/TempDir.h"

namespace {

void pumpUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace

TEST(KxProtoTest, NotificationsGoOutOnTheSessionBus) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        GTEST_SKIP() << "no session bus";
    }
    int argc = 1;
    char name[] = "KxProtoTest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    kxserial::setComDevicePath("COM1", pty.slavePath());
    KxStartOptions options;
    options.host = false;
    options.readyTimeoutMs = 20000;
    ASSERT_EQ(KxStartup(options), 0);  // starts kxproto

    // Other tests' hosts may share the bus: listen to ours only.
    QString sender;
    pumpUntil(
        [&] {
            for (const QString& name : bus.interface()->registeredServiceNames().value()) {
                if (name.startsWith(':') &&
                    bus.interface()->servicePid(name).value() == KxHostProcessId()) {
                    sender = name;
                }
            }
            return !sender.isEmpty();
        },
        5000);
    ASSERT_FALSE(sender.isEmpty());
    NotificationProbe probe;
    ASSERT_TRUE(bus.connect(sender, "/com/zoq/KxConnect", "com.zoq.KxConnect",
                            "ConnectionNotification", &probe, SLOT(onNotification(uint, int))));
    KxConnection c;
    c.streamId = 2;
    ASSERT_EQ(KxConnectionOpen(&c), 0);
    pumpUntil([&] { return probe.seen.size() >= 2; }, 5000);
    ASSERT_EQ(KxConnectionClose(c.stream), 0);
    pumpUntil([&] { return probe.seen.size() >= 4; }, 5000);
    KxShutdown();
    const std::vector<std::pair<unsigned, int>> expected{
        {4097, 2}, {4100, 2}, {4098, 2}, {4101, 2}};
    EXPECT_EQ(probe.seen, expected);
}
