/*
 * Drives the device state page against the real device server and a simulated notepad in a child
 * process, then reopens the page to see what the notepad kept. Bytes run from the server's COM1
 * through one pseudo-terminal pair, over the bridge, to the other pair and the simulator. The link
 * must be up and the simulator ready before a sheet is opened.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>
#include <memory>

#include "applet/tests/SlatewiseFixture.h"
#include "device/glyphon/GlyphonLoader.h"
#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/ChildProcess.h"

namespace {

using namespace slatewise::testing;

// The real device server, bound through the loader as the program binds it,
// and the simulated notepad program on the other end of a pseudo-terminal
// pair.
class EndToEndTest : public SlatewiseTest {
protected:
    EndToEndTest() {
        services_.glyphon = [] { return glyphon::loadGlyphonApplication(); };
    }
    void SetUp() override {
        // COM1 has to name the pseudo-terminal before KxStartup brings the link up.
        kxserial::setComDevicePath("COM1", ptyA_.slavePath());
        KxStartOptions options;
        options.host = true;
        ASSERT_EQ(KxStartup(options), 0);
        simulator_ = std::make_unique<kxtest::ChildProcess>(
            kxtest::testProgramDir() + "/../tests/NotepadSimulator",
            std::vector<std::string>{"--full-verbs", "--com1=" + ptyB_.slavePath()},
            simulatorHome_.path().string());
        // Waits for the simulator's own report, so that no page talks to a notepad still starting;
        // a failed assertion here keeps the test body from running.
        ASSERT_EQ(simulator_->line(), "ready 0");
    }
    void TearDown() override {
        // The simulator goes first, while the link and the bridge are still there.
        simulator_.reset();
        KxShutdown();
    }

    zoq::test::TempDir simulatorHome_;
    kxtest::PtyPair ptyA_;
    kxtest::PtyPair ptyB_;
    // Declared after both pairs because it is built from their masters; members are destroyed in
    // reverse order, so it also ends before they do.
    kxtest::PtyBridge bridge_{ptyA_.master(), ptyB_.master()};
    std::unique_ptr<kxtest::ChildProcess> simulator_;
};

TEST_F(EndToEndTest, ContrastAndNameReachTheNotepadAndComeBack) {
    {
        // This sheet is destroyed at the end of the block, so the values checked below come from a
        // newly opened page and not from controls that were just set.
        auto sheet = open(slatewise::kDeviceStatePage);
        auto& page = sheet->deviceState();
        ASSERT_TRUE(page.deviceOk()) << ::testing::PrintToString(takeShown());
        page.control<QAbstractButton>(1051)->click();
        page.control<QLineEdit>(1002)->setText("Zed");
        page.control<QSlider>(1023)->setValue(50);
        sheet->sheet().pressButton(zoq::platform::ui::SheetButton::OK);
        EXPECT_TRUE(page.deviceOk()) << ::testing::PrintToString(takeShown());
        sheet->sheet().saveCurrentSettingsIfNeeded();
    }
    auto sheet = open(slatewise::kDeviceStatePage);
    auto& page = sheet->deviceState();
    ASSERT_TRUE(page.deviceOk());
    EXPECT_EQ(page.control<QLineEdit>(1002)->text(), "Zed");
    // Position 50 is sent as contrast 32 and comes back as 51, so the expected value takes the
    // same way through both conversions.
    EXPECT_EQ(page.control<QSlider>(1023)->value(), contrastPercent(contrastFromPercent(50)));
    EXPECT_TRUE(takeShown().empty());
}

}  // namespace
