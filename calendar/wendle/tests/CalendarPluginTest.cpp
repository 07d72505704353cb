#include "calendar/wendle/CalendarPlugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calendar/wendle/tests/TestCalendarControl.h"
#include "platform/testing/TempDir.h"

using testing::ElementsAre;

namespace {

// Given to TestCalendarControl to choose the call that fails: the factory or Initialize.
constexpr int kFailFactory = 1;
constexpr int kFailInitialize = 2;

CalendarPlugin testPlugin(const char* library = "TestCalendar") {
    return CalendarPlugin({library, kQuirenFactoryName, kQuirenReleaseName});
}

const CalendarPlugin::Texts kTexts{"Title", "Label", "*", std::nullopt};

TEST(CalendarPluginTest, BindsInitialisesAndUnloadsInOrder) {
    zoq::test::TempHome home;
    const TestCalendarControl control;
    CalendarPlugin plugin = testPlugin();
    ASSERT_TRUE(plugin.load(kTexts));
    EXPECT_TRUE(plugin.ready());
    // Loading again leaves the plug-in as it is.
    EXPECT_TRUE(plugin.load({"Other", "Other", "Other", std::nullopt}));
    // The text comes from the loaded library; without one, message() gives an empty string, as the
    // last test shows.
    EXPECT_EQ(plugin.message(7), "test calendar error 7");
    plugin.unload();
    EXPECT_FALSE(plugin.ready());
    // The log has one "Initialize" with the first texts, so the second load() returned true
    // without calling the plug-in.
    EXPECT_THAT(control.log(),
                ElementsAre("Factory", "Initialize Title|Label|*", "Terminate", "Release"));
}

TEST(CalendarPluginTest, FailuresLeaveTheCalendarUnavailable) {
    zoq::test::TempHome home;
    struct Case {
        int failures;
        std::vector<std::string> calls;
    };
    // When the factory fails there is no object to end, so nothing follows it. When Initialize
    // fails the object exists, and it still gets Terminate and Release.
    const Case cases[] = {
        {kFailFactory, {"Factory"}},
        // Terminate, release and unload, in this order.
        {kFailInitialize, {"Factory", "Initialize Title|Label|*", "Terminate", "Release"}},
    };
    for (const Case& c : cases) {
        const TestCalendarControl control(c.failures);
        CalendarPlugin plugin = testPlugin();
        EXPECT_FALSE(plugin.load(kTexts));
        EXPECT_FALSE(plugin.ready());
        EXPECT_EQ(plugin.app(), nullptr);
        EXPECT_EQ(control.log(), c.calls) << c.failures;
    }
}

TEST(CalendarPluginTest, MissingLibraryOrExportIsUnavailable) {
    zoq::test::TempHome home;
    for (const char* library : {"TestCalendarNoRelease", "NoSuchCalendar.dll"}) {
        CalendarPlugin plugin = testPlugin(library);
        EXPECT_FALSE(plugin.load(kTexts)) << library;
        EXPECT_EQ(plugin.message(1), "");
    }
}

}  // namespace
