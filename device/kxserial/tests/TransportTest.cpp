#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/SerialPort.h"
#include "device/kxserial/SerialSpeed.h"
#include "device/kxserial/Transport.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/FakeUsbPipes.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/Watched.h"

using namespace kxserial;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace reg = zoq::platform::registry;

namespace {

void setInfraredPort(std::string_view value) {
    auto key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Enum\\INFRARED\\VirtualPorts");
    key.setString("VirtualComPortName", value);
}

}  // namespace

// Rates the termios table lacks open at the rate asked for, like the common
// ones; a rate of 0 would hang the line up and is refused.
TEST(TransportTest, SerialOpensAtRatesBeyondTheTable) {
    kxtest::PtyPair pty;
    for (const std::uint32_t baud : {14400u, 56000u, 128000u, 256000u, 9600u, 115200u}) {
        SCOPED_TRACE(baud);
        SerialPort port;
        ASSERT_EQ(port.open(pty.slavePath(), baud), 0);
        EXPECT_EQ(lineSpeed(port.fd()), baud);
        termios tio{};
        ASSERT_EQ(tcgetattr(port.fd(), &tio), 0);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    }
    SerialPort port;
    EXPECT_EQ(port.open(pty.slavePath(), 0), 1);
}

TEST(TransportTest, SerialOpenOnPtyMappedToCom3) {
    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    setComDevicePath("COM3", pty.slavePath());
    Transport transport;
    zoq::test::Watched<Bytes> received;
    transport.setSinks(
        [&](const std::uint8_t* d, std::size_t n, std::int64_t) {
            received.update([&](Bytes& bytes) { bytes.insert(bytes.end(), d, d + n); });
        },
        nullptr);

    ASSERT_EQ(transport.OpenTransport("COM3", 0), 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(transport.SerialGetComHandle(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    EXPECT_EQ(transport.OpenTransport("COM3", 0), 5);
    EXPECT_EQ(transport.OpenTransport("COM4", 0), 5);
    EXPECT_TRUE(transport.isOpen());

    // Bytes pass both ways unchanged (no echo, no cooking of CR/LF).
    kxtest::BytePeer peer(pty.master());
    const Bytes sent{0x0D, 0x0A, 0x03, 0x7F, 0xC0, 0x00};
    peer.send(sent);
    received.waitUntil([&](const Bytes& bytes) { return bytes.size() >= sent.size(); },
                       std::chrono::seconds(10));
    EXPECT_EQ(received.get(), sent);
    ASSERT_EQ(transport.sendFrame(Bytes{0x0A, 0, 1, 0}, Bytes{0}, false), 0);
    EXPECT_EQ(peer.readFrame(2000), (Bytes{0x0A, 0x00, 0x01, 0x00, 0x00}));
    ASSERT_EQ(transport.sendFrame(Bytes{0x0A}, Bytes{0x06, 0x07}, true), 0);
    EXPECT_EQ(peer.readFor(1000), (Bytes{0x06, 0x07}));

    transport.CloseTransport();
    EXPECT_FALSE(transport.isOpen());
    EXPECT_EQ(transport.sendFrame(Bytes{0x0A}, Bytes{1}, false), 1);
}

TEST(TransportTest, EmptyNameMeansCom1AndMissingPortsFail) {
    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    setComDevicePath("COM1", pty.slavePath());
    Transport transport;
    ASSERT_EQ(transport.OpenTransport("", 0), 0);
    EXPECT_EQ(transport.portName(), "COM1");
    transport.CloseTransport();
    setComDevicePath("COM2", "/nonexistent/tty");
    EXPECT_EQ(transport.OpenTransport("COM2", 0), 2);
    EXPECT_EQ(transport.OpenTransport("/dev/null", 0), 2);  // only COMn names become paths
    EXPECT_EQ(transport.OpenTransport("IR", 0), 2);         // no virtual infrared port
}

TEST(TransportTest, InfraredKeepAliveAndEnumeration) {
    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    kxtest::PtyPair other;
    setComDevicePath("COM4", pty.slavePath());
    setComDevicePath("COM5", other.slavePath());
    for (int n : {1, 2, 3, 6, 7, 8, 9}) {
        setComDevicePath("COM" + std::to_string(n), "/nonexistent/tty");
    }
    setInfraredPort("COM1");
    Transport transport;
    EXPECT_EQ(transport.OpenTransport("IR", 0), 2);
    setInfraredPort("COM4");

    TransportTimings t;
    t.keepAlivePeriodMs = 40;
    t.keepAliveIdleMs = 200;
    t.firstDataWaitMs = 50;
    transport.setTimings(t);
    transport.setUsbFactory([] { return std::unique_ptr<UsbPipes>(); });
    ASSERT_EQ(transport.OpenTransport("IR", 0), 0);
    EXPECT_TRUE(transport.infrared());
    EXPECT_EQ(transport.portName(), "COM4");

    kxtest::BytePeer peer(pty.master());
    // Busy: frames every 30 ms keep the keep-alive quiet.
    peer.readFor(1);
    // Real time: the gaps are measured against the link's own keep-alive clock.
    // A loaded machine can stretch a gap past the period, and then a keep-alive
    // between two frames is right; the exact count holds when every gap kept
    // well under it.
    bool gapsKept = true;
    auto sent = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        transport.sendFrame(Bytes{0x0A, 0, 1, 5}, Bytes{0x33}, false);
        const auto now = std::chrono::steady_clock::now();
        gapsKept = gapsKept && (i == 0 || now - sent < 36ms);
        sent = now;
        std::this_thread::sleep_for(30ms);
    }
    const Bytes busy = peer.readFor(50);
    std::size_t frames = 0;
    for (const auto b : busy) {
        if (b == 0xC1) {
            ++frames;
        }
    }
    EXPECT_EQ(frames, 10u);
    const std::size_t frameBytes = std::size_t{10} * (100 + 5 + 2 + 1);
    if (gapsKept) {
        EXPECT_EQ(busy.size(), frameBytes);  // no stray keep-alive byte
    } else {
        EXPECT_GE(busy.size(), frameBytes);
    }
    // Idle: only single start flags.
    const Bytes idle = peer.readFor(700);
    EXPECT_GE(idle.size(), 3u);
    EXPECT_EQ(idle, Bytes(idle.size(), 0xC0));

    std::uint32_t list[12] = {77};
    transport.SerialEnumeratePorts(list);
    EXPECT_EQ(list[0], 77u);     // left alone
    EXPECT_EQ(list[1], 1u);      // USB support, no notepad
    EXPECT_EQ(list[2], 1u);      // IR
    EXPECT_EQ(list[3 + 3], 0u);  // COM4 is offered only as IR
    EXPECT_EQ(list[3 + 4], 1u);  // COM5 can be opened
    EXPECT_EQ(list[3 + 0], 0u);
    transport.CloseTransport();
}

TEST(TransportTest, UsbWritesInEightBytePiecesAndOneLinkLost) {
    zoq::test::TempHome home;
    kxtest::FakeUsbPipes* fake = nullptr;
    Transport transport;
    transport.setUsbFactory([&fake] {
        auto pipes = std::make_unique<kxtest::FakeUsbPipes>();
        fake = pipes.get();
        return std::unique_ptr<UsbPipes>(std::move(pipes));
    });
    zoq::test::Watched<int> lost{0};
    std::thread::id lostThread;
    transport.setSinks(nullptr, [&] {
        lostThread = std::this_thread::get_id();
        ++lost;
    });
    ASSERT_EQ(transport.OpenTransport("USB", 0), 0);
    const Bytes twenty(20, 0x11);
    EXPECT_EQ(transport.WriteTransport(twenty.data(), twenty.size()), 0);
    {
        std::lock_guard lock(fake->mutex);
        EXPECT_EQ(fake->writes, (std::vector<std::size_t>{8, 8, 4}));
    }
    fake->unplug();
    lost.waitFor(1, std::chrono::seconds(10));
    // A window for a second report that must not come: real time, there is
    // no event for a report that never happens.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lost, 1);
    EXPECT_NE(lostThread, std::this_thread::get_id());
    EXPECT_FALSE(transport.isOpen());
    transport.CloseTransport();
    EXPECT_EQ(lost, 1);
}
