/*
 * Exercises the mouse library through its public calls: the mapping with and without an open, the
 * mapping as a second process reads it, and the speed taken from the settings key.
 */
#include <gtest/gtest.h>

#include "device/kxmouse/KxMouse.h"
#include "device/testsupport/ChildProcess.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

namespace reg = zoq::platform::registry;

namespace {

class KxMouseTest : public ::testing::Test {
protected:
    zoq::test::TempHome home_;
};

std::int32_t mapping() {
    // Starts at an impossible button, so a call that answers 0 without writing the mapping still
    // fails the comparison.
    std::int32_t button = -1;
    EXPECT_EQ(KxTabletGetButtonMapInfo(0, &button), 0);
    return button;
}

}  // namespace

TEST_F(KxMouseTest, MappingCallsWorkInAnyOrderWithOrWithoutAnOpen) {
    EXPECT_EQ(mapping(), kTabletLeftButton);
    EXPECT_EQ(KxTabletSetButtonMapInfo(0, kTabletMiddleButton, 0), 0);
    EXPECT_EQ(mapping(), kTabletMiddleButton);
    EXPECT_EQ(KxTabletClose(), 0);
    EXPECT_EQ(KxTabletOpen(), 0);
    EXPECT_EQ(KxTabletOpen(), 0);
    EXPECT_EQ(KxTabletSetButtonMapInfo(0, kTabletRightButton, 0), 0);
    EXPECT_EQ(KxTabletClose(), 0);
    EXPECT_EQ(mapping(), kTabletRightButton);

    // Refused arguments change nothing.
    EXPECT_EQ(KxTabletSetButtonMapInfo(0, 4, 0), 1);
    // Only 0 is accepted for `which`, even when the button itself is valid.
    EXPECT_EQ(KxTabletSetButtonMapInfo(1, kTabletLeftButton, 0), 1);
    EXPECT_EQ(KxTabletGetButtonMapInfo(0, nullptr), 1);
    EXPECT_EQ(mapping(), kTabletRightButton);
}

TEST_F(KxMouseTest, AnotherProcessSeesTheLastMappingSet) {
    ASSERT_EQ(KxTabletSetButtonMapInfo(0, kTabletMiddleButton, 0), 0);
    kxtest::ChildProcess probe(KXMOUSE_PROBE, {});
    EXPECT_EQ(probe.line(), "button 3 result 0");
}

// The speed lives in a static of the process, so the 7 stays for any test that runs later in the
// same process.
TEST_F(KxMouseTest, SettingsChangedTakesUpTheMouseSpeed) {
    KxTabletState state{};
    ASSERT_EQ(KxTabletGetState(&state), 0);
    EXPECT_EQ(KxTabletSettingsChanged(), 1);  // nothing written yet
    reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey);
    // Written as text because KxTabletSettingsChanged reads the value as a string and parses it.
    ASSERT_EQ(key.setString(kMouseSpeedValue, "7"), reg::ERROR_SUCCESS);
    EXPECT_EQ(KxTabletSettingsChanged(), 0);
    ASSERT_EQ(KxTabletGetState(&state), 0);
    EXPECT_EQ(state.mouseSpeed, 7);
}
