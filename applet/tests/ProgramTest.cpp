#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "applet/ComInkMenuPage.h"
#include "applet/SlatewiseRegistry.h"
#include "platform/bus/BusScope.h"
#include "platform/registry/Registry.h"
#include "platform/testing/BusNameWait.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"

namespace {

namespace reg = zoq::platform::registry;

// The program as a user starts it, on a fresh data root, from an
// installation without the device server: every notepad contact fails at
// once, as with no notepad.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        std::filesystem::create_directories(install_.path() / "lib");
        std::filesystem::create_symlink(std::getenv("SLATEWISE_RESOURCES"),
                                        install_.path() / "lib" / "libSlatewiseResources.so");
    }
    ~ProgramTest() override {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished();
        }
    }
    QProcess& start(const QStringList& arguments = {}) {
        processes_.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes_.back();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromLocal8Bit(std::getenv("SLATEWISE_PROGRAM")), arguments);
        EXPECT_TRUE(process.waitForStarted());
        return process;
    }
    // The program's files come with no event to this process, so they are
    // looked at again every 10 ms.
    static bool within(int ms, const std::function<bool()>& done) {
        return zoq::test::processEventsUntil(done, std::chrono::milliseconds(ms),
                                             std::chrono::milliseconds(10));
    }
    static QString sheetName() {
        return zoq::platform::bus::scopedBusName(QStringLiteral("com.zoq.Slatewise"));
    }
    static bool sheetIsPublished() {
        return zoq::test::waitUntilNameOwned(sheetName(), std::chrono::seconds(15));
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir install_;
    zoq::test::ScopedEnv installRoot_{"ZOQ_INSTALL_ROOT", install_.path().string()};
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(ProgramTest, ASecondStartRaisesTheFirstSheetUntilThatOneIsGone) {
    QProcess& first = start();
    ASSERT_TRUE(sheetIsPublished());

    // First run: the settings folder is made and recorded; the reminder and
    // the edit permission have no values yet.
    const auto folder = home_.path() / "ZOQ" / "ZOQ Scrivello Pro" / "Penvara";
    EXPECT_TRUE(within(10000, [&] { return std::filesystem::is_directory(folder); }));
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, slatewise::kPropertiesKey);
    EXPECT_TRUE(key.queryString("SettingsFilesFolder").has_value());
    EXPECT_FALSE(key.queryDword("HideNewPadReminder").has_value());
    EXPECT_FALSE(ComInkMenuPage::actionEditEnabled());

    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(30000)) << "it opened a sheet of its own";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();  // a crash: the lock goes with the process
    first.waitForFinished();
    QProcess& third = start();
    ASSERT_TRUE(sheetIsPublished());
    EXPECT_FALSE(third.waitForFinished(1000)) << "its own sheet is open";
}

// The session's end (SIGTERM) leaves the sheet without applying anything and
// ends through the applet's stop: status 0, the sheet's name given back.
TEST_F(ProgramTest, TheSessionsEndEndsTheProgramInOrder) {
    QProcess& running = start();
    ASSERT_TRUE(sheetIsPublished());
    ASSERT_EQ(::kill(static_cast<pid_t>(running.processId()), SIGTERM), 0);
    ASSERT_TRUE(running.waitForFinished(30000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_TRUE(zoq::test::waitUntilNameFree(sheetName(), std::chrono::seconds(5)));
}

TEST_F(ProgramTest, APageNumberAlwaysOpensANewSheet) {
    QProcess& first = start();
    ASSERT_TRUE(sheetIsPublished());
    QProcess& second = start({"2"});
    EXPECT_FALSE(second.waitForFinished(4000)) << "a sheet of its own";
    EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
