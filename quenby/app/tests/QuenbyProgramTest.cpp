/*
 * Tests the program at two levels. Some tests build the main window, a dialog or the start routine
 * inside the test process, with an environment or hooks that replace the link, Glyphon and the
 * quit, and with a script that answers dialogs which would otherwise wait for a user. Others start
 * the program as a process of its own and watch its bus name, its error stream and its exit. The
 * temporary home has to exist before anything reads or writes data, and the resources before a
 * window is made. Much of the work arrives through the event loop or a second thread, so checks
 * come after a wait.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <future>

#include "device/glyphon/GlyphonLoader.h"
#include "device/glyphon/tests/SimulatedNotepadRig.h"
#include "device/kxconnect/tests/KxFixture.h"
#include "device/testsupport/UploadPlayer.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/bus/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/TrayIcon.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/app/CAppLaunchDlg.h"
#include "quenby/app/CEditInkAppDlg.h"
#include "quenby/app/CMainWindow.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/QuenbyStartup.h"
#include "quenby/app/ServiceRequests.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/app/tests/FakeInkType.h"
#include "quenby/app/tests/TestHost.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadTypes.h"
#include "quenby/bus/QuenbyService.h"
#include "quenby/client/QuenbyClient.h"

namespace {

namespace fs = std::filesystem;
namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;
namespace ids = quenby::ids;
using Args = std::vector<std::string>;

// Made by the tests' main.
void application() {
    // A failed ASSERT leaves this helper and not its caller, so the caller goes on with its next
    // line.
    ASSERT_NE(qApp, nullptr);
}

// Loaded once for the process, but made current on each call, so a test does not depend on which
// one ran before it.
void loadResources() {
    static const auto resources = std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("QuenbyRes"));
    zoq::platform::setCurrentResources(resources);
}

// sendEvent delivers the event before it returns, so the effect can be checked on the next line
// without running the event loop.
void pressSpace(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(widget, &press);
}

// The release carries no pressed buttons because a mouse event states the buttons held after it
// happened. Both events use the same point, given in the coordinates of the widget that receives
// them.
void leftClick(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

using quenby::testing::spinUntil;

// A main window whose receiver finds no link: enough for the tray and the commands.
class MainWindowTest : public ::testing::Test {
protected:
    // Quitting is recorded instead of ending the test program, and the check on the receiver's
    // start is made short so that its failure shows soon. A test that replaces more of the
    // environment does so before it calls makeWindow.
    void SetUp() override {
        application();
        loadResources();
        environment_.quit = [this](int code) { quits_.push_back(code); };
        environment_.timing.startCheckMs = 20;
    }
    std::unique_ptr<CMainWindow> makeWindow() {
        return std::make_unique<CMainWindow>(environment_);
    }

    // Declared first, so it is in place before the environment is built and is removed after it.
    zoq::test::TempHome home_;
    QuenbyEnvironment environment_;
    std::vector<int> quits_;
};

// Three exits in a row: a cancelled one that must not quit, a confirmed one with the box ticked
// that stores 0, and one that quits without asking. The stored value is expected to be 1 after the
// cancel, so leaving the box alone keeps the question on.
TEST_F(MainWindowTest, ExitAsksUnlessToldNotTo) {
    auto window = makeWindow();
    {
        ui::UiScript script;
        script.answerDialog(ids::kExitDialog, [](ui::Dialog& dialog) {
            auto* text = dialog.control<QLabel>(ids::kExitText);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text->text().indexOf(QStringLiteral("Notepad")), -1);
            dialog.clickButton(ui::IDCANCEL);
        });
        window->onCommand(ids::kCmdExit);
        EXPECT_TRUE(script.unanswered().empty());
    }
    EXPECT_TRUE(quits_.empty());
    const reg::RegKey settings =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kQuenbySettingsKey, reg::KEY_READ);
    EXPECT_EQ(settings.queryDword(kShowExitDialogValue), 1u);
    {
        ui::UiScript script;
        script.answerDialog(ids::kExitDialog, [](ui::Dialog& dialog) {
            dialog.setChecked(ids::kExitDontAsk, true);
            dialog.clickButton(ui::IDOK);
        });
        window->onCommand(ids::kCmdExit);
    }
    EXPECT_EQ(quits_, std::vector<int>{0});
    EXPECT_EQ(reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kQuenbySettingsKey, reg::KEY_READ)
                  .queryDword(kShowExitDialogValue),
              0u);
    {
        // With no answers prepared, a dialog that did show would be listed as unanswered, which is
        // what the check below looks for.
        ui::UiScript script;  // no dialog may show now
        window->onCommand(ids::kCmdExit);
        EXPECT_TRUE(script.unanswered().empty());
    }
    EXPECT_EQ(quits_, (std::vector<int>{0, 0}));
}

// The command opens a modal dialog, so onCommand returns after the scripted answer has closed it.
// The number of open modals is therefore checked inside the answer, where it is 1, and again after
// the call, where it is back to 0.
TEST_F(MainWindowTest, TheInkTypesCommandListsGlyphonsTypes) {
    auto types = std::make_shared<quenby::testing::FakeInkTypes>();
    types->types_.push_back(std::make_shared<quenby::testing::FakeInkType>(
        std::vector<std::pair<std::string, std::string>>{}, 0, "Notes"));
    environment_.glyphon = [types] {
        return std::make_shared<quenby::testing::FakeApplication>(types);
    };
    auto window = makeWindow();
    ui::UiScript script;
    // Starts at -1 so that an answer that never ran cannot be mistaken for an empty list.
    int listed = -1;
    script.answerDialog(ids::kInkTypesDialog, [&](ui::Dialog& dialog) {
        listed = dialog.control<QListWidget>(ids::kInkTypeList)->count();
        EXPECT_EQ(window->modalCount(), 1);
        dialog.clickButton(ui::IDOK);
    });
    window->onCommand(ids::kCmdInkTypes);
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(window->modalCount(), 0);
}

TEST_F(MainWindowTest, TrayMenuReachesAboutAndTheReceiverSwitch) {
    // Made before the window so that the report of the failed start goes to the script and opens
    // no real box.
    ui::UiScript script;
    auto window = makeWindow();
    ASSERT_TRUE(window->Initialize());
    // The start is checked later from the event loop, so its report comes after Initialize has
    // returned. Waiting for it here keeps it from falling among the steps below.
    ASSERT_TRUE(spinUntil([&] { return !script.unanswered().empty(); }))
        << "the failed start's report, which the script leaves unanswered";
    bool aboutShown = false;
    // The menu choice and the dialog's answer must both be queued before the menu is opened, since
    // the call below runs the menu, the command and the dialog to their end.
    script.answerMenu(ids::kCmdAbout);
    script.answerDialog(ids::kAboutDialog, [&](ui::Dialog& dialog) {
        aboutShown = true;
        EXPECT_EQ(window->modalCount(), 1);
        dialog.clickButton(ui::IDOK);
    });
    window->onTrayContextMenu(QPoint(5, 5));
    EXPECT_TRUE(aboutShown);
    EXPECT_EQ(window->modalCount(), 0);
    // Help opens its local page.
    std::string opened;
    // Records the path instead of opening a viewer. The opener refers to a local string, so it is
    // taken out again before that string goes.
    ui::setHelpOpenerForTesting([&](const std::string& path) { opened = path; });
    script.answerMenu(ids::kCmdHelp);
    window->onTrayContextMenu(QPoint(5, 5));
    ui::setHelpOpenerForTesting(nullptr);
    EXPECT_NE(opened.find("Utqnby.htm"), std::string::npos);
}

// The state is reported to the window directly, without a running receiver, so this covers just
// the step from the report to the icon and its tip.
TEST_F(MainWindowTest, ReceiverStateAndReaddShowOnTheTray) {
    auto window = makeWindow();
    window->progress().receiverState(false);
    EXPECT_EQ(window->tray().iconId(), ids::kIconStopped);
    EXPECT_EQ(window->tray().tip(), "ZOQ Quenby - receiver off");
    window->progress().receiverState(true);
    EXPECT_EQ(window->tray().iconId(), ids::kIconRunning);
    EXPECT_EQ(window->tray().tip(), "ZOQ Quenby");
    window->onCommand(ids::kCmdReaddIcon);
    EXPECT_EQ(window->readdCount(), 1);
}

// Attention is counted: two begins need two ends. After the first end the test waits for the
// running icon and then for the attention icon again, because seeing the attention icon alone
// could be left over from the earlier blink. After the last end the normal icon must be back at
// once, without running the event loop.
TEST_F(MainWindowTest, NestedBoxesBlinkUntilBothClose) {
    auto window = makeWindow();
    window->progress().receiverState(true);
    window->BeginAttention();
    window->BeginAttention();
    // The result of the wait is not used; the check after it fails with the icon that was actually
    // found.
    spinUntil([&] { return window->tray().iconId() == ids::kIconAttention; }, 3000);
    EXPECT_EQ(window->tray().iconId(), ids::kIconAttention);
    window->EndAttention();
    spinUntil([&] { return window->tray().iconId() == ids::kIconRunning; }, 3000);
    spinUntil([&] { return window->tray().iconId() == ids::kIconAttention; }, 3000);
    EXPECT_EQ(window->tray().iconId(), ids::kIconAttention);  // still blinking
    window->EndAttention();
    EXPECT_EQ(window->tray().iconId(), ids::kIconRunning);
}

// The program has no window the user raised: a box of its own would open
// behind whatever window is in front.
TEST_F(MainWindowTest, ItsBoxesOpenAboveTheWindowInFront) {
    // The window is made for its effect on boxes opened while it exists and is not used otherwise.
    // The plain widget shows that windows which are not boxes stay as they were.
    auto window = makeWindow();
    QMessageBox box;
    // Shown without exec, which would block. The window handle does not exist until the box has
    // been shown.
    box.show();
    ASSERT_NE(box.windowHandle(), nullptr);
    EXPECT_TRUE(box.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QWidget plain;
    plain.show();
    EXPECT_FALSE(plain.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

// Three small fakes lead from the application over the manager to the device, and new ones are
// made on each request. They share one record, so the order of calls and the thread can be read
// after the objects are gone. The request number 7 has no meaning here and must add no call.
TEST_F(MainWindowTest, ServiceRequestsReachGlyphonOffTheUiThread) {
    struct Calls {
        std::vector<std::string> names;
        std::thread::id thread;
    };
    auto calls = std::make_shared<Calls>();
    struct Device : glyphon::IDuvAdedoz {
        std::shared_ptr<Calls> calls;
        glyphon::HRESULT incrUpload() override { return glyphon::E_NOTIMPL; }
        glyphon::HRESULT get_DuvAdedozState(std::shared_ptr<glyphon::IDuvAdedozState>*) override {
            return glyphon::E_NOTIMPL;
        }
        glyphon::HRESULT setDeviceMenu(glyphon::IDuvAdedozMenu*, const glyphon::Variant&) override {
            return glyphon::E_NOTIMPL;
        }
        glyphon::HRESULT setClock() override {
            calls->names.push_back("setClock");
            // Compared at the end with the test's own thread, which is also the one that posted
            // the requests.
            calls->thread = std::this_thread::get_id();
            return glyphon::S_OK;
        }
        glyphon::HRESULT setNLSMessages() override {
            calls->names.push_back("setNLSMessages");
            return glyphon::S_OK;
        }
    };
    struct Manager : glyphon::IDuvAdedozManager {
        std::shared_ptr<Calls> calls;
        glyphon::HRESULT get_DuvAdedoz(std::shared_ptr<glyphon::IDuvAdedoz>* device) override {
            auto made = std::make_shared<Device>();
            made->calls = calls;
            *device = made;
            return glyphon::S_OK;
        }
        glyphon::HRESULT get_InkDevSettings(
            std::shared_ptr<glyphon::IDuvAdedozSettings>*) override {
            return glyphon::E_NOTIMPL;
        }
    };
    struct App : glyphon::IApplication {
        std::shared_ptr<Calls> calls;
        glyphon::HRESULT GetUnfiledFolder(std::string*) override { return glyphon::E_NOTIMPL; }
        glyphon::HRESULT ensureValidFolderName(std::string_view, std::string*) override {
            return glyphon::E_NOTIMPL;
        }
        glyphon::HRESULT get_DuvAdedozManager(
            std::shared_ptr<glyphon::IDuvAdedozManager>* manager) override {
            auto made = std::make_shared<Manager>();
            made->calls = calls;
            *manager = made;
            return glyphon::S_OK;
        }
    };
    environment_.glyphon = [calls] {
        auto app = std::make_shared<App>();
        app->calls = calls;
        return app;
    };
    auto window = makeWindow();
    window->onServiceRequest(ServiceRequests::kSetClock);
    window->onServiceRequest(ServiceRequests::kSetMessages);
    window->onServiceRequest(7);
    // Has to come before the checks: the record is written by the service thread without a lock,
    // so it may be read once that thread has nothing left to do.
    window->serviceRequests().waitIdle();
    EXPECT_EQ(calls->names, (Args{"setClock", "setNLSMessages"}));
    EXPECT_NE(calls->thread, std::this_thread::get_id());
}

// Glyphon's real device object over a simulated notepad, made on the thread
// that first asks for it.
class RigApplication : public glyphon::IApplication {
public:
    // Hands out the one manager it was given, so separate application objects reach the same
    // simulated notepad.
    explicit RigApplication(std::shared_ptr<glyphon::IDuvAdedozManager> manager)
        : manager_(std::move(manager)) {}
    glyphon::HRESULT GetUnfiledFolder(std::string*) override { return glyphon::E_NOTIMPL; }
    glyphon::HRESULT ensureValidFolderName(std::string_view, std::string*) override {
        return glyphon::E_NOTIMPL;
    }
    glyphon::HRESULT get_DuvAdedozManager(
        std::shared_ptr<glyphon::IDuvAdedozManager>* manager) override {
        *manager = manager_;
        return glyphon::S_OK;
    }

private:
    std::shared_ptr<glyphon::IDuvAdedozManager> manager_;
};

// Sends the two service requests through Glyphon's real objects and looks at the messages that
// arrive on the simulated link. The first must send a time message. The second must send 99 bitmap
// messages and end with the language message, so the order matters as well as the count.
TEST_F(MainWindowTest, TheNotepadGetsItsClockAndItsMessages) {
    namespace msg = Lumora::message;
    std::unique_ptr<glyphon::testing::NotepadRig> rig;
    const fs::path settings = home_.path() / "~#bwcs%^";
    environment_.glyphon = [&]() -> std::shared_ptr<glyphon::IApplication> {
        // Built on the first request, so on the service thread, and kept for the second. A new rig
        // for each request would lose the list of sent messages that the test reads.
        if (!rig) {
            rig = std::make_unique<glyphon::testing::NotepadRig>(settings);
        }
        return std::make_shared<RigApplication>(rig->manager);
    };
    auto window = makeWindow();
    window->onServiceRequest(ServiceRequests::kSetClock);  // what a clock change posts
    window->serviceRequests().waitIdle();
    ASSERT_TRUE(rig);
    auto types = rig->sentTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), msg::TIME_VERB), types.end());

    // Drops what the clock request sent, so that the count below covers the second request alone.
    rig->devices->link->clearSent();
    window->onServiceRequest(ServiceRequests::kSetMessages);
    window->serviceRequests().waitIdle();
    types = rig->sentTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), msg::BITMAP_MESSAGE_VERB), 99);
    EXPECT_EQ(types.back(), msg::LANGUAGE_VERB);
    window.reset();  // the rig outlives the service thread
}

// The program under test, as ctest names it in QUENBY_PROGRAM; empty when
// the test program is run by hand without it.
QString quenbyProgram() {
    const char* path = std::getenv("QUENBY_PROGRAM");
    return path == nullptr ? QString() : QString::fromLocal8Bit(path);
}

// The program's single-instance name, as it publishes it.
const zoq::platform::bus::InstanceName& quenbyInstance() {
    // Must equal the name the program uses itself. The tests need it to take the program's lock in
    // its place and to send a running program a hand-over.
    static const zoq::platform::bus::InstanceName name{"ZOQ Quenby Mutex", "com.zoq.Quenby",
                                                       "/com/zoq/Quenby", "HandOver"};
    return name;
}

// Builds an installation from links: the whole bin folder is linked, but lib is linked entry by
// entry so that the resource library can be left out. The program must still start, make its
// archive folder and end properly.
TEST(QuenbyStartupTest, RunsWithoutItsResourceLibrary) {
    // An installation without QuenbyRes: the program and everything else.
    zoq::test::TempHome home;
    const zoq::test::TempDir root;
    ASSERT_FALSE(quenbyProgram().isEmpty()) << "QUENBY_PROGRAM names the program under test";
    // Going up two levels turns a path such as /x/bin/program into /x, the folder that holds both
    // bin and lib.
    const fs::path built = fs::path(quenbyProgram().toStdString()).parent_path().parent_path();
    fs::create_directory_symlink(built / "bin", root / "bin");
    fs::create_directories(root / "lib");
    for (const auto& entry : fs::directory_iterator(built / "lib")) {
        if (entry.path().filename().string().find("QuenbyRes") == std::string::npos) {
            fs::create_symlink(entry.path(), root / "lib" / entry.path().filename());
        }
    }
    QProcess program;
    // Taken after the temporary home is set up, so the program inherits it; the Archive folder
    // expected at the end lies there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZOQ_INSTALL_ROOT"), QString::fromStdString(root.path()));
    program.setProcessEnvironment(environment);
    program.start(quenbyProgram(), {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Also ends when the program has exited, so a failed start is reported by the next check and
    // does not use up the whole 20 seconds.
    ASSERT_TRUE(spinUntil(
        [&] {
            return bus.interface()->isServiceRegistered(quenby::bus::serviceName()).value() ||
                   program.state() == QProcess::NotRunning;
        },
        20000));
    EXPECT_EQ(program.state(), QProcess::Running);
    // Sends SIGTERM. A process that did not handle the signal would be reported as crashed, so the
    // normal exit with code 0 shows that the program shut itself down.
    program.terminate();
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_directory(home.path() / "Archive"));
}

namespace {

// Starts a session bus of the test's own in `daemon`; its address, or empty
// when it did not start.
QString startSessionBus(QProcess& daemon) {
    // Without --nofork the daemon would detach and the test could not kill it through this object.
    // The address is the first line it prints, and it is ready to be used once that line has
    // arrived.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForReadyRead(10000)) {
        return {};
    }
    return QString::fromLatin1(daemon.readLine()).trimmed();
}

// Starts the program on the session bus at `address`.
void startOnBus(QProcess& program, const QString& address) {
    // The address is set for the child alone; the test process keeps its own session bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    program.setProcessEnvironment(environment);
    program.start(quenbyProgram(), {});
}

}  // namespace

// Uses a private bus, since ending the shared one would disturb the other tests. Once the program
// answers on it, the daemon is killed, and the program has to end normally by itself.
TEST(QuenbyStartupTest, EndsWithItsSessionBus) {
    // A session's end takes its bus away, and nothing else would ever end the
    // program (nor the link host it keeps alive, holding the serial port).
    zoq::test::TempHome home;
    QProcess daemon;
    const QString address = startSessionBus(daemon);
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
    QProcess program;
    startOnBus(program, address);
    const QString connectionName = QStringLiteral("private-session");
    {
        // The inner block ends this object's life before the connection is closed by name; a
        // QDBusConnection still in scope would keep the connection open.
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
        ASSERT_TRUE(bus.isConnected());
        // The hand-over answers once the program is up and its event loop runs.
        ASSERT_TRUE(spinUntil(
            [&] {
                // An empty result means that nobody has answered yet and counts as not ready, so
                // the question is asked again until the program answers or exits.
                return zoq::platform::bus::SingleInstance::call(quenbyInstance(), {}, bus, 1000)
                           .value_or(false) ||
                       program.state() == QProcess::NotRunning;
            },
            20000));
    }
    QDBusConnection::disconnectFromBus(connectionName);
    ASSERT_EQ(program.state(), QProcess::Running);
    daemon.kill();
    daemon.waitForFinished();
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// Waits until the program has said `text` on its error stream; what it said
// so far is kept in `said`.
bool waitUntilSaid(QProcess& program, QByteArray& said, const QByteArray& text, int ms) {
    // waitForReadyRead watches the current read channel, which is standard output unless it is
    // changed, so without this line it would not wake for the error stream.
    program.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    // The text may arrive in pieces, so the search runs over all that was collected. The limit
    // covers the whole wait: with 10000 ms given and 4000 gone, the next wait lasts at most 6000.
    while (!said.contains(text)) {
        const qint64 left = ms - timer.elapsed();
        // Also reached when the program ends. The last output is read once more before giving up,
        // because the text may be in it.
        if (left <= 0 || !program.waitForReadyRead(static_cast<int>(left))) {
            said += program.readAllStandardError();
            return said.contains(text);
        }
        said += program.readAllStandardError();
    }
    return true;
}

// What a start says once it has found the lock held by an instance that does
// not answer: it is then well inside its wait for the lock.
constexpr char kWaitsForTheLock[] = "waiting for the instance that holds the lock";

// The test holds the lock and answers no hand-over, so each start stays in its wait for the lock.
// The bus is then ended under it, once directly and once after it was stopped, and the start must
// notice this instead of waiting on.
TEST(QuenbyStartupTest, EndsWithItsSessionBusWhileItWaitsForTheLock) {
    zoq::test::TempHome home;
    auto stuck = zoq::platform::bus::SingleInstance::acquire(quenbyInstance());
    ASSERT_TRUE(stuck);
    // The bus may also end while one of the start's questions to it is
    // unanswered: a bus stopped before it ends holds the next one.
    for (const bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "a bus that stopped answering first" : "a bus that ends");
        QProcess daemon;
        const QString address = startSessionBus(daemon);
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        QProcess program;
        startOnBus(program, address);
        ASSERT_TRUE(program.waitForStarted(zoq::test::scaledMs(10000)));
        QByteArray said;
        // Ensures that the bus ends during the wait for the lock and not during an earlier step of
        // the start.
        ASSERT_TRUE(waitUntilSaid(program, said, kWaitsForTheLock, zoq::test::scaledMs(10000)))
            << said.toStdString();
        ASSERT_EQ(program.state(), QProcess::Running);
        if (stoppedFirst) {
            // A stopped process keeps its sockets open, so the program sees no lost connection,
            // just a question without an answer. The later kill works on a stopped process too.
            ASSERT_EQ(::kill(static_cast<pid_t>(daemon.processId()), SIGSTOP), 0);
            // The start asks again within its pause between tries (200 ms):
            // time for that question to be on its way. Real time: a stopped
            // bus takes the question without a sign, and the pause is the
            // other process's own.
            QThread::msleep(500);
        }
        daemon.kill();
        daemon.waitForFinished();
        // Well before the wait for the lock would end of itself.
        EXPECT_TRUE(program.waitForFinished(zoq::test::scaledMs(8000)));
        // Does nothing if the program has ended. Otherwise it keeps a program that hangs from
        // living on into the next round, and lets the rest of its output be read.
        program.kill();
        program.waitForFinished();
        said += program.readAllStandardError();
        // The wait for the lock would also end the program in time, so the message is needed to
        // show that the lost bus was the reason.
        EXPECT_TRUE(said.contains("the session bus ended")) << said.toStdString();
    }
}

// A throw-away data root beside the user's own, on the one session bus: each
// root's program serves its own archive, and a client reaches its own root's.
TEST(QuenbyStartupTest, TwoDataRootsOnOneBusServeTheirOwnArchives) {
    // Starts one program for each root and leaves both running, then asks each through a client.
    // The environment variable is set in the test process as well, because the service name and
    // the client's target are worked out there.
    application();
    const zoq::test::TempDir rootA;
    const zoq::test::TempDir rootB;
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::vector<std::unique_ptr<QProcess>> programs;
    for (const fs::path& root : {rootA.path(), rootB.path()}) {
        const zoq::test::ScopedEnv home("ZOQ_HOME", root.string());
        // Owned through pointers because a QProcess can be neither copied nor moved, and the
        // programs must outlive the loop that starts them.
        auto& program = *programs.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZOQ_HOME"), QString::fromStdString(root.string()));
        program.setProcessEnvironment(environment);
        program.start(quenbyProgram(), {});
        // Asked for while ZOQ_HOME names this root, which gives the name this root's program is
        // expected to register.
        const QString name = quenby::bus::serviceName();
        EXPECT_TRUE(spinUntil(
            [&] {
                return bus.interface()->isServiceRegistered(name).value() ||
                       program.state() == QProcess::NotRunning;
            },
            20000))
            << root;
        EXPECT_EQ(program.state(), QProcess::Running) << root;
    }
    for (const fs::path& root : {rootA.path(), rootB.path()}) {
        const zoq::test::ScopedEnv home("ZOQ_HOME", root.string());
        std::shared_ptr<quenby::client::Application> client;
        ASSERT_EQ(quenby::client::Application::Create(&client), 0) << root;
        std::shared_ptr<quenby::client::Archive> archive;
        ASSERT_EQ(client->get_Archive(&archive), 0);
        std::string file;
        ASSERT_EQ(archive->GetAppSpecificDataPath("Probe", &file), 0);
        // The path comes from the program that answered, so a path inside this root shows that the
        // client did not reach the other one.
        EXPECT_TRUE(zoq::platform::paths::isInside(root, file)) << file << " is not in " << root;
        // A later start of this root hands over to this root's program.
        EXPECT_EQ(zoq::platform::bus::SingleInstance::call(quenbyInstance(), {}, bus, 5000),
                  std::optional<bool>(true))
            << root;
    }
    for (auto& program : programs) {
        program->terminate();
        EXPECT_TRUE(program->waitForFinished(zoq::test::scaledMs(20000)));
    }
}

// A switch starts with a slash or a hyphen, may be in any case and has to be the last word of the
// line: "x -unregserver" counts, "/RegServer x" does not.
TEST(QuenbyStartupTest, ServerSwitches) {
    struct Case {
        const char* line;
        ServerSwitch expected;
    } cases[] = {
        {"/regserver", ServerSwitch::RegServer},     {"-RegServer", ServerSwitch::RegServer},
        {"/UNREGSERVER", ServerSwitch::UnregServer}, {"x -unregserver", ServerSwitch::UnregServer},
        {"RegServer x", ServerSwitch::None},         {"/RegServer x", ServerSwitch::None},
        {"RegServer", ServerSwitch::None},           {"", ServerSwitch::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseServerSwitch(c.line), c.expected) << c.line;
    }
}

// Runs the start routine in the test process. Registering must create the activation file and
// unregistering must remove it, and the counter shows that neither went on to start the link.
TEST(QuenbyStartupTest, RegistrationActsWithoutStartingTheLink) {
    zoq::test::TempHome home;
    const zoq::test::TempDir data;
    // Moves the user's data folder to a temporary one, so that the activation file is not written
    // among the real services.
    const zoq::test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    int linkStarts = 0;
    QuenbyStartHooks hooks;
    // Counts the call and then returns 1, a failure, so a start that got this far would end there
    // and would not go on to run the program.
    hooks.startLink = [&] { return ++linkStarts, 1; };
    const fs::path activation =
        data / "dbus-1" / "services" / (quenby::bus::serviceName().toStdString() + ".service");
    EXPECT_EQ(runQuenby({"/regserver"}, hooks), 0);
    EXPECT_TRUE(fs::exists(activation));
    EXPECT_EQ(runQuenby({"/UNREGSERVER"}, hooks), 0);
    EXPECT_FALSE(fs::exists(activation));
    EXPECT_EQ(runQuenby({"-RegServer"}, hooks), 0);
    EXPECT_TRUE(fs::exists(activation));
    EXPECT_EQ(linkStarts, 0);
}

// RegServer without a slash or hyphen is no switch, so this is an ordinary start. Its link fails,
// which must give exactly one message and the exit code 1.
TEST(QuenbyStartupTest, AFailingLinkEndsTheProgramWithAMessage) {
    application();
    zoq::test::TempHome home;
    QuenbyStartHooks hooks;
    hooks.startLink = [] { return 1; };
    ui::UiScript script;
    script.answerMessageBox(ui::IDOK);
    EXPECT_EQ(runQuenby({"RegServer", "x"}, hooks), 1);
    ASSERT_EQ(script.messages().size(), 1u);
}

// The test plays the first instance: it holds the lock and answers on the bus. The real program is
// the second start and must hand over once and end with 0.
TEST(QuenbyStartupTest, ASecondStartShowsTheFirstsIconAndEnds) {
    application();
    zoq::test::TempHome home;
    auto first = zoq::platform::bus::SingleInstance::acquire(quenbyInstance());
    ASSERT_TRUE(first);
    int handOvers = 0;
    ASSERT_TRUE(first->publish(QDBusConnection::sessionBus(), [&](const QStringList&) {
        ++handOvers;
        return true;
    }));
    QProcess second;
    second.start(quenbyProgram(), {});
    // Waits by running the event loop, which the test needs to answer the hand-over. A blocking
    // wait for the process would leave the second start without an answer.
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(handOvers, 1);
}

// What a logout leaves: an instance of the earlier session holds the lock and
// answers on no bus of this one (here the test holds it and publishes nothing).
TEST(QuenbyStartupTest, ALockHeldOffThisBusIsWaitedForABoundedTimeAndNamed) {
    application();
    zoq::test::TempHome home;
    auto stuck = zoq::platform::bus::SingleInstance::acquire(quenbyInstance());
    ASSERT_TRUE(stuck);
    int linkStarts = 0;
    QuenbyStartHooks hooks;
    hooks.startLink = [&] { return ++linkStarts, 1; };
    hooks.lockWaitMs = 300;
    ui::UiScript script;
    script.answerMessageBox(ui::IDOK);
    EXPECT_EQ(runQuenby({}, hooks), 1);
    EXPECT_EQ(linkStarts, 0);
    ASSERT_EQ(script.messages().size(), 1u);
    const std::string& text = script.messages().front();
    EXPECT_NE(text.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << text;
    EXPECT_NE(text.find(home.path().string()), std::string::npos) << text;
    EXPECT_NE(text.find("End that process"), std::string::npos) << text;

    // Once the holder is gone, the next start is the instance.
    stuck.reset();
    // A long limit, so that a start which still found the lock taken would hang visibly instead of
    // failing quickly with the same exit code.
    hooks.lockWaitMs = 20000;
    script.answerMessageBox(ui::IDOK);
    EXPECT_EQ(runQuenby({}, hooks), 1);  // its link fails: it went past the lock
    // The exit code 1 is the same as in the first run; the counter is what tells that this start
    // took the lock and reached the link.
    EXPECT_EQ(linkStarts, 1);
}

// The signal arrives before the start has become the instance. It must still end the process in an
// orderly way, with code 0, well within the 5 seconds.
TEST(QuenbyStartupTest, ASigtermEndsAStartThatWaitsForTheLock) {
    zoq::test::TempHome home;
    auto stuck = zoq::platform::bus::SingleInstance::acquire(quenbyInstance());
    ASSERT_TRUE(stuck);
    QProcess program;
    program.start(quenbyProgram(), {});
    ASSERT_TRUE(program.waitForStarted(zoq::test::scaledMs(10000)));
    QByteArray said;
    // Without this wait the signal could come before the program is ready to handle it.
    ASSERT_TRUE(waitUntilSaid(program, said, kWaitsForTheLock, zoq::test::scaledMs(10000)))
        << said.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running);
    program.terminate();
    EXPECT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 5000));
    program.kill();
    program.waitForFinished();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Starts from an empty data root and reads the result twice: through the archive, which must hold
// one pad, and through Glyphon, whose single type must be the protected notebook with its archive
// flag on.
TEST(QuenbyFirstRunTest, AFreshDataRootGetsTheArchiveThePadTypesAndTheNotebookType) {
    zoq::test::TempHome home;
    WriteArchiveDefaults();
    auto services = std::make_shared<ArchiveServices>();
    zoq::platform::com::HRESULT result = 0;
    const auto app = CApplication::Create(services, &result);
    ASSERT_TRUE(app);
    std::shared_ptr<CPadArchive> archive;
    // A result of 0 or more is success for an HRESULT, so this also accepts success codes other
    // than 0.
    ASSERT_GE(app->get_Archive(&archive), 0);
    std::int32_t pads = 0;
    archive->get_Count(&pads);
    EXPECT_EQ(pads, 1);
    CApplication::ClearCurrent();

    const auto glyphonApp = glyphon::loadGlyphonApplication();
    ASSERT_TRUE(glyphonApp);
    std::shared_ptr<glyphon::IInkTypes> types;
    ASSERT_EQ(glyphonApp->get_InkTypes(&types), glyphon::S_OK);
    std::int32_t count = 0;
    types->get_Count(&count);
    ASSERT_EQ(count, 1);
    std::shared_ptr<glyphon::IInkType> notebook;
    // Items are counted from 1, so this is the only one. The explicit integer type selects the
    // kind of number the variant holds.
    ASSERT_EQ(types->get_Item(glyphon::Variant(std::int32_t{1}), &notebook), glyphon::S_OK);
    glyphon::Bstr typeName;
    notebook->get_Name(&typeName);
    EXPECT_EQ(typeName.str(), "Notebook");
    std::int32_t isProtected = 0;
    notebook->get_Protected(&isProtected);
    EXPECT_NE(isProtected, 0);
    glyphon::Variant archiveFlag;
    notebook->get_Attribute(glyphon::Bstr("Add to Archive"), &archiveFlag);
    EXPECT_EQ(archiveFlag.toI4(), 1);
}

// What the dispatch showed, for the runs where nothing may be shown.
class SilentDispatchView : public DispatchView {
public:
    // Each callback leaves an entry, so an empty list proves that the dispatch showed nothing, and
    // a failed test can print the first entry.
    void showMessage(const std::string& text, bool) override { shown.push_back(text); }
    void showSystemError(std::int64_t code) override { shown.push_back(std::to_string(code)); }
    void showLaunchPrompt(std::shared_ptr<glyphon::IInkType>, const std::string&) override {
        shown.push_back("prompt");
    }
    void showUnknownInk(const std::string& name, const std::string&) override {
        shown.push_back("unknown " + name);
    }
    std::vector<std::string> shown;
};

// Runs an upload through the real archive and Glyphon's real ink types. The notebook type goes to
// the archive without a prompt, the file is removed afterwards, and the pad count stays 1 because
// the pages join the existing pad.
TEST(QuenbyFirstRunTest, ANotebookUploadLandsInTheFirstPadAndItsFileGoes) {
    zoq::test::TempHome home;
    WriteArchiveDefaults();
    zoq::platform::com::HRESULT loaded = 0;
    const auto app = CApplication::Create(std::make_shared<ArchiveServices>(), &loaded);
    ASSERT_TRUE(app) << loaded;
    std::shared_ptr<CPadArchive> archive;
    ASSERT_GE(app->get_Archive(&archive), 0);

    const auto uploads = GetUploadsFolder();
    const auto upload = MakeUploadCopyName(uploads);
    ASSERT_TRUE(upload);
    Lumora::test::Upload bytes;
    bytes.start3().pageTable({1}).page(1, 2).stroke(2);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is dispatched.
    std::ofstream(*upload, std::ios::binary) << bytes.bytes();

    SilentDispatchView view;
    DispatchServices services;
    services.glyphon = [] { return glyphon::loadGlyphonApplication(); };
    services.appendToArchive = [archive](const std::string& file) -> std::optional<std::int32_t> {
        return archive->AppendUploadToPad(file);
    };
    // Refuses every start, so no application can be launched from this test.
    services.start = [](const Args&, int*) { return false; };
    services.uploadsFolder = [uploads] { return fs::path(uploads); };
    UploadDispatcher(view, services).DispatchUpload(upload->string());

    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(view.shown.empty()) << view.shown.front();
    EXPECT_FALSE(fs::exists(*upload));
    std::int32_t pads = 0;
    archive->get_Count(&pads);
    EXPECT_EQ(pads, 1);
    CApplication::ClearCurrent();
}

// The launch prompt over an ink type held in memory, with a starter that
// records what it was asked to start.
class LaunchPromptTest : public ::testing::Test {
protected:
    // Writes a real upload file, since the dialog copies it when more than one application is to
    // be started.
    void SetUp() override {
        application();
        loadResources();
        std::ofstream(upload_) << "upload";
    }

    // Message boxes are answered OK.
    struct Host : quenby::testing::RecordingHost {
        Host() : RecordingHost(zoq::platform::ui::IDOK) {}
    };

    std::unique_ptr<CAppLaunchDlg> makeDialog() {
        // The starter fails with error 2 for the program named in failing_ and records the
        // argument vector of any other. The test can thus see exactly what would have been
        // started, and in which order.
        auto dialog =
            std::make_unique<CAppLaunchDlg>(host_, type_, home_.path() / "Uploads",
                                            upload_.string(), [this](const Args& argv, int* error) {
                                                if (argv.front() == failing_) {
                                                    *error = 2;
                                                    return false;
                                                }
                                                started_.push_back(argv);
                                                return true;
                                            });
        dialog->loadTemplate();
        dialog->onInitDialog();
        return dialog;
    }
    static QListWidget* list(CAppLaunchDlg& dialog) {
        return dialog.control<QListWidget>(ids::kAppList);
    }

    zoq::test::TempHome home_;
    fs::path upload_ = home_.path() / "ink-XII1626-120509.qbu";
    // Three applications with three forms of command line: a bare %1, none, and a quoted one. The
    // default 2 is counted from 1 and so is row 1 of the list.
    std::shared_ptr<quenby::testing::FakeInkType> type_ =
        std::make_shared<quenby::testing::FakeInkType>(
            std::vector<std::pair<std::string, std::string>>{
                {"First", "first -a %1"}, {"Second", "second"}, {"Third", "third \"%1\""}},
            2);
    Host host_;
    // Empty unless a test sets it, and then no named program fails.
    std::string failing_;
    std::vector<Args> started_;
};

// A single checked application works on the upload itself, so no copy is made. Its command line
// has no arguments, so the path follows /Upload as an element of its own.
TEST_F(LaunchPromptTest, TheDefaultIsCheckedAndStartsOnTheUploadItself) {
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->control<QLabel>(ids::kTypeDescription)->text(), QStringLiteral("Notes"));
    EXPECT_EQ(dialog->checks(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(list(*dialog)->currentRow(), 1);
    EXPECT_TRUE(dialog->control(ui::IDOK)->isEnabled());
    EXPECT_FALSE(dialog->control(ids::kMakeDefault)->isEnabled());  // it is the default
    dialog->clickButton(ui::IDOK);
    EXPECT_TRUE(dialog->isEnded());
    EXPECT_EQ(started_, (std::vector<Args>{{"second", "/Upload", upload_.string()}}));
}

// The checks go from the second alone to none, then to the first, then to the first and third. OK
// needs at least one check, and Make default needs exactly one that is not the default already.
// The first application must receive a copy in the uploads folder, while the last gets the
// original.
TEST_F(LaunchPromptTest, EveryCheckedApplicationButTheLastGetsACopy) {
    auto dialog = makeDialog();
    QListWidget* apps = list(*dialog);
    apps->setCurrentRow(1);
    dialog->onCheckChange();  // the second off
    EXPECT_FALSE(dialog->control(ui::IDOK)->isEnabled());
    apps->setCurrentRow(0);
    dialog->onCheckChange();
    EXPECT_TRUE(dialog->control(ids::kMakeDefault)->isEnabled());  // one, not the default
    apps->setCurrentRow(2);
    dialog->onCheckChange();
    EXPECT_FALSE(dialog->control(ids::kMakeDefault)->isEnabled());  // two checked
    dialog->clickButton(ui::IDOK);
    ASSERT_EQ(started_.size(), 2u);
    EXPECT_EQ(started_[0][2], "-a");
    // The first command line is "first -a %1", so its vector is the program, /Upload, -a and the
    // path, which puts the path at index 3.
    const fs::path copy = started_[0][3];
    EXPECT_NE(copy, upload_);
    EXPECT_EQ(copy.parent_path(), home_.path() / "Uploads");
    EXPECT_EQ(fs::file_size(copy), fs::file_size(upload_));
    EXPECT_EQ(started_[1], (Args{"third", "/Upload", upload_.string()}));
}

// The space key flips the current row. A click flips the row under it only inside the check
// column: 20 pixels beyond the column it merely selects, and at 3 pixels from the left edge it
// flips.
TEST_F(LaunchPromptTest, SpaceAndTheCheckColumnFlipTheBox) {
    auto dialog = makeDialog();
    // Shown so that the list is laid out and the rectangle of a row has its real position.
    dialog->show();
    QListWidget* apps = list(*dialog);
    apps->setCurrentRow(0);
    pressSpace(apps);
    EXPECT_EQ(dialog->checks()[0], 1);
    const QRect third = apps->visualItemRect(apps->item(2));
    leftClick(apps->viewport(), QPoint(dialog->checkColumnWidth() + 20, third.center().y()));
    EXPECT_EQ(apps->currentRow(), 2);
    EXPECT_EQ(dialog->checks()[2], 0);  // selected, not flipped
    leftClick(apps->viewport(), QPoint(3, third.center().y()));
    EXPECT_EQ(dialog->checks()[2], 1);
    dialog->hide();
}

// First OK is pressed with nothing checked, then with all three checked while the second cannot
// start. The first has been started and loses its check, the failed one and those after it keep
// theirs, so pressing OK again would not start the first one twice.
TEST_F(LaunchPromptTest, NothingCheckedAndAFailedStartKeepTheDialogOpen) {
    auto dialog = makeDialog();
    list(*dialog)->setCurrentRow(1);
    dialog->onCheckChange();
    // The dialog disables OK when nothing is checked. Enabling it by hand reaches the handler's
    // own check.
    dialog->control(ui::IDOK)->setEnabled(true);
    dialog->clickButton(ui::IDOK);
    EXPECT_FALSE(dialog->isEnded());
    EXPECT_EQ(host_.messages, Args{LoadResourceString(ids::kNothingChecked)});
    EXPECT_EQ(host_.icons, std::vector<unsigned>{ui::MB_ICONINFORMATION});

    host_.messages.clear();
    for (int row : {0, 1, 2}) {
        list(*dialog)->setCurrentRow(row);
        // onCheckChange flips the box, so a row that is already checked must be left alone.
        if (dialog->checks()[static_cast<std::size_t>(row)] == 0) {
            dialog->onCheckChange();
        }
    }
    failing_ = "second";
    dialog->clickButton(ui::IDOK);
    EXPECT_FALSE(dialog->isEnded());
    EXPECT_EQ(dialog->checks(), (std::vector<int>{0, 1, 1}));
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].find("second\nNo such file or directory"), std::string::npos);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0][0], "first");
}

// Starts a real recording program instead of using the fixture's starter. The program writes its
// arguments to a file, joined by bars, which shows that they arrive unchanged and that the quotes
// around %1 are not part of them.
TEST_F(LaunchPromptTest, StartsTheProgramWithItsArgumentsAsGiven) {
    const fs::path record = home_.path() / "args";
    const zoq::test::ScopedEnv out("RECORD_ARGS_OUT", record.string());
    const char* recorder = std::getenv("RECORD_ARGS");
    ASSERT_NE(recorder, nullptr);
    // Row 1 is the default and therefore checked on opening, so OK starts it without further
    // steps. The command line has to be set before the dialog is made.
    type_->apps_[1]->commandLine_ = std::string(recorder) + " -x \"%1\"";
    auto dialog = std::make_unique<CAppLaunchDlg>(
        host_, type_, home_.path() / "Uploads", upload_.string(), [](const Args& argv, int* error) {
            return zoq::platform::process::spawnProcess(argv, error);
        });
    dialog->loadTemplate();
    dialog->onInitDialog();
    dialog->clickButton(ui::IDOK);
    std::string line;
    ASSERT_TRUE(spinUntil(
        [&] {
            std::ifstream in(record);
            // getline reaches the end of the file when the newline is still missing, so a line
            // that is only half written is not accepted and the file is read again.
            return std::getline(in, line) && !in.eof();  // a whole line, ended
        },
        5000));
    EXPECT_EQ(line, std::string(recorder) + "|/Upload|-x|" + upload_.string());
}

// Row 2 becomes the default 3, since the ink type counts from 1. The same OK also starts the
// application.
TEST_F(LaunchPromptTest, TheOneCheckedApplicationCanBecomeTheDefault) {
    auto dialog = makeDialog();
    list(*dialog)->setCurrentRow(1);
    dialog->onCheckChange();
    list(*dialog)->setCurrentRow(2);
    dialog->onCheckChange();
    dialog->setChecked(ids::kMakeDefault, true);
    dialog->clickButton(ui::IDOK);
    EXPECT_TRUE(dialog->isEnded());
    EXPECT_EQ(type_->default_, 3);
    EXPECT_EQ(started_, (std::vector<Args>{{"third", "/Upload", upload_.string()}}));
}

// The default is checked but has nothing to start. The dialog closes as if it had succeeded, with
// no start and no message.
TEST_F(LaunchPromptTest, AnEmptyCommandLineIsSkippedQuietly) {
    type_->apps_[1]->commandLine_.clear();
    auto dialog = makeDialog();
    dialog->clickButton(ui::IDOK);
    EXPECT_TRUE(dialog->isEnded());
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(host_.messages.empty());
}

// The first name differs from an existing one only in case, so the editing dialog must refuse it
// and stay open. The second name is taken, and the counter of 1 shows that the refused attempt
// saved nothing.
TEST_F(LaunchPromptTest, AddsAnApplicationThroughTheEditingDialog) {
    auto dialog = makeDialog();
    // Fixes the search path so that the command "true" can be found whatever the environment of
    // the tests.
    const zoq::test::ScopedEnv path("PATH", "/usr/bin:/bin");
    ui::UiScript script;
    script.answerDialog(ids::kEditAppDialog, [](ui::Dialog& edit) {
        edit.setControlText(ids::kAppName, "first");  // taken, ignoring case
        edit.setControlText(ids::kCommandLine, "true %1");
        edit.clickButton(ui::IDOK);
        EXPECT_FALSE(edit.isEnded());
        edit.setControlText(ids::kAppName, "Checker");
        edit.clickButton(ui::IDOK);
    });
    dialog->clickButton(ids::kAddApp);
    EXPECT_EQ(host_.messages, Args{LoadResourceString(ids::kNameExists)});
    EXPECT_EQ(host_.icons, std::vector<unsigned>{ui::MB_ICONINFORMATION});
    ASSERT_EQ(type_->apps_.size(), 4u);
    EXPECT_EQ(type_->apps_[3]->name_, "Checker");
    EXPECT_EQ(type_->apps_[3]->commandLine_, "true %1");
    EXPECT_EQ(type_->saved_, 1);
    EXPECT_EQ(list(*dialog)->count(), 4);
}

// With a name given before the dialog is set up, it edits an existing application, so the name can
// be read but not changed.
TEST_F(LaunchPromptTest, AnExistingApplicationKeepsItsName) {
    CEditInkAppDlg edit(host_);
    edit.name = "Second";
    edit.commandLine = "second";
    edit.inkTypeName = "Notes";
    ASSERT_TRUE(edit.loadTemplate());
    edit.onInitDialog();
    EXPECT_TRUE(edit.control<QLineEdit>(ids::kAppName)->isReadOnly());
    EXPECT_TRUE(edit.windowTitle().endsWith(QStringLiteral(" : Notes")));
}

// The program's receiver on a link of its own: an upload played by the
// notepad's end is named, received, dispatched and published as done.
class ProgramUploadTest : public KxHostFixture {
protected:
    // The base fixture comes first because it prepares the link. The dispatch is replaced by a
    // recorder, which keeps the path and ends the upload's way there.
    void SetUp() override {
        KxHostFixture::SetUp();
        application();
        loadResources();
        environment_.timing.startCheckMs = 50;
        environment_.timing.packetTimeoutMs = 1000;
        environment_.quit = [](int) {};
        environment_.dispatch = [this](const std::string& path) {
            dispatched_.push_back(path);
            // Measured during the dispatch, so the file must be complete when it is handed over
            // and not merely by the end of the test.
            dispatchedSize_ = fs::file_size(path);
        };
    }

    QuenbyEnvironment environment_;
    kxtest::UploadPlayer player_{pty_.master()};
    std::vector<std::string> dispatched_;
    std::uintmax_t dispatchedSize_ = 0;
};

// The window runs its receiver on the fixture's link while the player sends 5000 bytes from the
// other end. The upload must come out as one file of that size in the uploads folder, with the
// tray back on its running icon.
TEST_F(ProgramUploadTest, AnUploadIsNamedReceivedAndDispatched) {
    CMainWindow window(environment_);
    ASSERT_TRUE(window.Initialize());
    player_.readAnswer(300);
    kxtest::UploadPlayer::Bytes data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The cast keeps the low eight bits: index 20 gives 260 and is stored as 4. The bytes thus
        // run through all 256 values.
        data[i] = static_cast<std::uint8_t>(i * 13);
    }
    // Played on a second thread because this one has to run the event loop, through which the
    // window gets its dispatch. The wait below needs both the player's end and the dispatch, as
    // either may come first.
    auto played = std::async(std::launch::async, [&] { return player_.playV2(data, 3000); });
    ASSERT_TRUE(spinUntil(
        [&] {
            return played.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   !dispatched_.empty();
        },
        20000));
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(fs::path(dispatched_[0]).parent_path(), home_.path() / "Uploads");
    EXPECT_EQ(dispatchedSize_, data.size());
    KxDataXfrStatus status{};
    KxGetDataXfrStatus(&status);
    EXPECT_EQ(status.state, 2u);
    EXPECT_EQ(window.tray().iconId(), ids::kIconRunning);
    window.Shutdown();
}

// beginModal stands for an open box, during which a double click must change nothing. After
// endModal the same double click stops the receiver.
TEST_F(ProgramUploadTest, DoubleClickTogglesTheReceiverOnlyWithoutABox) {
    CMainWindow window(environment_);
    window.Initialize();
    ASSERT_TRUE(window.receiver()->IsRunning());
    window.beginModal();
    window.onTrayDoubleClick();
    // The condition is never met, so this just runs the event loop for 100 ms and gives a wrongly
    // queued toggle the time to take effect.
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(window.receiver()->IsRunning());
    window.endModal();
    window.onTrayDoubleClick();
    EXPECT_TRUE(spinUntil([&] { return !window.receiver()->IsRunning(); }, 2000));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(window.tray().iconId(), ids::kIconStopped);
    window.Shutdown();
}

// The receiver is switched off first. The notification 4102 must leave it off and 4103 must start
// it again, with no box expected in either case.
TEST_F(ProgramUploadTest, AnAttachedDeviceRestartsAnEndedReceiverQuietly) {
    CMainWindow window(environment_);
    window.Initialize();
    window.onCommand(ids::kCmdToggleReceiver);
    ASSERT_FALSE(window.receiver()->IsRunning());
    window.onConnectionNotification(4102);  // lost: nothing to do
    EXPECT_FALSE(window.receiver()->IsRunning());
    window.connectionNotification(4103, 0);
    EXPECT_TRUE(window.receiver()->IsRunning());
    window.Shutdown();
}

// The test occupies the stream before the window starts, so the receiver cannot open it. The
// failure must appear as a box with the text for that cause, and the tray must show the stopped
// icon.
TEST_F(ProgramUploadTest, AStreamThatCannotOpenIsShownAndTheTrayShowsStopped) {
    KxConnection taken = open(2);
    CMainWindow window(environment_);
    ui::UiScript script;
    script.answerMessageBox(ui::IDOK);
    window.Initialize();
    ASSERT_TRUE(spinUntil([&] { return !script.messages().empty(); }, 5000));
    EXPECT_EQ(script.messages().front(), LoadResourceString(ids::kOpenFailedBase + 5));
    // The tray may change after the box has closed, so the event loop runs a little longer before
    // the icon is checked.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(window.tray().iconId(), ids::kIconStopped);
    window.Shutdown();
    // The stream was opened by the test and not by the window, so the test closes it itself after
    // the shutdown.
    KxConnectionClose(taken.stream);
}

}  // namespace
