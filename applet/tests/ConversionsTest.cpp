#include <gtest/gtest.h>

#include "applet/ComDeviceStatePage.h"
#include "applet/ComMouseModePage.h"
#include "device/glyphon/pendown/TabletMouseSettings.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

namespace {

TEST(ConversionsTest, ContrastBothWays) {
    const struct {
        int contrast;
        int percent;
    } shown[] = {{63, 100}, {0, 0}, {32, 51}, {16, 25}};
    for (const auto& c : shown) {
        EXPECT_EQ(contrastPercent(c.contrast), c.percent) << c.contrast;
    }
    const struct {
        int percent;
        int sent;
    } sent[] = {{25, 16}, {50, 32}, {100, 63}, {99, 63}};
    for (const auto& c : sent) {
        EXPECT_EQ(contrastFromPercent(c.percent), c.sent) << c.percent;
    }
}

TEST(ConversionsTest, DeviceClockTextHasItsHourInTwelveHourForm) {
    // TZ=UTC and the C locale in tests: "%c" is "Thu Nov 14 13:05:00 2024".
    const struct {
        std::int64_t seconds;
        const char* expected;
    } cases[] = {
        {1731589500, "Thu Nov 14 01:05:00 2024 PM"},  // 13:05
        {1731544200, "Thu Nov 14 12:30:00 2024 AM"},  // 00:30
        {1731587400, "Thu Nov 14 00:30:00 2024 PM"},  // 12:30
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deviceStateTimeText(c.seconds), c.expected);
    }
}

TEST(ConversionsTest, DoubleClickSpeedAndArea) {
    EXPECT_EQ(doubleClickSliderPosition(500), 50);
    EXPECT_EQ(doubleClickTimeMs(25), 1000);
    EXPECT_EQ(doubleClickTimeMs(100), 250);
    // A stored time of 0 does not divide by zero.
    EXPECT_EQ(doubleClickSliderPosition(0), 100);
}

}  // namespace
