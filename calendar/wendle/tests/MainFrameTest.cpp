/*
 * Drives the tray frame with its worker inside the test process, then the built program as a child
 * process. The fixture's frame gets its work from a factory that shares a set of counters, so a
 * test sees a run as a count going up. Tests that look for a later run first wait for the one
 * createFrame() starts, so that the next count can be put down to the command or broadcast under
 * test. The last test does without the fixture and watches the instance lock from outside to tell
 * how far a child has come.
 */
#include "calendar/wendle/MainFrame.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <chrono>
#include <csignal>

#include "calendar/wendle/WendleApp.h"
#include "calendar/wendle/WendleProfile.h"
#include "calendar/wendle/WendlePrompter.h"
#include "calendar/wendle/tests/CountingWork.h"
#include "platform/bus/BusService.h"
#include "platform/bus/SingleInstance.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/Window.h"

namespace ui = zoq::platform::ui;

namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` or five seconds have passed. What the
// worker counts and the lock another process takes come with no event to
// this thread, so they are looked at again every 10 ms as well.
template <typename Predicate>
bool processUntil(Predicate done) {
    return zoq::test::processEventsUntil(done, 5s, 10ms);
}

// Members are built in the order declared and destroyed in reverse, so the temporary home is there
// before the application and the frame and outlives both. A failed ASSERT in SetUp() keeps the
// test body from running without its resources.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(app_.loadResourceLibrary("WendleRes.dll", "missing %s")); }

    zoq::test::TempHome home_;
    ui::App app_;
    std::shared_ptr<WorkCounts> counts_ = std::make_shared<WorkCounts>();
    // The factory holds its own shared_ptr to the counters, so they live as long as any work that
    // still counts on them.
    CMainFrame frame_{[counts = counts_] { return std::make_unique<CountingWork>(counts); }};
};

TEST_F(MainFrameTest, StartsAFirstRunAndRunsWithoutATray) {
    ASSERT_TRUE(frame_.createFrame());
    EXPECT_TRUE(counts_->waitFor(counts_->runs, 1));
    EXPECT_FALSE(frame_.isVisible());
    EXPECT_EQ(frame_.windowTitle(), "Wendle Ink Support");
    EXPECT_EQ(frame_.trayIcon().id(), CMainFrame::kTrayId);
    EXPECT_EQ(frame_.trayIcon().tip(), "Wendle Ink Support");
}

// 80 characters go in and 63 must be shown, and adding the icon again must not bring the full text
// back.
TEST_F(MainFrameTest, TipIsCutTo63Characters) {
    zoq::platform::ui::TrayIcon icon(7);
    icon.add(std::string(80, 'x'), QIcon());
    EXPECT_EQ(icon.shownTip().size(), 63);
    icon.readd();
    EXPECT_EQ(icon.shownTip().size(), 63);
    EXPECT_EQ(icon.id(), 7U);
}

TEST_F(MainFrameTest, TrayMenuCommandsRunAboutAndExit) {
    ASSERT_TRUE(frame_.createFrame());
    ASSERT_TRUE(counts_->waitFor(counts_->runs, 1));

    // Answers are queued before the notification, because the menu and the dialog are answered
    // inside onTrayNotify(): aboutShown is checked right after it returns, with no event loop in
    // between.
    ui::UiScript script;
    script.answerMenu(CMainFrame::kCommandRunNow);
    frame_.onTrayNotify(CMainFrame::kButtonUp);
    EXPECT_TRUE(counts_->waitFor(counts_->runs, 2));

    bool aboutShown = false;
    script.answerMenu(CMainFrame::kCommandAbout);
    script.answerDialog(CMainFrame::kAboutDialog, [&](ui::Dialog&) { aboutShown = true; });
    frame_.onTrayNotify(CMainFrame::kRightButtonUp);
    EXPECT_TRUE(aboutShown);

    // Only button releases open the menu.
    frame_.onTrayNotify(0x0200);
    // No answer is queued here, so a menu opened by the message above would have found none.
    EXPECT_TRUE(script.unanswered().empty());

    int settingsOpened = 0;
    frame_.setSettingsHook([&](CMainFrame&) { ++settingsOpened; });
    EXPECT_TRUE(ui::sendCommand(&frame_, CMainFrame::kCommandSettings));
    EXPECT_EQ(settingsOpened, 1);

    script.answerMenu(CMainFrame::kCommandExit);
    frame_.onTrayNotify(CMainFrame::kButtonUp);
    // The worker must have stopped by the time the exit command returns; nothing waits for it
    // here.
    EXPECT_FALSE(frame_.worker().running());
}

TEST_F(MainFrameTest, BroadcastStartsARun) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // Connected before the frame exists, and the first run is waited for below, so the second
    // count comes from the broadcast.
    ASSERT_TRUE(zoq::platform::bus::connectMervane(bus, &frame_, SLOT(onMervane())));
    ASSERT_TRUE(frame_.createFrame());
    ASSERT_TRUE(counts_->waitFor(counts_->runs, 1));
    ASSERT_TRUE(zoq::platform::bus::emitMervane(bus));
    // The slot is called from the event loop, so a plain wait on the counter would block its
    // delivery.
    EXPECT_TRUE(processUntil([&] { return counts_->runs >= 2; }));
}

TEST_F(MainFrameTest, WorkerMessagesAreAskedOnTheUiThread) {
    WendlePrompter prompter(&frame_);
    zoq::platform::ScopedPrompter installed(prompter);
    ui::UiScript script;
    script.answerMessageBox(ui::IDYES);
    ASSERT_TRUE(frame_.createFrame());
    std::atomic<bool> answered{false};
    // Starts as No, so the Yes checked below can only come from the scripted message box.
    zoq::platform::PromptAnswer answer = zoq::platform::PromptAnswer::No;
    frame_.worker().post([&] {
        // The answer is written before the atomic flag is set, so the test thread may read it once
        // it has seen the flag.
        answer = zoq::platform::prompt("Go on?", zoq::platform::PromptButtons::YesNo);
        answered = true;
    });
    // The worker waits until the UI thread has shown the question.
    EXPECT_TRUE(processUntil([&] { return answered.load(); }));
    EXPECT_EQ(answer, zoq::platform::PromptAnswer::Yes);
    ASSERT_EQ(script.messages().size(), 1U);
    EXPECT_NE(script.messages()[0].find("Go on?"), std::string::npos);
}

// The program itself, on a fresh data root.
TEST(WendleProgramTest, RunsOncePerSessionWithTheProfileDefaults) {
    zoq::test::TempHome home;
    const QString program = QString::fromLocal8Bit(qgetenv("WENDLE"));
    ASSERT_FALSE(program.isEmpty());
    // Built from the same name the program locks, so the test can watch the lock without taking
    // it.
    const auto lock = zoq::platform::bus::instanceLockPath(kWendleMutex);
    ASSERT_TRUE(lock);

    QProcess first;
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // Waiting for the lock settles which process is the first; a second one started earlier could
    // win it.
    ASSERT_TRUE(processUntil([&] { return zoq::platform::ipc::FileLock::isHeld(*lock); }));

    QProcess second;
    second.start(program, {});
    EXPECT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(first.state(), QProcess::Running);

    const CWendleProfile profile = makeWendleProfile();
    for (std::string_view section : {kSectionQuiren, kSectionOutlook}) {
        // Both reads pass a fallback, so a value that was not written passes too, as long as
        // kDefaultTimeRange is 30.
        EXPECT_EQ(profile.GetProfileInt(section, kValueEnable, 0), 0);
        EXPECT_EQ(profile.GetProfileInt(section, kValueTimeRange, kDefaultTimeRange), 30);
    }

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // SIGKILL leaves the process no chance to clean up, so the lock has to go with the process
    // itself.
    EXPECT_TRUE(first.waitForFinished(5000));
    EXPECT_FALSE(zoq::platform::ipc::FileLock::isHeld(*lock));

    // The end of the session (SIGTERM) ends a running Wendle in order.
    QProcess third;
    third.start(program, {});
    ASSERT_TRUE(third.waitForStarted());
    ASSERT_TRUE(processUntil([&] { return zoq::platform::ipc::FileLock::isHeld(*lock); }));
    third.terminate();
    EXPECT_TRUE(third.waitForFinished(5000));
    // QProcess reports a process that dies of the signal as CrashExit, so NormalExit shows that
    // the program handled SIGTERM and returned.
    EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
}

}  // namespace
