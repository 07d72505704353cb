#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "device/kxconnect/KxSession.h"
#include "device/kxconnect/tests/KxFixture.h"
#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/LinkNames.h"
#include "device/testsupport/ChildProcess.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedWord.h"
#include "platform/paths/Paths.h"
#include "platform/testing/PollWait.h"
#include "platform/testing/ProcessWait.h"
#include "platform/testing/Slowdown.h"

using namespace std::chrono_literals;

namespace {

// A KxTestClient process with a pipe each way.
class Child : public kxtest::ChildProcess {
public:
    explicit Child(const std::vector<std::string>& args, const std::string& home = {})
        : ChildProcess(kxtest::testProgramDir() + "/KxTestClient", args, home) {}
};

// The link's objects of this data root still named in the system.
int linkObjectsLeft() {
    int left = 0;
    for (const auto object :
         {kxserial::kLinkDataName, kxserial::kBuffersName, kxserial::kSessionName}) {
        const auto name = zoq::platform::ipc::objectName(object);
        left += name && std::filesystem::exists("/dev/shm" + *name) ? 1 : 0;
    }
    return left;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

}  // namespace

using KxProcessTest = KxHostFixture;

TEST_F(KxProcessTest, AnotherProcessReceivesAFrameInPlace) {
    Child client({"receive", "2"});
    ASSERT_EQ(client.line(), "start 0");
    ASSERT_EQ(client.line(), "open 0");
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), (Bytes{0x0A, 0x00, 0x01, 0x00, 0x00}));
    peerSends(2, Bytes{0xDE, 0xAD, 0xBE, 0xEF});

    const std::string frameLine = client.line();
    SCOPED_TRACE(frameLine);
    const auto frame = words(frameLine);
    ASSERT_GE(frame.size(), 8u);
    EXPECT_EQ(frame[1], "0");
    const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(frame[2]));
    std::ostringstream hostAddress;
    hostAddress << static_cast<const void*>(SerialBufferIdToAddr(id) + 4);
    EXPECT_NE(frame[3], hostAddress.str());  // another process, another view
    EXPECT_EQ(std::vector<std::string>(frame.begin() + 5, frame.end()),
              (std::vector<std::string>{"de", "ad", "be", "ef"}));
    const std::uint8_t* here = SerialBufferIdToAddr(id) + 4;
    EXPECT_EQ(Bytes(here, here + 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

    const auto again = words(client.line());
    ASSERT_GE(again.size(), 4u);
    EXPECT_EQ(again[1], "0");
    EXPECT_EQ(again[3], frame[3]);
    EXPECT_EQ(client.line(), "release 0");
    EXPECT_EQ(client.line(), "release 1");
    EXPECT_EQ(client.line(), "empty 7");
    EXPECT_EQ(client.line(), "bad 6");

    // The stream belongs to the other process now.
    KxConnection mine;
    mine.streamId = 2;
    EXPECT_EQ(KxConnectionOpen(&mine), 5);
    const KxDataXfrStatus status{2, 10, 20, 300, 300};
    KxConnection five = open(5);
    ASSERT_EQ(KxSetDataXfrStatus(five.stream, &status), 0);
    Child reader({"status"});
    EXPECT_EQ(reader.line(), "start 0");
    EXPECT_EQ(reader.line(), "status 0 2 300 300");
    KxConnectionClose(five.stream);
}

TEST_F(KxProcessTest, AStreamOfADeadProcessCountsAsClosed) {
    {
        Child client({"open", "4"});
        ASSERT_EQ(client.line(), "start 0");
        ASSERT_EQ(client.line(), "open 0");
        client.killNow();
    }
    KxConnection c;
    c.streamId = 4;
    EXPECT_EQ(KxConnectionOpen(&c), 0);
    KxConnectionClose(c.stream);
}

TEST_F(KxProcessTest, AClientKilledHoldingTheSessionLockDoesNotWedgeTheNext) {
    Child holder({"holdlock"});
    ASSERT_EQ(holder.line(), "start 0");
    ASSERT_EQ(holder.line(), "locked");
    holder.killNow();
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t owner = 7;
    EXPECT_EQ(KxGetChannelOwner(&owner), 0);
    EXPECT_EQ(owner, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Start-up with the real host program: no fixture host here.
class KxStartTest : public ::testing::Test {
protected:
    zoq::test::TempHome home_;
};

TEST_F(KxStartTest, FirstProgramStartsTheHostAndAStaleWorldIsRebuilt) {
    kxtest::PtyPair pty;
    kxserial::setComDevicePath("COM1", pty.slavePath());
    KxStartOptions options;
    options.host = false;
    options.readyTimeoutMs = zoq::test::scaledMs(20000);
    ASSERT_EQ(KxStartup(options), 0);
    const std::uint32_t hostPid = KxHostProcessId();
    ASSERT_NE(hostPid, 0u);
    EXPECT_NE(hostPid, static_cast<std::uint32_t>(getpid()));
    KxConnection c;
    c.streamId = 2;
    ASSERT_EQ(KxConnectionOpen(&c), 0);

    // The host dies; its objects stay behind, stale.
    kill(static_cast<pid_t>(hostPid), SIGKILL);
    ASSERT_TRUE(zoq::test::waitForProcessEnd(static_cast<pid_t>(hostPid), 5s));
    EXPECT_FALSE(zoq::platform::ipc::FileLock::isHeld(kxserial::hostLockPath()));
    EXPECT_EQ(linkObjectsLeft(), 3);
    KxShutdown();
    // The last program to leave a killed host's link takes its objects along.
    EXPECT_EQ(linkObjectsLeft(), 0);

    // The next program finds no live host, starts a new one on fresh objects:
    // the stream the dead world had open is free again.
    ASSERT_EQ(KxStartup(options), 0);
    EXPECT_NE(KxHostProcessId(), hostPid);
    KxConnection again;
    again.streamId = 2;
    EXPECT_EQ(KxConnectionOpen(&again), 0);
    KxConnectionClose(again.stream);
    const std::uint32_t newHost = KxHostProcessId();
    KxShutdown();  // the last client: the host ends by itself
    EXPECT_TRUE(zoq::test::waitForProcessEnd(static_cast<pid_t>(newHost), 3s));
    EXPECT_EQ(linkObjectsLeft(), 0);
}

// A request in flight when the host dies fails as soon as the death is seen,
// well inside the (shortened) wait for a reply; the session then counts the
// host as gone and the next start builds a new world.
TEST_F(KxStartTest, ARequestToAHostThatDiedFailsWithoutWaitingOutItsTimeLimit) {
    kxtest::PtyPair pty;
    kxserial::setComDevicePath("COM1", pty.slavePath());
    KxStartOptions options;
    options.host = false;
    options.readyTimeoutMs = zoq::test::scaledMs(20000);
    ASSERT_EQ(KxStartup(options), 0);
    const std::uint32_t hostPid = KxHostProcessId();
    ASSERT_NE(hostPid, 0u);
    KxConnection c;
    c.streamId = 2;
    ASSERT_EQ(KxConnectionOpen(&c), 0);

    // Long enough that a host which is only slow would still answer in it;
    // a client that does not watch for the host's death runs it out and fails.
    kxconnect::Session& s = kxconnect::session();
    s.waitMs = zoq::test::scaledMs(20000);
    kill(static_cast<pid_t>(hostPid), SIGSTOP);  // takes the request, never answers
    auto pending = std::async(std::launch::async, [] {
        std::uint32_t owner = 0;
        return KxGetChannelOwner(&owner);
    });
    kill(static_cast<pid_t>(hostPid), SIGKILL);
    EXPECT_EQ(pending.get(), 1);
    EXPECT_EQ(KxHostProcessId(), 0u) << "the reply wait ran out instead of seeing the host die";
    EXPECT_EQ(KxConnectionClose(c.stream), 1);
    KxShutdown();
    s.waitMs = kxconnect::kSessionWaitMs;

    ASSERT_EQ(KxStartup(options), 0);
    EXPECT_NE(KxHostProcessId(), hostPid);
    KxConnection again;
    again.streamId = 2;
    EXPECT_EQ(KxConnectionOpen(&again), 0);
    KxConnectionClose(again.stream);
    KxShutdown();
}

TEST_F(KxStartTest, TheHostEndsWhenTheLastLiveClientLeavesEvenAfterOneWasKilled) {
    kxtest::PtyPair pty;
    kxserial::setComDevicePath("COM1", pty.slavePath());
    KxStartOptions options;
    options.host = false;
    options.readyTimeoutMs = zoq::test::scaledMs(20000);
    ASSERT_EQ(KxStartup(options), 0);
    const std::uint32_t hostPid = KxHostProcessId();
    ASSERT_NE(hostPid, 0u);
    {
        Child crashing({"open", "2"});
        ASSERT_EQ(crashing.line(), "start 0");
        ASSERT_EQ(crashing.line(), "open 0");
        crashing.killNow();
    }
    KxShutdown();
    EXPECT_TRUE(zoq::test::waitForProcessEnd(static_cast<pid_t>(hostPid), 5s));
    EXPECT_EQ(linkObjectsLeft(), 0);
}

TEST_F(KxStartTest, AHostThatNeverGetsReadyFailsTheStart) {
    KxStartOptions options;
    options.host = false;
    options.hostProgram = "/bin/true";
    options.readyTimeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KxStartup(options), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(KxHostProcessId(), 0u);
}

TEST(KxWorldsTest, TwoDataRootsTalkOverAPtyBridge) {
    zoq::test::TempDir rootA;
    zoq::test::TempDir rootB;
    kxtest::PtyPair ptyA;
    kxtest::PtyPair ptyB;
    kxtest::PtyBridge bridge(ptyA.master(), ptyB.master());

    Child a({"receive", "3", "--com1=" + ptyA.slavePath()}, rootA.path().string());
    ASSERT_EQ(a.line(), "start 0");
    ASSERT_EQ(a.line(), "open 0");
    Child b({"send", "3", "--com1=" + ptyB.slavePath()}, rootB.path().string());
    ASSERT_EQ(b.line(), "start 0");
    ASSERT_EQ(b.line(), "open 0");
    ASSERT_EQ(b.line(), "send 0");
    const auto frame = words(a.line());
    ASSERT_GE(frame.size(), 8u);
    EXPECT_EQ(frame[1], "0");
    EXPECT_EQ(frame[4], "3");
    EXPECT_EQ(std::vector<std::string>(frame.begin() + 5, frame.end()),
              (std::vector<std::string>{"51", "52", "53"}));
}

TEST_F(KxProcessTest, AClientKilledHoldingFramesAndAStreamGivesThemAllBack) {
    ASSERT_EQ(SerialLoadCount(), 1u);
    KxConnection keepsTheLinkOpen = open(3);
    ASSERT_EQ(peer_.readFrame(zoq::test::scaledMs(2000)), (Bytes{0x0A, 0x00, 0x01, 0x00, 0x00}));
    auto client = std::make_unique<Child>(std::vector<std::string>{"hold", "2"});
    ASSERT_EQ(client->line(), "start 0");
    ASSERT_EQ(client->line(), "open 0");
    EXPECT_EQ(SerialLoadCount(), 2u);
    peerSends(2, Bytes{0x01});
    ASSERT_EQ(client->line(), "frame 0");
    peerSends(2, Bytes{0x02});
    ASSERT_EQ(client->line(), "taken");
    // One buffer is always being filled; the client has two more.
    EXPECT_EQ(kxserial::linkBuffers().freeCount(), 5u);

    client->killNow();
    // The host takes back what the dead client held in shared memory, which
    // tells no one.
    zoq::test::pollUntil(
        [] { return kxserial::linkBuffers().freeCount() == 7 && SerialLoadCount() == 1; }, 5s);
    EXPECT_EQ(kxserial::linkBuffers().freeCount(), 7u);
    EXPECT_EQ(SerialLoadCount(), 1u);
    EXPECT_EQ(zoq::platform::ipc::sharedWord(kxconnect::session().block().loadCount).load(), 1u);
    KxConnection again;
    again.streamId = 2;
    EXPECT_EQ(KxConnectionOpen(&again), 0);
    KxConnectionClose(again.stream);
    KxConnectionClose(keepsTheLinkOpen.stream);
}

TEST_F(KxProcessTest, AStreamOpenedForARequestThatWasGivenUpHasItsRequesterAsOwner) {
    kxconnect::Session& s = kxconnect::session();
    const auto postOpen = [&s](std::uint32_t id, std::uint32_t pid, std::uint64_t start) {
        // What a client leaves when it stops waiting for its answer: the host
        // still opens the stream, for that client.
        const auto lock = s.sessionLock();
        ASSERT_TRUE(
            zoq::platform::ipc::SharedMutex::acquired(lock.lock(zoq::test::scaledMs(2000))));
        s.block().request = 1;
        std::memset(s.block().arg1, 0, 4);
        s.block().arg1[0] = static_cast<std::uint8_t>(id);
        s.sync().requesterPid = pid;
        s.sync().requesterStart = start;
        zoq::platform::ipc::sharedWord(s.sync().requestSequence).fetch_add(1);
        s.event(s.sync().messageEvent).set();
        lock.unlock();
        // The host marks the stream open in shared memory and tells no one.
        zoq::test::pollUntil(
            [&s, id] {
                return zoq::platform::ipc::sharedWord(s.block().streams[id].open).load() != 0;
            },
            2s);
    };
    Child other({"open", "5"});
    ASSERT_EQ(other.line(), "start 0");
    ASSERT_EQ(other.line(), "open 0");
    // Another process gave up on its open of stream 4, and dies.
    postOpen(4, s.block().streams[5].ownerPid, s.sync().ownerStart[5]);
    ASSERT_EQ(zoq::platform::ipc::sharedWord(s.block().streams[4].open).load(), 1u);
    KxConnection taken;
    taken.streamId = 4;
    EXPECT_EQ(KxConnectionOpen(&taken), 5);  // its requester lives
    other.killNow();
    // The host closes the dead owner's streams one after the other: wait for both.
    const auto isOpen = [&s](std::uint32_t id) {
        return zoq::platform::ipc::sharedWord(s.block().streams[id].open).load() != 0;
    };
    zoq::test::pollUntil([&] { return !isOpen(4) && !isOpen(5); }, 3s);
    EXPECT_EQ(zoq::platform::ipc::sharedWord(s.block().streams[4].open).load(), 0u);
    EXPECT_EQ(zoq::platform::ipc::sharedWord(s.block().streams[5].open).load(), 0u);

    // This process gave up on its own open: opening again takes the stream back.
    postOpen(4, s.selfPid, s.selfStart);
    KxConnection mine;
    mine.streamId = 4;
    EXPECT_EQ(KxConnectionOpen(&mine), 0);
    EXPECT_EQ(KxConnectionClose(mine.stream), 0);
}
