#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/kxconnect/KxConnection.h"
#include "device/kxproto/DeviceEvent.h"
#include "device/kxproto/tests/NotificationProbe.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"

namespace {

// The host is another process: on a loaded machine its start alone can take
// seconds, so the limits are generous and grow with the build's slowdown.
// The host's bus name comes with no event to this thread, so what is waited
// for is looked at again every 10 ms as well.
void pumpUntil(const std::function<bool()>& done, int ms) {
    zoq::test::processEventsUntil(done, std::chrono::milliseconds(ms),
                                  std::chrono::milliseconds(10));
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
        20000);
    ASSERT_FALSE(sender.isEmpty());
    NotificationProbe probe;
    ASSERT_TRUE(bus.connect(sender, "/com/zoq/KxConnect", "com.zoq.KxConnect",
                            "ConnectionNotification", &probe, SLOT(onNotification(uint, int))));
    KxConnection c;
    c.streamId = 2;
    ASSERT_EQ(KxConnectionOpen(&c), 0);
    pumpUntil([&] { return probe.seen.size() >= 2; }, 20000);
    ASSERT_EQ(KxConnectionClose(c.stream), 0);
    pumpUntil([&] { return probe.seen.size() >= 4; }, 20000);
    KxShutdown();
    const std::vector<std::pair<unsigned, int>> expected{
        {4097, 2}, {4100, 2}, {4098, 2}, {4101, 2}};
    EXPECT_EQ(probe.seen, expected);
}

// The kernel's messages: a tty coming or going by its number; anything else,
// and numbers past the kernel's ranges (which once overflowed), ignored.
TEST(DeviceEventTest, TtyEventsOnlyWithNumbersInRange) {
    using Action = DeviceEvent::Action;
    // Fields written with '|' for the NUL bytes between them.
    const auto parse = [](std::string text) {
        std::replace(text.begin(), text.end(), '|', '\0');
        return parseDeviceEvent(text);
    };
    const auto added = parse("add@/x|ACTION=add|SUBSYSTEM=tty|MAJOR=188|MINOR=1|");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->action, Action::Add);
    EXPECT_EQ(added->device, 188u << 20 | 1u);
    const auto removed = parse("ACTION=remove|SUBSYSTEM=tty|MAJOR=4");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->action, Action::Remove);
    EXPECT_EQ(removed->device, 4u << 20);
    for (const char* bad :
         {"ACTION=add|SUBSYSTEM=usb|MAJOR=4", "ACTION=add|SUBSYSTEM=tty",
          "ACTION=change|SUBSYSTEM=tty|MAJOR=4",
          "ACTION=add|SUBSYSTEM=tty|MAJOR=99999999999999999999",
          "ACTION=add|SUBSYSTEM=tty|MAJOR=4096", "ACTION=add|SUBSYSTEM=tty|MAJOR=4|MINOR=-1"}) {
        EXPECT_FALSE(parse(bad)) << bad;
    }
}
