#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <future>

#include <gtest/gtest.h>

#include "platform/bus/SingleInstance.h"
#include "platform/testing/CoreApplication.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"

using zoq::platform::bus::InstanceName;
using zoq::platform::bus::SingleInstance;

namespace {

// Names unique to this test process, so parallel test programs on one bus
// never meet.
InstanceName nameFor(const QString& method) {
    const QString bus = QStringLiteral("com.zoq.SingleInstanceTest.p%1").arg(::getpid());
    return {"Test Instance Mutex", bus, QStringLiteral("/Instance"), method};
}

// Calls the running instance from another thread while this one serves it,
// as a second process would.
std::optional<bool> callServed(const InstanceName& name, const QStringList& arguments,
                               int waitMs = 0) {
    auto answer = std::async(std::launch::async, [&] {
        QDBusConnection client =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-instance");
        auto result = SingleInstance::call(name, arguments, client, waitMs);
        QDBusConnection::disconnectFromBus("second-instance");
        return result;
    });
    // The answer comes on another thread, which tells this one nothing: looked
    // at again every 10 ms while this thread serves the bus.
    zoq::test::processEventsUntil(
        [&answer] {
            return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(10));
    return answer.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        zoq::test::coreApplication();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "tests run under dbus-run-session";
    }
    zoq::test::TempHome home_;
};

TEST_F(SingleInstanceTest, TheLockIsHeldOnceAndFreedWhenItsHolderGoes) {
    const InstanceName name = nameFor("HandOver");
    auto first = SingleInstance::acquire(name);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "locks" / "Test Instance Mutex"));
    EXPECT_FALSE(SingleInstance::acquire(name));
    first.reset();
    EXPECT_TRUE(SingleInstance::acquire(name));
    // A name that would leave the locks folder is no lock at all.
    EXPECT_FALSE(SingleInstance::acquire({"../escape", name.busName, name.objectPath}));
}

TEST_F(SingleInstanceTest, ACrashedHolderFreesTheLock) {
    const InstanceName name = nameFor("HandOver");
    const auto path = zoq::platform::bus::instanceLockPath(name.lockName);
    ASSERT_TRUE(path);
    std::filesystem::create_directories(path->parent_path());
    const std::string file = path->string();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: the parent runs threads.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            _exit(1);
        }
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        for (;;) {
            pause();
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_FALSE(SingleInstance::acquire(name));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(SingleInstance::acquire(name));
}

TEST_F(SingleInstanceTest, TheRunningInstanceAnswersTheCall) {
    struct Case {
        QString method;
        QStringList sent;
        QStringList received;
        bool answer;
    };
    const Case cases[] = {
        {"HandOver", {"-open", "a b.nbk", ""}, {"-open", "a b.nbk", ""}, true},
        {"HandOver", {}, {}, false},
        {"Activate", {"ignored"}, {}, true},
        {"Activate", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        const InstanceName name = nameFor(c.method);
        auto first = SingleInstance::acquire(name);
        ASSERT_TRUE(first);
        QDBusConnection server =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
        std::optional<QStringList> received;
        ASSERT_TRUE(first->publish(server, [&](const QStringList& arguments) {
            received = arguments;
            return c.answer;
        }));
        EXPECT_EQ(callServed(name, c.sent), c.answer);
        EXPECT_EQ(received, c.received);
        first.reset();
        EXPECT_EQ(callServed(name, c.sent), std::nullopt) << "the name goes with the instance";
        QDBusConnection::disconnectFromBus("first");
    }
}

TEST_F(SingleInstanceTest, NobodyAnswersWithoutAnOwnerOrForAnotherUser) {
    const InstanceName name = nameFor("HandOver");
    // Nobody runs at all.
    EXPECT_EQ(SingleInstance::call(name, {"x"}, QDBusConnection::sessionBus(), 5000), std::nullopt);
    // The lock is held but its holder has not published: the wait runs out.
    auto first = SingleInstance::acquire(name);
    ASSERT_TRUE(first);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SingleInstance::call(name, {"x"}, QDBusConnection::sessionBus(), 100), std::nullopt);
    EXPECT_GE(timer.elapsed(), 100);
    // Published for another user: the call is refused and the handler not run.
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
    bool ran = false;
    ASSERT_TRUE(first->publish(
        server,
        [&](const QStringList&) {
            ran = true;
            return true;
        },
        ::getuid() + 1));
    EXPECT_EQ(callServed(name, {"x"}), std::nullopt);
    EXPECT_FALSE(ran);
    first.reset();
    QDBusConnection::disconnectFromBus("first");
}

}  // namespace
