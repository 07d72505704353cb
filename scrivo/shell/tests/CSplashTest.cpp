/*
 * Checks the splash window from its text helpers to its closing, and the version text of the about
 * box. The text tests write registry values first and then call ReadSplashTexts, which settles the
 * version before it reads the name and company below that version's key. The window tests create a
 * splash, check the pointer, show it, and then let a key press or the running out of its time
 * decide whether it closes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>

#include "platform/cmdline/CommandLine.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/UiScript.h"
#include "scrivo/shell/CAboutDlg.h"
#include "scrivo/shell/CSplash.h"

namespace reg = zoq::platform::registry;
namespace ui = zoq::platform::ui;

namespace {

constexpr const char* kProductKey = "SOFTWARE\\ZOQ\\ZOQ Scrivello Pro";

TEST(CSplashTest, FaceNamesLongerThan32CharactersBecomeArial) {
    const std::string fits(32, 'f');
    EXPECT_EQ(SplashFaceName(fits), fits);
    EXPECT_EQ(SplashFaceName(std::string(33, 'f')), "Arial");
}

TEST(CSplashTest, LinesStartBelowTwoThirdsOfThePicture) {
    EXPECT_EQ(SplashLineTop(300, 12, 0), 50 + 150);
    EXPECT_EQ(SplashLineTop(301, 12, 2), 50 + 150 + 24);  // whole-number divisions
}

TEST(CSplashTest, MissingVersionReadsTheOneDotZeroKey) {
    zoq::test::TempHome home;
    reg::RegKey release =
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\1.0");
    ASSERT_TRUE(release);
    release.setString("Name", "Scrivello Pro");
    release.setString("Company", "ZOQ");
    // No "Current Version" value was written, so the version falls back to 1.0, which also selects
    // the subkey holding the name and company.
    const SplashTexts texts = ReadSplashTexts();
    EXPECT_EQ(texts.version, "1.0");
    EXPECT_EQ(texts.name, "Scrivello Pro");
    EXPECT_EQ(texts.company, "ZOQ");
}

TEST(CSplashTest, TextsFollowTheCurrentVersionAndStopAtAMissingName) {
    zoq::test::TempHome home;
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kProductKey).setString("Current Version", "2.5");
    // The name is left out on purpose: reading ends there, so the company comes back empty
    // although it is stored.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\2.5")
        .setString("Company", "ZOQ");
    const SplashTexts texts = ReadSplashTexts();
    EXPECT_EQ(texts.version, "2.5");
    EXPECT_EQ(texts.name, "");
    EXPECT_EQ(texts.company, "");
}

TEST(CSplashTest, AFreshInstallationNamesTheUser) {
    zoq::test::TempHome home;
    std::unique_ptr<CSplash> splash = CSplash::Create();
    ASSERT_NE(splash, nullptr);
    // Guards the next comparison, which two empty strings would also pass.
    EXPECT_FALSE(SplashUserName().empty());
    EXPECT_EQ(splash->Name(), SplashUserName());
}

// The about box says which version of the suite runs, and from which commit.
TEST(CSplashTest, TheAboutBoxNamesTheVersionAndCommit) {
    const std::string text = CAboutDlg::VersionText();
    const std::string version(zoq::platform::cmdline::suiteVersion());
    EXPECT_EQ(text.rfind("Version " + version + " (commit ", 0), 0u) << text;
    EXPECT_EQ(text.find("unknown"), std::string::npos) << text;
    ui::UiScript script;
    std::string shown;
    // The answer must be registered before doModal. Without a matching label, shown stays empty
    // and the final comparison fails.
    script.answerDialog(CAboutDlg::kTemplate, [&](ui::Dialog& d) {
        if (auto* label = d.findChild<QLabel*>(QStringLiteral("version"))) {
            shown = label->text().toStdString();
        }
    });
    CAboutDlg about;
    about.doModal();
    EXPECT_EQ(shown, text);
}

TEST(CSplashTest, MissingBitmapMeansNoSplash) {
    EXPECT_EQ(CSplash::Create(999), nullptr);
}

TEST(CSplashTest, EscClosesAtOnce) {
    zoq::test::TempHome home;
    std::unique_ptr<CSplash> splash = CSplash::Create();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(4 + 2, 2 + 2));
    splash->ShowCentred();
    EXPECT_FALSE(splash->IsClosed());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the result can be checked without running
    // an event loop; the event stays on the stack.
    QCoreApplication::sendEvent(splash.get(), &esc);
    EXPECT_TRUE(splash->IsClosed());
    QElapsedTimer clock;
    clock.start();
    // Waiting on a splash that is already closed has to return at once instead of sitting out the
    // display time.
    splash->WaitUntilClosed();
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(CSplashTest, OtherKeysDoNotClose) {
    zoq::test::TempHome home;
    std::unique_ptr<CSplash> splash = CSplash::Create();
    ASSERT_NE(splash, nullptr);
    splash->ShowCentred();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(splash.get(), &key);
    EXPECT_FALSE(splash->IsClosed());
    splash->Close();
}

TEST(CSplashTest, ClosesByItselfWhenItsTimeIsUp) {
    zoq::test::TempHome home;
    // The short time of 30 lets the wait below end by itself, with no key sent.
    std::unique_ptr<CSplash> splash = CSplash::Create(CSplash::kBitmap, 30);
    ASSERT_NE(splash, nullptr);
    splash->ShowCentred();
    splash->WaitUntilClosed();
    EXPECT_TRUE(splash->IsClosed());
    EXPECT_FALSE(splash->isVisible());
    // It paints its picture and texts without complaint.
    EXPECT_FALSE(splash->grab().isNull());
}

}  // namespace
