#include <gtest/gtest.h>

#include "device/glyphon/pendown/PenDown.h"
#include "device/glyphon/pendown/TabletMouseSettings.h"
#include "device/kxmouse/KxMouse.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

using namespace glyphon;
namespace reg = zoq::platform::registry;

namespace {

class PenDownTest : public ::testing::Test {
protected:
    static reg::RegKey desktop() {
        return reg::RegKey::open(reg::HKEY_CURRENT_USER, "Control Panel\\desktop");
    }
    static reg::RegKey mouse() {
        return reg::RegKey::open(reg::HKEY_CURRENT_USER, "Control Panel\\Mouse");
    }
    static reg::RegKey tablet() {
        return reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey);
    }

    zoq::test::TempHome home_;
};

}  // namespace

TEST_F(PenDownTest, ReadingGivesTheDefaultsAndCreatesTheKeys) {
    EXPECT_FALSE(mouse());
    EXPECT_EQ(readTabletMouseSettings(), (TabletMouseSettings{2, 2, 500, 4}));
    EXPECT_TRUE(desktop());
    EXPECT_TRUE(mouse());
    EXPECT_TRUE(tablet());
}

TEST_F(PenDownTest, ValuesAreReadAsLeadingNumbers) {
    readTabletMouseSettings();
    struct Case {
        const char* text;
        std::int32_t speed;
    };
    const Case cases[] = {{"650abc", 650}, {"letters", 500}, {" -3", -3}, {"", 500}};
    for (const Case& c : cases) {
        mouse().setString("DoubleClickSpeed", c.text);
        EXPECT_EQ(readTabletMouseSettings().doubleClickSpeed, c.speed) << c.text;
    }
    mouse().setString("DoubleClickSpeed", std::string(150, '7'));  // longer than the buffer
    EXPECT_EQ(readTabletMouseSettings().doubleClickSpeed, 500);
}

TEST_F(PenDownTest, WritingStoresEachValueAsText) {
    writeTabletMouseSettings({4, 6, 400, 7});
    EXPECT_EQ(desktop().queryString("DoubleClickHeight"), "4");
    EXPECT_EQ(desktop().queryString("DoubleClickWidth"), "6");
    EXPECT_EQ(mouse().queryString("DoubleClickSpeed"), "400");
    EXPECT_EQ(tablet().queryString("MouseSpeed"), "7");
    EXPECT_EQ(readTabletMouseSettings(), (TabletMouseSettings{4, 6, 400, 7}));
}

TEST_F(PenDownTest, MappingGoesThroughKxmouse) {
    CPenDown penDown;
    std::int32_t button = 0;
    const std::pair<HRESULT (CPenDown::*)(), std::int32_t> cases[] = {
        {&CPenDown::setMappingToCenterButton, 3},
        {&CPenDown::setMappingToRightButton, 2},
        {&CPenDown::setMappingToLeftButton, 1},
    };
    for (const auto& [set, expected] : cases) {
        EXPECT_EQ((penDown.*set)(), S_OK);
        std::int32_t held = 0;
        KxTabletGetButtonMapInfo(0, &held);
        EXPECT_EQ(held, expected);
        ASSERT_EQ(penDown.getMappingToButton(&button), S_OK);
        EXPECT_EQ(button, expected);
    }
    EXPECT_EQ(penDown.getMappingToButton(nullptr), E_POINTER);
}
