/*
 * Starts the program as child processes, often beside an application object living in the test
 * process, and checks which of them becomes the running instance. They meet through three shared
 * things: a session bus name, a launch lock and an instance lock. A typical test calls startHere,
 * launches a Program, pumps events through finish so that the instance in this process can answer,
 * counts the documents and ends with stop. The last three tests have no instance of their own and
 * watch the bus name and the locks instead.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QThread>

#include "platform/bus/BusScope.h"
#include "platform/bus/SingleInstance.h"
#include "platform/ipc/FileLock.h"
#include "platform/testing/BusNameWait.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/UiScript.h"
#include "viewers/clipslate/CClipslateApp.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

namespace bus = zoq::platform::bus;
namespace ui = zoq::platform::ui;
namespace ipc = zoq::platform::ipc;
using namespace clipslate::test;

// The program started beside the test, answering its message boxes itself.
class Program {
public:
    // The child gets this process's environment as it stands at this moment, so variables changed
    // earlier in a test reach it too. An empty folder leaves the child in the test's own working
    // directory.
    explicit Program(const QStringList& arguments, const QString& folder = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZOQ_SCRIPTED_UI"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        if (!folder.isEmpty()) {
            process_.setWorkingDirectory(folder);
        }
        process_.start(QStringLiteral(CLIPSLATE_PROGRAM), arguments);
        process_.waitForStarted();
    }
    // A first instance does not end by itself, so tests may simply let it go out of scope while it
    // runs. Waiting after the kill makes sure the process is gone before the next step of the
    // test.
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Runs this process's events (the running instance may be ours) until the
    // program ends; false when it is still running after `ms`.
    bool finish(int ms = 20000) {
        // Blocking in QProcess::waitForFinished would stop the instance in this process from
        // answering the child. After a timeout the program is left running and finish may be
        // called again.
        if (!zoq::test::processEventsUntil(
                [this] { return process_.state() == QProcess::NotRunning; },
                std::chrono::milliseconds(ms))) {
            return false;
        }
        // Read once, after the end, so the text is complete. errors() stays empty until finish has
        // returned true.
        errors_ = process_.readAllStandardError().toStdString();
        return true;
    }
    const std::string& errors() const { return errors_; }
    // Valid only while the program runs: QProcess gives 0 afterwards, and kill with 0 signals the
    // caller's whole process group.
    qint64 pid() const { return process_.processId(); }
    int exitCode() const { return process_.exitCode(); }
    bool crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

private:
    QProcess process_;
    std::string errors_;
};

QString instanceBusName() {
    return bus::scopedBusName(CClipslateApp::instanceName().busName);
}

bool nameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(instanceBusName());
}

// The lock taken here is a temporary that is released when the return expression ends, so asking
// does not keep the lock from a later start.
bool launchLockFree() {
    return ipc::FileLock::acquire(*bus::instanceLockPath(CClipslateApp::kLaunchLock)).has_value();
}

class InstanceTest : public ::testing::Test {
protected:
    InstanceTest() {
        // The two files have different names so that a document's path shows which start opened
        // it: one.ink belongs to startHere, two.ink to the others.
        writeInkFile(dir_ / "one.ink", {page({scribble({{1.0f, 1.0f}, {2.0f, 3.0f}})})});
        writeInkFile(dir_ / "two.ink", {page({scribble({{4.0f, 1.0f}, {6.0f, 2.0f}})})});
    }

    // This process as the running instance, on one.ink.
    std::unique_ptr<CClipslateApp> startHere(uid_t allowed = ::getuid()) {
        // The allowed uid and the arguments must be in place before initInstance runs. The check
        // is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
        auto app = std::make_unique<CClipslateApp>();
        app->setAllowedUidForTesting(allowed);
        app->setArgumentsForTesting({(dir_ / "one.ink").string()});
        EXPECT_TRUE(app->initInstance());
        return app;
    }
    static std::size_t documents(const CClipslateApp& app) {
        return app.firstDocTemplate()->documents().size();
    }
    // Takes over the application, so it is destroyed once both steps are done: exitInstance first,
    // then the main window.
    static void stop(std::unique_ptr<CClipslateApp> app) {
        app->exitInstance();
        app->destroyMainWindow();
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
};

TEST_F(InstanceTest, ASecondStartWaitsItsTurnThenOpensAWindowHere) {
    auto app = startHere();
    ASSERT_EQ(documents(*app), 1u);
    ASSERT_TRUE(nameOwned());
    {
        // Another start is under way: this one must wait for it.
        auto busy = ipc::FileLock::acquire(*bus::instanceLockPath(CClipslateApp::kLaunchLock));
        ASSERT_TRUE(busy);
        Program second({QString::fromStdString((dir_ / "two.ink").string())});
        // The lock is still held here, so a false result is the wanted one: the second start
        // neither gives up nor opens its file within 700 ms.
        EXPECT_FALSE(second.finish(700));
        EXPECT_EQ(documents(*app), 1u);
        // Releasing the lock lets the waiting start go on; the second finish call then has its
        // full default time.
        busy.reset();
        ASSERT_TRUE(second.finish());
    }
    ASSERT_EQ(documents(*app), 2u);
    EXPECT_EQ(app->firstDocTemplate()->documents().back()->pathName(), (dir_ / "two.ink").string());
    EXPECT_TRUE(launchLockFree());
    stop(std::move(app));
}

TEST_F(InstanceTest, FileExitAsksAboutChangedInkAndThenCloses) {
    auto app = startHere();
    QWidget* main = app->mainWindow();
    ASSERT_TRUE(main != nullptr && main->isVisible());
    ui::Document* document = app->firstDocTemplate()->documents().front().get();
    auto* view = dynamic_cast<CClipslateView*>(document->views().front());
    ASSERT_NE(view, nullptr);
    // Changes the document, which gives the exit command something to ask about.
    view->OnInkColor();
    {
        ui::UiScript script;
        script.answerMessageBox(ui::IDCANCEL);
        // True means that the command was handled, not that the program closed: after Cancel the
        // window is still visible.
        EXPECT_TRUE(ui::executeCommand(*app, ID_APP_EXIT));
        EXPECT_EQ(script.messages().size(), 1U);
        EXPECT_TRUE(main->isVisible());
    }
    {
        // A fresh script starts its message list at zero, so the count below covers this exit
        // alone.
        ui::UiScript script;
        script.answerMessageBox(ui::IDNO);
        EXPECT_TRUE(ui::executeCommand(*app, ID_APP_EXIT));
        EXPECT_FALSE(main->isVisible());
        EXPECT_EQ(script.messages().size(), 1U) << "asked once";
    }
    stop(std::move(app));
}

TEST_F(InstanceTest, ARelativeNameMeansTheSecondStartsFolder) {
    auto app = startHere();
    // The bare name exists only in the child's folder. Resolved against this process's folder it
    // would not name the file in dir_, hence the check on the full path.
    Program second({QStringLiteral("two.ink")}, QString::fromStdString(dir_.path().string()));
    ASSERT_TRUE(second.finish());
    ASSERT_EQ(documents(*app), 2u);
    EXPECT_EQ(app->firstDocTemplate()->documents().back()->pathName(), (dir_ / "two.ink").string());
    stop(std::move(app));
}

TEST_F(InstanceTest, AStartWithoutASourceLeavesTheRunningOneAlone) {
    auto app = startHere();
    Program second({});
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(documents(*app), 1u);
    // Message boxes that the child answers itself show up on its error output after "message:", so
    // finding none means that it showed none.
    EXPECT_TRUE(second.errors().find("message:") == std::string::npos) << second.errors();
    stop(std::move(app));
}

TEST_F(InstanceTest, TheOpenCommandOpensTheChosenFileInANewWindow) {
    auto app = startHere();
    {
        zoq::platform::ui::UiScript script;
        // The dialog opens while executeCommand runs, so its answer has to be queued beforehand.
        script.answerFileDialog((dir_ / "two.ink").string());
        EXPECT_TRUE(zoq::platform::ui::executeCommand(*app, 0xE101));
    }
    ASSERT_EQ(documents(*app), 2u);
    EXPECT_EQ(app->firstDocTemplate()->documents().back()->pathName(), (dir_ / "two.ink").string());
    stop(std::move(app));
}

TEST_F(InstanceTest, AnotherUsersCallOpensNothing) {
    // The child runs under the real uid, which can never equal uid + 1, so its call looks like
    // another user's without a second account. The refused start must still end by itself.
    auto app = startHere(::getuid() + 1);
    Program second({QString::fromStdString((dir_ / "two.ink").string())});
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(documents(*app), 1u);
    stop(std::move(app));
}

TEST_F(InstanceTest, EveryFailedStartGivesTheLaunchLockBack) {
    const QString file = QString::fromStdString((dir_ / "two.ink").string());
    {
        SCOPED_TRACE("no source");
        // No instance runs in this test, so each block exercises a start that has nobody to hand
        // its file to.
        Program start({});
        ASSERT_TRUE(start.finish());
        EXPECT_TRUE(launchLockFree());
    }
    {
        SCOPED_TRACE("no transfer program for /ref");
        Program start({QStringLiteral("/ref"), QStringLiteral("1"), QStringLiteral("0")});
        ASSERT_TRUE(start.finish());
        EXPECT_TRUE(launchLockFree());
        EXPECT_FALSE(nameOwned());
    }
    {
        SCOPED_TRACE("an unreadable file");
        Program start({QString::fromStdString((dir_ / "missing.ink").string())});
        ASSERT_TRUE(start.finish());
        EXPECT_NE(start.errors().find("message: The ink could not be read."), std::string::npos)
            << start.errors();
        EXPECT_NE(start.errors().find("missing.ink does not exist."), std::string::npos)
            << start.errors();
        EXPECT_TRUE(launchLockFree());
    }
    {
        SCOPED_TRACE("an instance lock held without a window");
        // Held by the test process, the lock makes the start believe in a running instance that
        // has no window to receive the file.
        auto held = ipc::FileLock::acquire(*bus::instanceLockPath(CClipslateApp::kInstanceLock));
        ASSERT_TRUE(held);
        Program start({file});
        ASSERT_TRUE(start.finish());
        EXPECT_NE(start.errors().find("message: HWND Null"), std::string::npos) << start.errors();
        EXPECT_TRUE(launchLockFree());
    }
    // After all of them a start runs as the first.
    Program first({file});
    // The instance lock was released with its block above. This start is not expected to finish;
    // its destructor ends it.
    EXPECT_TRUE(zoq::test::waitUntilNameOwned(instanceBusName()));
}

TEST_F(InstanceTest, AfterTheRunningOneIsKilledTheNextStartIsFirst) {
    const QString file = QString::fromStdString((dir_ / "two.ink").string());
    auto first = std::make_unique<Program>(QStringList{file});
    ASSERT_TRUE(zoq::test::waitUntilNameOwned(instanceBusName()));
    ::kill(static_cast<pid_t>(first->pid()), SIGKILL);
    first.reset();
    // The bus frees the name when it notices the closed connection, which can be a little after
    // the process has died.
    ASSERT_TRUE(zoq::test::waitUntilNameFree(instanceBusName(), std::chrono::seconds(5)));
    Program next({file});
    ASSERT_TRUE(zoq::test::waitUntilNameOwned(instanceBusName()));
    EXPECT_FALSE(next.finish(300)) << "the next start keeps running as the first";
}

// The session's end (SIGTERM) ends the program through its orderly exit:
// status 0, its bus name and its launch lock given back.
TEST_F(InstanceTest, TheSessionsEndEndsTheProgramInOrder) {
    const QString file = QString::fromStdString((dir_ / "two.ink").string());
    Program running({file});
    // Sending the signal only once the name is owned makes sure that it meets a started program.
    ASSERT_TRUE(zoq::test::waitUntilNameOwned(instanceBusName()));
    ASSERT_EQ(::kill(static_cast<pid_t>(running.pid()), SIGTERM), 0);
    ASSERT_TRUE(running.finish());
    // A SIGTERM left unhandled would kill the process, and QProcess would report that as a crash
    // exit.
    EXPECT_FALSE(running.crashed());
    EXPECT_EQ(running.exitCode(), 0) << running.errors();
    EXPECT_FALSE(nameOwned());
    EXPECT_TRUE(launchLockFree());
}

}  // namespace
