#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <fstream>
#include <sstream>

#include "platform/bus/Activation.h"
#include "platform/bus/BusErrors.h"
#include "platform/bus/BusService.h"
#include "platform/testing/CoreApplication.h"
#include "platform/testing/TempDir.h"

using namespace zoq::platform;

namespace {

class Failing : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Test")
public slots:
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
    int hits = 0;
};

TEST(BusTest, FailureCodesCrossTheBus) {
    zoq::test::coreApplication();
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server");
    ASSERT_TRUE(server.isConnected()) << "tests run under dbus-run-session";
    // The server answers on its own thread, as a real one does, so that the
    // blocking calls below can be served.
    QThread thread;
    Failing failing;
    failing.moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(bus::registerObject(server, "/test", &failing));
    QDBusConnection client = QDBusConnection::sessionBus();
    for (com::HRESULT hr :
         {com::E_INVALIDARG, com::E_FAIL, static_cast<com::HRESULT>(0x80070002)}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(server.baseService(), "/test", "com.zoq.Test", "Fail");
        call << hr;
        const QDBusMessage reply = client.call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(bus::hresultFromError(QDBusError(reply)), hr);
    }
    // A missing service or method.
    const QDBusMessage gone =
        client.call(QDBusMessage::createMethodCall("com.zoq.Nobody", "/x", "com.zoq.Test", "Fail"));
    EXPECT_EQ(bus::hresultFromError(QDBusError(gone)), com::RPC_E_DISCONNECTED);
    const QDBusMessage unknown = client.call(
        QDBusMessage::createMethodCall(server.baseService(), "/test", "com.zoq.Test", "Nope"));
    EXPECT_EQ(bus::hresultFromError(QDBusError(unknown)), com::E_INVALIDARG);
    server.unregisterObject("/test");
    thread.quit();
    thread.wait();
}

TEST(BusTest, NamesAreOwnedOnceAndBroadcastsArrive) {
    zoq::test::coreApplication();
    QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second");
    EXPECT_TRUE(bus::ownName(first, "com.zoq.BusTest"));
    EXPECT_FALSE(bus::ownName(second, "com.zoq.BusTest"));

    Counter counter;
    QDBusConnection listener = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus::connectMervane(listener, &counter, SLOT(hit())));
    ASSERT_TRUE(bus::emitMervane(first));
    QElapsedTimer timer;
    timer.start();
    while (counter.hits == 0 && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(counter.hits, 1);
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
    EXPECT_EQ(text.str(),
              "[D-BUS Service]\nName=com.zoq.Sample\nExec='/opt/zoq/bin/sample' 'it'\\''s'\n");
    EXPECT_FALSE(bus::writeActivationFile("com.zoq.Sample", {"x\nExec=/bin/evil"}));
    EXPECT_TRUE(bus::removeActivationFile("com.zoq.Sample"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(bus::removeActivationFile("com.zoq.Sample"));
}

}  // namespace

#include "BusTest.moc"
