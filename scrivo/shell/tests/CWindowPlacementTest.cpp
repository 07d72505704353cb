/*
 * Checks how a window placement is preset, stored, loaded and applied. PresetWindowPlacement fills
 * in a default from the work area, Load replaces it with stored values, and Restore does the
 * loading and then applies the rectangle to a widget if it meets the screen. The order matters: a
 * preset made after loading would overwrite what was stored.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Placement.h"
#include "scrivo/shell/CWindowPlacement.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr const char* kSection = "ZOQ\\Scrivo\\Display Settings";

struct PresetCase {
    ui::Rect workArea;
    int showCmd;
    ui::Rect normal;
};

class PlacementPresets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PlacementPresets, CentreOrMaximise) {
    const PresetCase& c = GetParam();
    CWindowPlacement placement;
    PresetWindowPlacement(placement, c.workArea);
    EXPECT_EQ(placement.showCmd, c.showCmd);
    EXPECT_EQ(placement.rcNormalPosition, c.normal);
    EXPECT_EQ(placement.flags, 0);
    EXPECT_EQ(placement.ptMinPosition.x, -1);
    EXPECT_EQ(placement.ptMaxPosition.y, -1);
}

// A work area no wider than 800 or no higher than 600 is maximised. At 801 × 601 four fifths would
// be 640 × 480, so the minimum of 800 × 600 applies. For 1280 × 1024 the size is 1024 × 819 and
// the margins are 128 and 205 / 2 = 102, which puts the bottom at 921.
INSTANTIATE_TEST_SUITE_P(
    Table, PlacementPresets,
    ::testing::Values(PresetCase{{0, 0, 800, 600}, ui::SW_SHOWMAXIMIZED, {0, 0, 800, 600}},
                      PresetCase{{0, 0, 801, 600}, ui::SW_SHOWMAXIMIZED, {0, 0, 801, 600}},
                      PresetCase{{0, 0, 801, 601}, ui::SW_SHOWNORMAL, {0, 0, 800, 600}},
                      // Four fifths, never below 800 × 600; halves are truncated.
                      PresetCase{{0, 0, 1001, 751}, ui::SW_SHOWNORMAL, {100, 75, 900, 675}},
                      PresetCase{{0, 0, 1280, 1024}, ui::SW_SHOWNORMAL, {128, 102, 1152, 921}},
                      // Measured from the work area's corner: a panel above or left stays clear.
                      PresetCase{{64, 32, 1088, 800}, ui::SW_SHOWNORMAL, {166, 109, 985, 723}},
                      PresetCase{{0, 32, 800, 632}, ui::SW_SHOWMAXIMIZED, {0, 32, 800, 632}}));

class WindowPlacementStore : public ::testing::Test {
protected:
    WindowPlacementStore() {
        app.setRegistryKey("ZOQ");
        app.setProfileName("Scrivo");
    }
    // Declared before app, so the temporary home is set up first and torn down last.
    zoq::test::TempHome home;
    ui::App app;
};

TEST_F(WindowPlacementStore, ValuesRoundTripAndOverrideThePresets) {
    CWindowPlacement saved;
    // Each value differs from the preset made below and no two coordinates are equal, so a field
    // that is skipped or swapped shows up.
    saved.showCmd = ui::SW_SHOWMAXIMIZED;
    saved.flags = 2;
    saved.ptMinPosition = {-5, -6};
    saved.ptMaxPosition = {7, 8};
    saved.rcNormalPosition = {10, 20, 310, 220};
    saved.Save(kSection);
    // Pins the stored form: the right edge, 310, and not the width, 300.
    EXPECT_EQ(app.getProfileInt(kSection, "wp.right", 0), 310);

    CWindowPlacement loaded;
    PresetWindowPlacement(loaded, {0, 0, 1024, 768});
    loaded.Load(kSection);
    EXPECT_EQ(loaded.showCmd, ui::SW_SHOWMAXIMIZED);
    EXPECT_EQ(loaded.flags, 2);
    EXPECT_EQ(loaded.ptMinPosition.x, -5);
    EXPECT_EQ(loaded.ptMinPosition.y, -6);
    EXPECT_EQ(loaded.ptMaxPosition.x, 7);
    EXPECT_EQ(loaded.ptMaxPosition.y, 8);
    EXPECT_EQ(loaded.rcNormalPosition, (ui::Rect{10, 20, 310, 220}));
}

TEST_F(WindowPlacementStore, NothingStoredKeepsThePresetAndApplies) {
    CWindowPlacement placement;
    PresetWindowPlacement(placement, {0, 0, 1024, 768});
    QWidget window;
    EXPECT_TRUE(placement.Restore(kSection, &window));
    EXPECT_EQ(placement.rcNormalPosition, (ui::Rect{102, 77, 921, 691}));
    // The edges become a size: 921 - 102 = 819 and 691 - 77 = 614.
    EXPECT_EQ(window.size(), QSize(819, 614));
}

TEST_F(WindowPlacementStore, OffScreenRectangleIsNotApplied) {
    app.writeProfileInt(kSection, "wp.left", 5000);
    app.writeProfileInt(kSection, "wp.right", 5400);
    app.writeProfileInt(kSection, "wp.top", 5000);
    app.writeProfileInt(kSection, "wp.bottom", 5300);
    CWindowPlacement placement;
    PresetWindowPlacement(placement, {0, 0, 1024, 768});
    QWidget window;
    // An unusual geometry, so that any change made by the refused restore is noticed.
    window.setGeometry(1, 2, 123, 45);
    EXPECT_FALSE(placement.Restore(kSection, &window));
    EXPECT_EQ(window.geometry(), QRect(1, 2, 123, 45));
}

TEST(PlacementOnScreen, MeetsOrMissesThePrimaryScreen) {
    // Right and bottom edges are exclusive: a rectangle ending at 1 still covers pixel 0, one
    // ending at 0 does not. On the far side 799, 599 is the last pixel of an 800 × 600 screen, and
    // 800 lies just past it.
    EXPECT_TRUE(PlacementIsOnScreen({-100, -100, 1, 1}, 800, 600));
    EXPECT_FALSE(PlacementIsOnScreen({-100, -100, 0, 0}, 800, 600));
    EXPECT_FALSE(PlacementIsOnScreen({800, 0, 900, 100}, 800, 600));
    EXPECT_TRUE(PlacementIsOnScreen({799, 599, 900, 700}, 800, 600));
}

}  // namespace
