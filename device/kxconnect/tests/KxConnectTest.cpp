#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "device/kxconnect/KxSession.h"
#include "device/kxconnect/PortSettings.h"
#include "device/kxconnect/SessionBlock.h"
#include "device/kxconnect/tests/KxFixture.h"
#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/TabletDriver.h"
#include "device/testsupport/FakeUsbPipes.h"
#include "device/testsupport/InProcessTabletDriver.h"
#include "platform/ipc/SharedWord.h"
#include "platform/registry/Registry.h"
#include "platform/testing/PollWait.h"
#include "platform/testing/Slowdown.h"
#include "platform/testing/Watched.h"

using namespace std::chrono_literals;
namespace reg = zoq::platform::registry;
namespace ipc = zoq::platform::ipc;

namespace {

const Bytes kControlOpen{0x0A, 0x00, 0x01, 0x00, 0x00};

std::int64_t msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 t)
               .count() /
           1000;
}

}  // namespace

TEST_F(KxHostFixture, FirstOpenAndLastCloseBroadcastAndSendTheControlPacket) {
    KxConnection c = open(2);
    EXPECT_EQ(takeNotes(), (Notes{{4097, 2}, {4100, 2}}));
    EXPECT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    KxConnection d = open(3);
    EXPECT_EQ(takeNotes(), (Notes{{4100, 3}}));
    EXPECT_EQ(KxConnectionClose(d.stream), 0);
    EXPECT_EQ(takeNotes(), (Notes{{4101, 3}}));
    EXPECT_EQ(KxConnectionClose(c.stream), 0);
    EXPECT_EQ(takeNotes(), (Notes{{4098, 2}, {4101, 2}}));
    EXPECT_EQ(KxConnectionClose(c.stream), 1);  // no longer open
}

TEST_F(KxHostFixture, StreamErrors) {
    KxConnection bad;
    bad.streamId = 6;
    EXPECT_EQ(KxConnectionOpen(&bad), 6);
    const Bytes payload{1, 2, 3};
    const KxFrame frame{payload.data(), 3, 0};
    EXPECT_EQ(KxSendFrame(nullptr, &frame), 1);

    KxConnection c = open(4);
    KxConnection again;
    again.streamId = 4;
    EXPECT_EQ(KxConnectionOpen(&again), 5);
    KxReceivedFrame got{};
    EXPECT_EQ(KxGetFrame(c.stream, &got, 0), 7);
    EXPECT_EQ(KxReleaseFrame(c.stream), 1);
    const Bytes tooLong(4109, 0);
    const KxFrame big{tooLong.data(), 4109, 0};
    EXPECT_EQ(KxSendFrame(c.stream, &big), 1);
    EXPECT_EQ(KxGetFrame(c.stream + 1, &got, 0), 1);  // stream 5 is not open
    KxConnectionClose(c.stream);
}

// A program's device command while another program's exchanges run (such as
// the transfer program's clock and messages at its start) waits its turn.
TEST_F(KxHostFixture, TheCommandStreamIsWaitedForUntilItsHolderClosesIt) {
    kxconnect::Session& s = kxconnect::session();
    KxConnection holder = open(3);
    auto closer = std::async(std::launch::async, [&] {
        // Real time: the open's wait for its turn runs on the link's own clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        KxConnectionClose(holder.stream);
    });
    const auto started = std::chrono::steady_clock::now();
    KxConnection mine;
    mine.streamId = 3;
    EXPECT_EQ(KxConnectionOpen(&mine), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    closer.wait();

    // A holder that keeps it past the turn's limit: the open says so.
    s.turnWaitMs = 100;
    KxConnection late;
    late.streamId = 3;
    EXPECT_EQ(KxConnectionOpen(&late), 5);
    s.turnWaitMs = kxconnect::kCommandTurnWaitMs;
    KxConnectionClose(mine.stream);
}

TEST_F(KxHostFixture, FramesReachTheirStreamInPlaceOneAtATime) {
    KxConnection c = open(3);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    peerSends(3, Bytes{0x11, 0x22});
    KxReceivedFrame first{};
    ASSERT_EQ(KxGetFrame(c.stream, &first, zoq::test::scaledMs(2000)), 0);
    EXPECT_EQ(Bytes(first.data, first.data + first.length), (Bytes{0x11, 0x22}));
    EXPECT_EQ(first.data, SerialBufferIdToAddr(first.bufferId) + 4);
    KxReceivedFrame same{};
    EXPECT_EQ(KxGetFrame(c.stream, &same, 0), 0);
    EXPECT_EQ(same.data, first.data);

    // The slot is empty again, so this one waits there; the next one is dropped.
    peerSends(3, Bytes{0x33});
    peerSends(3, Bytes{0x44});
    peerSends(6, Bytes{0x55});  // no such stream
    // Real time: a dropped frame leaves nothing to wait for, so the host is
    // given this long to take all three.
    std::this_thread::sleep_for(zoq::test::scaled(100ms));
    EXPECT_EQ(KxReleaseFrame(c.stream), 0);
    KxReceivedFrame second{};
    ASSERT_EQ(KxGetFrame(c.stream, &second, zoq::test::scaledMs(1000)), 0);
    EXPECT_EQ(Bytes(second.data, second.data + second.length), Bytes{0x33});
    EXPECT_EQ(KxReleaseFrame(c.stream), 0);
    KxReceivedFrame none{};
    EXPECT_EQ(KxGetFrame(c.stream, &none, 50), 7);
    EXPECT_EQ(kxserial::linkBuffers().freeCount(), 7u);  // all back but the one being filled

    // A declared payload length beyond the frame is not handed out.
    peer_.send(kxtest::encodeFrame(Bytes{0x0A, 0x10, 0x00, 0x03, 0x01}));
    EXPECT_EQ(KxGetFrame(c.stream, &none, 100), 7);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, RawPacketsGoToStreamTwo) {
    KxConnection c = open(2);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    const Bytes header{0x02, 0x00, 0x00, 0x01, 0x00, 0x01};
    peer_.send(header);
    KxReceivedFrame got{};
    ASSERT_EQ(KxGetFrame(c.stream, &got, zoq::test::scaledMs(2000)), 0);
    EXPECT_EQ(got.raw, 1u);
    EXPECT_EQ(got.data, SerialBufferIdToAddr(got.bufferId));
    EXPECT_EQ(Bytes(got.data, got.data + got.length), header);
    KxReleaseFrame(c.stream);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, ChannelRequests) {
    KxConnection two = open(2);
    KxConnection five = open(5);
    EXPECT_EQ(KxGetChannel(two.stream), 0);
    EXPECT_EQ(KxGetChannel(five.stream), 9);
    EXPECT_EQ(KxReleaseChannel(five.stream), 1);
    std::uint32_t owner = 99;
    EXPECT_EQ(KxGetChannelOwner(&owner), 0);
    EXPECT_EQ(owner, 2u);
    KxConnectionClose(two.stream);
    EXPECT_EQ(KxGetChannelOwner(&owner), 0);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(KxGetChannel(five.stream), 0);
    KxConnectionClose(five.stream);
}

TEST_F(KxHostFixture, ARequestLeftByAGoneClientKeepsItsArgumentsUntilAnswered) {
    kxconnect::Session& s = kxconnect::session();
    kxconnect::SessionBlock& b = s.block();
    kxconnect::SessionSync& sync = s.sync();
    // A suspend waits for the stream-1 callback, which keeps the host busy.
    s.callbackRunning = true;
    // What a client posts before it dies (or stops waiting for the answer).
    const std::uint32_t suspend = 4;
    b.request = 17;
    std::memcpy(b.arg1, &suspend, 4);
    ipc::sharedWord(sync.requestSequence).fetch_add(1);
    s.event(sync.messageEvent).set();
    // A head start for the host to take the request; it answers nothing while
    // the callback runs, so nothing shows that it did.
    std::this_thread::sleep_for(50ms);

    std::uint32_t owner = 99;
    int rc = -1;
    std::thread next([&] { rc = KxGetChannelOwner(&owner); });
    // Real time: what is checked is that the next request leaves the posted
    // one alone for a while, which no event can show.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ipc::sharedWord(b.request).load(), 17u);
    std::uint32_t arg = 0;
    std::memcpy(&arg, b.arg1, 4);
    EXPECT_EQ(arg, suspend);
    s.callbackRunning = false;
    next.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(KxConnectionPowerBroadcast(7, 0), 1);
    EXPECT_EQ(ipc::sharedWord(b.suspended).load(), 0u);

    // Posted but never signalled: the next request sees it answered first.
    const std::uint32_t resume = 7;
    b.request = 17;
    std::memcpy(b.arg1, &resume, 4);
    ipc::sharedWord(b.suspended).store(1);
    ipc::sharedWord(sync.requestSequence).fetch_add(1);
    EXPECT_EQ(KxGetChannelOwner(&owner), 0);
    EXPECT_EQ(ipc::sharedWord(b.suspended).load(), 0u);
}

TEST_F(KxHostFixture, AnOpenLeftByAGoneClientIsCountedOnce) {
    kxconnect::Session& s = kxconnect::session();
    kxconnect::SessionBlock& b = s.block();
    // A client posted an open of stream 4 and died before it signalled the host.
    b.request = 1;
    std::memset(b.arg1, 0, 4);
    b.arg1[0] = 4;
    ipc::sharedWord(s.sync().requestSequence).fetch_add(1);

    KxConnection c = open(4);
    EXPECT_EQ(ipc::sharedWord(b.openStreams).load(), 1u);
    EXPECT_EQ(KxConnectionClose(c.stream), 0);
    EXPECT_EQ(ipc::sharedWord(b.linkOpen).load(), 0u);  // the last close closed the link
}

TEST_F(KxHostFixture, DataTransferStatus) {
    KxConnection c = open(2);
    const KxDataXfrStatus failed{3, 100, 200, 5000, 4000};
    EXPECT_EQ(KxSetDataXfrStatus(c.stream, &failed), 0);
    const KxDataXfrStatus bad{4, 1, 1, 1, 1};
    EXPECT_EQ(KxSetDataXfrStatus(c.stream, &bad), 1);
    KxDataXfrStatus read{};
    EXPECT_EQ(KxGetDataXfrStatus(&read), 0);
    EXPECT_EQ(std::memcmp(&read, &failed, sizeof read), 0);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, SendSpacing) {
    KxConnection c = open(3);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    const Bytes payload{0x42};
    const KxFrame frame{payload.data(), 1, 0};

    // No answer: the second frame keeps 8 ms from the first. The clock starts
    // before the first send, which may return well after the frame went out.
    const auto first = std::chrono::steady_clock::now();
    ASSERT_EQ(KxSendFrame(c.stream, &frame), 0);
    // Real time: the link spaces its frames by its own clock.
    std::this_thread::sleep_for(3ms);
    ASSERT_EQ(KxSendFrame(c.stream, &frame), 0);
    EXPECT_GE(msSince(first), 7);

    // An answer in between releases the next send at once (the quickest of a
    // few tries, so a busy machine does not decide the outcome).
    std::int64_t quickest = 1000;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_EQ(KxSendFrame(c.stream, &frame), 0);
        peerSends(3, Bytes{0x01});
        KxReceivedFrame answer{};
        ASSERT_EQ(KxGetFrame(c.stream, &answer, zoq::test::scaledMs(1000)), 0);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(KxSendFrame(c.stream, &frame), 0);
        quickest = std::min(quickest, msSince(start));
        KxReleaseFrame(c.stream);
        // Real time: past the link's own spacing, so the next try's first
        // send goes at once.
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LT(quickest, 4);

    // Raw sends skip the spacing and the framing.
    const Bytes rawBytes{0x06};
    const KxFrame raw{rawBytes.data(), 1, 1};
    ASSERT_EQ(KxSendFrame(c.stream, &raw), 0);
    peer_.readFor(200);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, SuspendDropsFramesAndTellsTheNotepad) {
    KxConnection c = open(3);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    EXPECT_EQ(KxConnectionPowerBroadcast(4, 0), 1);
    EXPECT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), (Bytes{0x0A, 0x00, 0x01, 0x00, 0x01}));
    peerSends(3, Bytes{0x01});
    KxReceivedFrame got{};
    EXPECT_EQ(KxGetFrame(c.stream, &got, 200), 7);
    EXPECT_EQ(KxConnectionPowerBroadcast(7, 0), 1);
    EXPECT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), (Bytes{0x0A, 0x00, 0x01, 0x00, 0x02}));
    peerSends(3, Bytes{0x02});
    ASSERT_EQ(KxGetFrame(c.stream, &got, zoq::test::scaledMs(2000)), 0);
    EXPECT_EQ(got.data[0], 0x02);
    KxReleaseFrame(c.stream);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, PortSettingsAndDetection) {
    // Set-config writes the key even with no stream open.
    KxConnectionConfig config{"COM1", 9600};
    EXPECT_EQ(KxConnectionSetConfig(&config), 0);
    const auto key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\ZOQ Quenby\\Port Settings");
    EXPECT_EQ(key.queryString("Port").value_or(""), "COM1");
    EXPECT_EQ(key.queryString("Serial Baud").value_or(""), "9600");
    KxConnectionConfig read{};
    EXPECT_EQ(KxConnectionGetConfig(&read), 0);
    EXPECT_STREQ(read.portName, "COM1");
    EXPECT_EQ(read.baud, 9600u);

    // A device with the hardware id wins.
    zoq::test::TempDir sys;
    std::filesystem::create_directories(sys / "class/tty/ttyS0/device");
    std::filesystem::create_directories(sys / "class/tty/ttyS2/device");
    std::ofstream(sys / "class/tty/ttyS0/device/id") << "PNP0501\n";
    std::ofstream(sys / "class/tty/ttyS2/device/id") << "PNP0501\nZOQ0061\n";
    kxserial::setComDevicePath("COM3", "/dev/ttyS2");
    kxconnect::setSysfsRoot(sys.path());
    EXPECT_EQ(KxConnectionGetConfig(&read), 0);
    EXPECT_EQ(std::string(read.portName, 8), std::string("Tamse\0\0\0", 8));
    EXPECT_EQ(read.baud, 57600u);
    std::uint32_t list[12];
    std::memset(list, 0xFF, sizeof list);
    EXPECT_EQ(KxEnumeratePorts(list), 0);
    EXPECT_EQ(list[0], 1u);
    for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(list[i], 0u) << i;
    }
    KxConnectionConfig other{"COM2", 19200};
    EXPECT_EQ(KxConnectionSetConfig(&other), 0);
    EXPECT_EQ(key.queryString("Port").value_or(""), "COM1");  // unchanged
    kxconnect::setSysfsRoot("/sys");
}

TEST_F(KxHostFixture, EmptySettingsOpenCom1At115200) {
    KxConnection c = open(2);  // COM1 is the pty
    termios tio{};
    ASSERT_EQ(tcgetattr(SerialGetComHandle(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    KxConnectionConfig read{};
    EXPECT_EQ(KxConnectionGetConfig(&read), 0);
    EXPECT_EQ(read.baud, 0u);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, LostUsbLinkAndReattach) {
    std::vector<kxtest::FakeUsbPipes*> pipes;
    std::mutex pipesMutex;
    kxserial::linkTransport().setUsbFactory([&] {
        auto fake = std::make_unique<kxtest::FakeUsbPipes>();
        std::lock_guard lock(pipesMutex);
        pipes.push_back(fake.get());
        return std::unique_ptr<kxserial::UsbPipes>(std::move(fake));
    });
    KxConnectionConfig usb{"USB", 0};
    ASSERT_EQ(KxConnectionSetConfig(&usb), 0);
    KxConnection c = open(3);
    EXPECT_EQ(takeNotes(), (Notes{{4097, 3}, {4100, 3}}));
    {
        std::lock_guard lock(pipesMutex);
        ASSERT_EQ(pipes.size(), 1u);
        pipes[0]->unplug();
    }
    EXPECT_EQ(takeNotesOnceSent(), (Notes{{4102, 0}}));
    const Bytes payload{1};
    const KxFrame frame{payload.data(), 1, 0};
    EXPECT_EQ(KxSendFrame(c.stream, &frame), 1);  // the link is closed

    EXPECT_EQ(KxDeviceAttached(), 0);
    EXPECT_EQ(takeNotes(), (Notes{{4103, 0}, {4099, 0}}));
    EXPECT_EQ(KxSendFrame(c.stream, &frame), 0);
    KxConnectionClose(c.stream);
    kxserial::linkTransport().setUsbFactory(kxserial::openLibusbPipes);
}

TEST_F(KxHostFixture, RemovalClosesTheLinkAndArrivalReopensIt) {
    KxConnection c = open(2);
    takeNotes();
    const std::uint32_t node = kxconnect::FindPortDeviceNode("COM1");
    ASSERT_NE(node, 0u);
    const KxDeviceChange other{6, 0x8001, node + 1};
    KxConnectionDeviceChange(&other);
    EXPECT_TRUE(takeNotes().empty());
    const KxDeviceChange removal{6, 0x8001, node};
    EXPECT_EQ(KxConnectionDeviceChange(&removal), 1);
    EXPECT_EQ(takeNotes(), (Notes{{4102, 0}}));
    EXPECT_EQ(SerialGetComHandle(), -1);
    const KxDeviceChange arrival{3, 0x8000, node};
    KxConnectionDeviceChange(&arrival);
    EXPECT_EQ(takeNotes(), (Notes{{4103, 0}, {4099, 0}}));
    EXPECT_GE(SerialGetComHandle(), 0);
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, StreamOneCallsBackInTheHost) {
    // Filled on the receiver thread.
    static zoq::test::Watched<std::vector<Bytes>> seenFrames;
    seenFrames.update([](std::vector<Bytes>& frames) { frames.clear(); });
    KxConnection c;
    c.streamId = 1;
    c.callback = [](const KxReceivedFrame* f) {
        seenFrames.update(
            [f](std::vector<Bytes>& frames) { frames.emplace_back(f->data, f->data + f->length); });
    };
    ASSERT_EQ(KxConnectionOpen(&c), 0);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    peerSends(1, Bytes{0x61, 0x62});
    seenFrames.waitUntil([](const std::vector<Bytes>& frames) { return !frames.empty(); },
                         std::chrono::seconds(10));
    const std::vector<Bytes> seen = seenFrames.get();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Bytes{0x61, 0x62}));
    // The buffer goes back once the callback has returned: no event says when.
    zoq::test::pollUntil([] { return kxserial::linkBuffers().freeCount() == 7; }, 2s);
    EXPECT_EQ(kxserial::linkBuffers().freeCount(), 7u);  // released after the call
    KxConnectionClose(c.stream);
}

TEST_F(KxHostFixture, TabletDriverModeRoutesTheLink) {
    auto owned = std::make_unique<kxtest::InProcessTabletDriver>();
    kxtest::InProcessTabletDriver* driver = owned.get();
    kxserial::setTabletDriver(std::move(owned));
    KxConnection c = open(3);
    ASSERT_EQ(driver->sent().size(), 1u);  // the control packet went to the driver
    EXPECT_EQ(driver->sent()[0].payload, Bytes{0x00});
    EXPECT_EQ(SerialGetComHandle(), -1);
    ASSERT_TRUE(driver->inject(Bytes{0x0A, 0x00, 0x02, 0x03, 0x71, 0x72}));
    KxReceivedFrame got{};
    ASSERT_EQ(KxGetFrame(c.stream, &got, zoq::test::scaledMs(2000)), 0);
    EXPECT_EQ(Bytes(got.data, got.data + got.length), (Bytes{0x71, 0x72}));
    EXPECT_EQ(got.data, SerialBufferIdToAddr(got.bufferId) + 4);
    EXPECT_EQ(KxReleaseFrame(c.stream), 0);
    EXPECT_EQ(SerialBufferIdToAddr(8), nullptr);
    // Released frames go back to the driver, so it never runs out of buffers.
    for (std::uint8_t n = 0; n < 9; ++n) {
        ASSERT_TRUE(driver->inject(Bytes{0x0A, 0x00, 0x01, 0x03, n})) << int{n};
        ASSERT_EQ(KxGetFrame(c.stream, &got, zoq::test::scaledMs(2000)), 0);
        EXPECT_EQ(got.data[0], n);
        EXPECT_EQ(KxReleaseFrame(c.stream), 0);
    }
    KxConnectionClose(c.stream);
    kxserial::setTabletDriver(nullptr);
}

TEST_F(KxHostFixture, AReopenedLinkLeavesHeldFramesAlone) {
    kxtest::PtyPair other;
    kxserial::setComDevicePath("COM2", other.slavePath());
    KxConnection three = open(3);
    KxConnection two = open(2);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    peerSends(3, Bytes{0x11, 0x22});
    KxReceivedFrame held{};
    ASSERT_EQ(KxGetFrame(three.stream, &held, zoq::test::scaledMs(2000)), 0);

    KxConnectionConfig moved{"COM2", 115200};
    ASSERT_EQ(KxConnectionSetConfig(&moved), 0);
    kxtest::BytePeer otherPeer(other.master());
    otherPeer.send(kxtest::streamFrame(2, Bytes{0x55, 0x66}));
    KxReceivedFrame got{};
    ASSERT_EQ(KxGetFrame(two.stream, &got, zoq::test::scaledMs(2000)), 0);
    EXPECT_NE(got.bufferId, held.bufferId);
    EXPECT_EQ(Bytes(held.data, held.data + held.length), (Bytes{0x11, 0x22}));

    // Releasing the old frame after the reopen frees it, and only it.
    EXPECT_EQ(KxReleaseFrame(three.stream), 0);
    otherPeer.send(kxtest::streamFrame(3, Bytes{0x77}));
    ASSERT_EQ(KxGetFrame(three.stream, &held, zoq::test::scaledMs(2000)), 0);
    EXPECT_EQ(Bytes(got.data, got.data + got.length), (Bytes{0x55, 0x66}));
    KxReleaseFrame(three.stream);
    KxReleaseFrame(two.stream);
    KxConnectionClose(two.stream);
    KxConnectionClose(three.stream);
}

TEST_F(KxHostFixture, SetConfigMovesAnOpenLink) {
    kxtest::PtyPair other;
    kxserial::setComDevicePath("COM2", other.slavePath());
    KxConnection c = open(3);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), kControlOpen);
    takeNotes();
    KxConnectionConfig moved{"COM2", 57600};
    EXPECT_EQ(KxConnectionSetConfig(&moved), 0);
    EXPECT_EQ(takeNotes(), (Notes{{4099, 0}}));
    termios tio{};
    ASSERT_EQ(tcgetattr(SerialGetComHandle(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
    kxtest::BytePeer otherPeer(other.master());
    otherPeer.send(kxtest::streamFrame(3, Bytes{0x09}));
    KxReceivedFrame got{};
    ASSERT_EQ(KxGetFrame(c.stream, &got, zoq::test::scaledMs(2000)), 0);
    EXPECT_EQ(got.data[0], 0x09);
    KxReleaseFrame(c.stream);
    KxConnectionConfig bad{"COM9", 115200};
    kxserial::setComDevicePath("COM9", "/nonexistent/tty");
    EXPECT_EQ(KxConnectionSetConfig(&bad), 2);  // the open error comes back
    KxConnectionClose(c.stream);
}
