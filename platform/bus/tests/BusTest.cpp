/*
 * Runs the bus helpers against a real session bus and temporary folders. Several named connections
 * in one process stand in for separate programs: one side publishes an object, owns a name or
 * broadcasts, and the other calls or listens. Environment variables set for a limited scope choose
 * the data root, and with it the names and paths the helpers derive. Broadcast tests subscribe
 * before they emit, then run the event loop until the slot has counted a hit or the time is up.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/bus/Activation.h"
#include "platform/bus/BusErrors.h"
#include "platform/bus/BusScope.h"
#include "platform/bus/BusService.h"
#include "platform/testing/CoreApplication.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"

using namespace zoq::platform;

namespace {

class Failing : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Test")
public slots:
    // The error reply takes the place of the return value: once it is sent, Qt ignores the 0,
    // which is there only to satisfy the signature.
    int Fail(int code) {
        sendErrorReply(bus::hresultErrorName(code), "failed");
        return 0;
    }
};

class Counter : public QObject {
    Q_OBJECT
public slots:
    void hit() { ++hits; }

public:
    // A plain int is enough, because the slot runs on the thread that made the object, the same
    // one that processes events and reads the count.
    int hits = 0;
};

TEST(BusTest, FailureCodesCrossTheBus) {
    zoq::test::coreApplication();
    // A connection of its own name gets its own unique bus address, so the client's calls really
    // cross the bus to baseService().
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server");
    ASSERT_TRUE(server.isConnected()) << "tests run under dbus-run-session";
    // The server answers on its own thread, as a real one does, so that the
    // blocking calls below can be served.
    // Registered before the move, so that the helper the bus gives it is
    // made on its thread and moves along with it.
    QThread thread;
    Failing failing;
    ASSERT_TRUE(bus::registerObject(server, "/test", &failing));
    failing.moveToThread(&thread);
    thread.start();
    QDBusConnection client = QDBusConnection::sessionBus();
    for (com::HRESULT hr :
         {com::E_INVALIDARG, com::E_FAIL, static_cast<com::HRESULT>(0x80070002)}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(server.baseService(), "/test", "com.zoq.Test", "Fail");
        call << hr;
        const QDBusMessage reply = client.call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        // The message text is "failed" for each code, so the number can only come back through the
        // error name.
        EXPECT_EQ(bus::hresultFromError(QDBusError(reply)), hr);
    }
    // A missing service or method.
    const QDBusMessage gone =
        client.call(QDBusMessage::createMethodCall("com.zoq.Nobody", "/x", "com.zoq.Test", "Fail"));
    // A name without an owner maps to a disconnected peer, while a live object lacking the method,
    // as below, maps to an invalid argument.
    EXPECT_EQ(bus::hresultFromError(QDBusError(gone)), com::RPC_E_DISCONNECTED);
    const QDBusMessage unknown = client.call(
        QDBusMessage::createMethodCall(server.baseService(), "/test", "com.zoq.Test", "Nope"));
    EXPECT_EQ(bus::hresultFromError(QDBusError(unknown)), com::E_INVALIDARG);
    // The object leaves the bus first and the thread is joined next, so no call can be running in
    // it when it is destroyed.
    server.unregisterObject("/test");
    thread.quit();
    thread.wait();
}

TEST(BusTest, NamesAreOwnedOnceAndBroadcastsArrive) {
    zoq::test::coreApplication();
    QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second");
    EXPECT_TRUE(bus::ownName(first, "com.zoq.BusTest"));
    // The bus sees two separate clients here although both live in this process, so the second
    // request is refused.
    EXPECT_FALSE(bus::ownName(second, "com.zoq.BusTest"));

    Counter counter;
    QDBusConnection listener = QDBusConnection::sessionBus();
    // Subscribing comes before emitting because the bus does not keep signals for late listeners.
    ASSERT_TRUE(bus::connectMervane(listener, &counter, SLOT(hit())));
    ASSERT_TRUE(bus::emitMervane(first));
    zoq::test::processEventsUntil([&counter] { return counter.hits != 0; },
                                  std::chrono::seconds(3));
    EXPECT_EQ(counter.hits, 1);
    // Qt keeps a named connection open after its local handle goes, so the name has to be given
    // back explicitly.
    first.unregisterService("com.zoq.BusTest");
}

TEST(BusTest, ActivationFileIsWrittenAndRemoved) {
    zoq::test::TempDir dir;
    zoq::test::ScopedEnv env("XDG_DATA_HOME", dir.path().string());
    const auto path = bus::activationFilePath("com.zoq.Sample");
    EXPECT_EQ(path, dir.path() / "dbus-1/services/com.zoq.Sample.service");
    ASSERT_TRUE(bus::writeActivationFile("com.zoq.Sample", {"/opt/zoq/bin/sample", "it's"}));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // A quote inside an argument closes the quoted text, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'.
    EXPECT_EQ(text.str(),
              "[D-BUS Service]\nName=com.zoq.Sample\nExec='/opt/zoq/bin/sample' 'it'\\''s'\n");
    // A line break in an argument would start a second Exec line in the file, so the write is
    // refused.
    EXPECT_FALSE(bus::writeActivationFile("com.zoq.Sample", {"x\nExec=/bin/evil"}));
    EXPECT_TRUE(bus::removeActivationFile("com.zoq.Sample"));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removing a file that is already gone counts as success.
    EXPECT_TRUE(bus::removeActivationFile("com.zoq.Sample"));
}

}  // namespace

#include "BusTest.moc"

namespace {

TEST(BusScopeTest, EachDataRootHasNamesOfItsOwn) {
    const zoq::test::TempDir dir;
    const zoq::test::ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "data").string());
    std::filesystem::create_directories(dir.path() / "data" / "zoq");
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    std::filesystem::create_directory_symlink(dir.path() / "a", dir.path() / "also-a");
    const auto tagOf = [](const std::filesystem::path& root) {
        // The variable stays set until the tag has been computed for the return value, then gets
        // its former value back.
        const zoq::test::ScopedEnv home("ZOQ_HOME", root.string());
        return bus::dataRootTag();
    };
    // The user's own data root keeps the names it always had.
    EXPECT_EQ(tagOf(dir.path() / "data" / "zoq"), "");
    EXPECT_EQ(tagOf(dir.path() / "data" / "zoq" / ""), "");
    {
        const zoq::test::ScopedEnv home("ZOQ_HOME", "");
        EXPECT_EQ(bus::scopedBusName("com.zoq.Quenby"), "com.zoq.Quenby");
    }
    const std::string a = tagOf(dir.path() / "a");
    // The tag is the letter r and 16 hex digits. The letter matters because an element of a
    // well-known bus name may not begin with a digit.
    ASSERT_EQ(a.size(), 17u);
    EXPECT_EQ(a[0], 'r');
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 1), std::string::npos);
    EXPECT_NE(a, tagOf(dir.path() / "b"));
    EXPECT_EQ(a, tagOf(dir.path() / "also-a"));  // the same folder by another path
    EXPECT_EQ(a, tagOf(dir.path() / "b" / ".." / "a"));

    const zoq::test::ScopedEnv home("ZOQ_HOME", (dir.path() / "a").string());
    const QString tag = QString::fromStdString(a);
    EXPECT_EQ(bus::scopedBusName("com.zoq.Quenby"), "com.zoq.Quenby." + tag);
    EXPECT_EQ(bus::scopedObjectPath("/com/zoq/Broadcast"), "/com/zoq/Broadcast/" + tag);
}

// Programs of another data root neither hear this root's broadcasts nor
// reach its names.
TEST(BusScopeTest, BroadcastsStayInTheirDataRoot) {
    zoq::test::coreApplication();
    const zoq::test::TempDir dir;
    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "scope-a");
    QDBusConnection listener =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "scope-b");
    ASSERT_TRUE(sender.isConnected()) << "tests run under dbus-run-session";
    Counter heard;
    {
        const zoq::test::ScopedEnv home("ZOQ_HOME", (dir.path() / "b").string());
        // The data root counts at the moment of subscribing: the listener stays with b after the
        // variable is restored.
        ASSERT_TRUE(bus::connectMervane(listener, &heard, SLOT(hit())));
    }
    {
        const zoq::test::ScopedEnv home("ZOQ_HOME", (dir.path() / "a").string());
        // The foreign broadcast goes out first on the same connection, so if it leaked it would
        // arrive ahead of the one from b.
        ASSERT_TRUE(bus::emitMervane(sender));
    }
    {
        const zoq::test::ScopedEnv home("ZOQ_HOME", (dir.path() / "b").string());
        ASSERT_TRUE(bus::emitMervane(sender));
    }
    zoq::test::processEventsUntil([&heard] { return heard.hits >= 1; }, std::chrono::seconds(5));
    zoq::test::processEventsFor(std::chrono::milliseconds(200));  // for a second that must not come
    // Zero would mean that b's own broadcast was lost, two that a's came through as well.
    EXPECT_EQ(heard.hits, 1);
    QDBusConnection::disconnectFromBus("scope-a");
    QDBusConnection::disconnectFromBus("scope-b");
}

}  // namespace
