/*
 * Checks the pure conversions between the notepad's or the mouse's values and what the pages show,
 * using fixed pairs and no device.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "applet/ComDeviceStatePage.h"
#include "applet/ComMouseModePage.h"
#include "applet/ComSlatewisePage.h"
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

TEST(ConversionsTest, TheClockIsShownInTheLocalesFormOrAsUnknown) {
    // 13:05 UTC on 14 November 2024; the space before "PM" differs between
    // locale data versions.
    const struct {
        const char* locale;
        std::int64_t seconds;
        const char* starts;
        const char* ends;
    } cases[] = {
        {"en_US", 1731589500, "11/14/24 1:05", "PM"},
        {"de_DE", 1731589500, "14.11.24 13:05", "13:05"},
        {"en_US", 0, "unknown", "unknown"},
        {"de_DE", -5, "unknown", "unknown"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const std::string shown = notepadClockText(c.seconds);
        EXPECT_TRUE(shown.starts_with(c.starts) && shown.ends_with(c.ends))
            << c.locale << ": " << shown;
    }
    // The default locale belongs to the whole process, so later tests would otherwise run with the
    // last case's German one.
    QLocale::setDefault(QLocale::system());
}

TEST(ConversionsTest, DoubleClickSpeedAndArea) {
    // Position and time multiply to 25000: 500 ms gives 50, position 25 gives 1000 ms and position
    // 100 gives 250 ms.
    EXPECT_EQ(doubleClickSliderPosition(500), 50);
    EXPECT_EQ(doubleClickTimeMs(25), 1000);
    EXPECT_EQ(doubleClickTimeMs(100), 250);
    // A stored time of 0 does not divide by zero.
    EXPECT_EQ(doubleClickSliderPosition(0), 100);
}

}  // namespace
