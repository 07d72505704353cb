/*
 * Checks shared memory, events, mutexes, file locks and process identity with real processes. Most
 * cases fork a child that plays the other side and answers through its exit status, a pipe or the
 * shared segment itself. Segments are made under a temporary home, whose data root goes into their
 * names, and the tests remove them by name when done. The cases that need a second user run only
 * as root and are skipped otherwise. Elapsed time is part of some results, so the waits and limits
 * are chosen far apart.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/ipc/Event.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedMutex.h"
#include "platform/ipc/SharedWord.h"
#include "platform/log/Log.h"
#include "platform/testing/ProcessWait.h"
#include "platform/testing/TempDir.h"

using namespace zoq::platform::ipc;
using namespace std::chrono_literals;

namespace {

// Runs `body` in a forked child and returns its exit status (bounded wait).
template <typename F>
int inChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves without unwinding, so it neither tears down fixtures it merely copied,
        // such as the temporary home, nor goes on to run the remaining tests a second time.
        _exit(body());
    }
    if (const std::optional<int> code = zoq::test::waitForChildExit(pid)) {
        return *code;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for an answer of the body.
    return -1;
}

}  // namespace

TEST(SharedMemoryTest, CreateOpenZeroFilledPrivate) {
    zoq::test::TempHome home;
    auto first = SharedMemory::open("Test Segment", 4096);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->created());
    const auto* bytes = static_cast<const unsigned char*>(first->data());
    EXPECT_EQ(std::count(bytes, bytes + 4096, 0), 4096);

    struct stat st {};
    // Linux shows shared memory objects as files under /dev/shm. The object name brings its own
    // leading slash, so plain joining gives the path.
    ASSERT_EQ(stat(("/dev/shm" + objectName("Test Segment").value()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A byte written through the first mapping must appear in the second: two addresses, one
    // object.
    static_cast<char*>(first->data())[10] = 'x';
    auto second = SharedMemory::open("Test Segment", 4096);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->created());
    EXPECT_EQ(static_cast<char*>(second->data())[10], 'x');
    EXPECT_NE(first->data(), second->data());

    // Larger than what exists: refused rather than mapped past the end.
    EXPECT_FALSE(SharedMemory::open("Test Segment", 8192, SharedMemory::Mode::OpenExisting));

    // Recreate replaces the segment although the name is taken, so the 'x' at offset 10 is gone
    // and reads as 0.
    auto fresh = SharedMemory::open("Test Segment", 4096, SharedMemory::Mode::Recreate);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->created());
    EXPECT_EQ(static_cast<char*>(fresh->data())[10], 0);
    SharedMemory::remove("Test Segment");
    EXPECT_FALSE(SharedMemory::open("Test Segment", 4096, SharedMemory::Mode::OpenExisting));
}

TEST(SharedMemoryTest, DataRootsAreSeparateNamespaces) {
    std::string a, b;
    {
        zoq::test::TempHome home;
        a = objectName("Same").value();
        EXPECT_EQ(objectName("Same"), a);  // the data root's key stays
    }
    {
        zoq::test::TempHome home;
        b = objectName("Same").value();
    }
    EXPECT_NE(a, b);
    // The search starts at index 1, past the leading slash: a portable name for shm_open has no
    // other slash.
    EXPECT_EQ(a.find('/', 1), std::string::npos);
}

// Another local user who makes our objects first, open to all, must get
// nothing of ours: every open of them is refused and nothing is shared.
class OtherUserTest : public ::testing::Test {
protected:
    // The refusal test looks for this number in the log text, so both must change together.
    static constexpr uid_t kOther = 65534;

    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root, to make objects as a second user (setresuid)";
        }
    }

    // Runs `body` as the other user in a child; its exit status.
    template <typename F>
    static int asOtherUser(F body) {
        return inChild([&] {
            // The group goes first, since a process that has given up root may no longer change
            // its group. Setting all three ids leaves no way back. The status 90 tells a failed
            // switch from the 0 and 1 of the bodies.
            if (setresgid(kOther, kOther, kOther) != 0 || setresuid(kOther, kOther, kOther) != 0) {
                return 90;
            }
            return body();
        });
    }
};

TEST_F(OtherUserTest, SharedMemoryMadeByAnotherUserIsRefused) {
    zoq::test::TempHome home;
    // Worked out here, in the parent, and handed to the child, which could not derive it as the
    // other user.
    const std::string name = objectName("Taken").value();
    ASSERT_EQ(asOtherUser([&] {
                  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                  // The umask trims the mode given at creation (0666 under 022 becomes 0644), so
                  // fchmod sets it again in full.
                  return fd >= 0 && fchmod(fd, 0666) == 0 && ftruncate(fd, 4096) == 0 ? 0 : 1;
              }),
              0);
    // The other user cannot read our data root, so cannot learn the name.
    EXPECT_EQ(asOtherUser([&] { return objectName("Taken") ? 1 : 0; }), 0);

    zoq::platform::log::Capture log;
    // Root could open this object whatever its mode, so the refusal must come from the check of
    // owner and mode, which the log text confirms.
    EXPECT_FALSE(SharedMemory::open("Taken", 4096));
    EXPECT_FALSE(SharedMemory::open("Taken", 4096, SharedMemory::Mode::OpenExisting));
    EXPECT_NE(log.text().find("belongs to user 65534 with mode 0666"), std::string::npos)
        << log.text();
    // Frees the name, so that the next open makes a segment of our own.
    shm_unlink(name.c_str());

    // Ours but opened up to others afterwards: refused as well.
    auto ours = SharedMemory::open("Taken", 4096);
    ASSERT_TRUE(ours);
    ASSERT_EQ(chmod(("/dev/shm" + name).c_str(), 0666), 0);
    EXPECT_FALSE(SharedMemory::open("Taken", 4096, SharedMemory::Mode::OpenExisting));
    SharedMemory::remove("Taken");
}

TEST_F(OtherUserTest, LockFileOfAnotherUserOrALinkIsRefused) {
    zoq::test::TempDir dir;
    // Open to all with the sticky bit, like /tmp, so that the other user can make a file in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const auto theirs = dir / "theirs.lock";
    ASSERT_EQ(asOtherUser([&] {
                  const int fd = ::open(theirs.c_str(), O_RDWR | O_CREAT, 0666);
                  return fd >= 0 && fchmod(fd, 0666) == 0 ? 0 : 1;
              }),
              0);
    zoq::platform::log::Capture log;
    EXPECT_FALSE(FileLock::acquire(theirs));
    // A lock file of another user does not count as held either.
    EXPECT_FALSE(FileLock::isHeld(theirs));

    const auto planted = dir / "planted.lock";
    ASSERT_EQ(symlink((dir / "target").c_str(), planted.c_str()), 0);
    EXPECT_FALSE(FileLock::acquire(planted));
    // The link points to a file that does not exist. Had acquire followed it while creating the
    // lock file, the target would be there now.
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));

    // Folders made for a lock are private.
    const auto mine = dir / "a" / "b" / "mine.lock";
    EXPECT_TRUE(FileLock::acquire(mine));
    struct stat st {};
    ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(EventTest, TimeoutSetAcrossProcessAndStopFlag) {
    zoq::test::TempHome home;
    auto shm = SharedMemory::open("Event", 64);
    ASSERT_TRUE(shm);
    // The event lives in the zeroed segment, and the first wait shows that a zeroed event counts
    // as not set.
    Event event(static_cast<std::uint32_t*>(shm->data()));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.wait(30), Event::WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    const pid_t child = fork();
    if (child == 0) {
        // A head start, so that the set wakes a wait rather than precedes it.
        std::this_thread::sleep_for(20ms);
        event.set();
        _exit(0);
    }
    EXPECT_EQ(event.wait(5000), Event::WaitResult::Signaled);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(event.wait(0), Event::WaitResult::Signaled);  // manual reset stays set
    event.reset();
    EXPECT_FALSE(event.isSet());

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);  // the same head start for the stop
        // The flag is set before the wake, so that the woken wait finds it.
        stop = true;
        event.wake();
    });
    // The event was just reset, so the stop flag has to be what ends this wait.
    EXPECT_EQ(event.wait(-1, &stop), Event::WaitResult::Stopped);
    stopper.join();
    SharedMemory::remove("Event");
}

TEST(SharedMutexTest, TimedLockAndRecoveryFromDeadHolder) {
    zoq::test::TempHome home;
    auto shm = SharedMemory::open("Mutex", sizeof(pthread_mutex_t));
    ASSERT_TRUE(shm);
    auto* raw = static_cast<pthread_mutex_t*>(shm->data());
    // The mutex is set up once, before the fork, so that children inherit one that is ready for
    // use.
    ASSERT_TRUE(SharedMutex::initialize(raw));
    SharedMutex mutex(raw);

    // A child takes the lock and dies holding it.
    EXPECT_EQ(
        inChild([&] { return mutex.lock(1000) == SharedMutex::LockResult::Acquired ? 0 : 1; }), 0);
    // The child is already dead here, because inChild waits for it. Recovery within a second,
    // against a limit of 300000 ms, shows that the death is noticed and not waited out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mutex.lock(300000), SharedMutex::LockResult::Recovered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    // Held by a live process: the other side times out.
    EXPECT_EQ(inChild([&] { return mutex.lock(30) == SharedMutex::LockResult::TimedOut ? 0 : 1; }),
              0);
    // Releasing a recovered mutex must leave it usable: the next child gets it without waiting and
    // gives it back.
    mutex.unlock();
    EXPECT_EQ(inChild([&] {
                  if (!mutex.tryLock())
                      return 1;
                  mutex.unlock();
                  return 0;
              }),
              0);
    SharedMemory::remove("Mutex");
}

TEST(FileLockTest, HeldOnlyWhileHolderLives) {
    zoq::test::TempDir dir;
    const auto path = dir / "sub" / "host.lock";
    // Neither the folder nor the file exists yet, which reads as not held.
    EXPECT_FALSE(FileLock::isHeld(path));
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto lock = FileLock::acquire(path);
        char c = lock ? 'y' : 'n';
        (void)!write(pipeFd[1], &c, 1);
        std::this_thread::sleep_for(10s);  // held until killed; the bound spares an orphan
        _exit(0);
    }
    char c = 0;
    // Blocks until the child reports its attempt, so the checks below cannot run ahead of it.
    ASSERT_EQ(read(pipeFd[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_TRUE(FileLock::isHeld(path));
    EXPECT_FALSE(FileLock::acquire(path, 20));
    // SIGKILL runs no destructors, so the lock has to come free through the end of the process
    // alone.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(FileLock::isHeld(path));
    EXPECT_TRUE(FileLock::acquire(path, 1000));
    close(pipeFd[0]);
    close(pipeFd[1]);
}

TEST(ProcessIdentityTest, APidReusedByAnotherProcessIsNotTheSameProcess) {
    const auto self = static_cast<std::uint32_t>(getpid());
    const std::uint64_t started = zoq::platform::ipc::processStartTime(self);
    // 0 stands for a process that is gone, so a living one must have another value.
    ASSERT_NE(started, 0u);
    EXPECT_TRUE(zoq::platform::ipc::processAlive(self, started));
    // Another start time under the same pid is another process.
    EXPECT_FALSE(zoq::platform::ipc::processAlive(self, started + 1));

    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    const auto pid = static_cast<std::uint32_t>(child);
    const std::uint64_t childStart = zoq::platform::ipc::processStartTime(pid);
    EXPECT_TRUE(zoq::platform::ipc::processAlive(pid, childStart));
    kill(child, SIGKILL);
    // Once the child is reaped its /proc entry disappears. The start time then reads 0, which
    // processAlive refuses whatever value it is compared with.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(zoq::platform::ipc::processAlive(pid, childStart));
    EXPECT_EQ(zoq::platform::ipc::processStartTime(pid), 0u);
}
