#include <gtest/gtest.h>

#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

TEST(AlmFormatTest, ConversionsMatchTheirValues) {
    struct Case {
        const char* templ;
        std::vector<AlmValue> values;
        const char* expected;
    };
    const Case cases[] = {
        {"held %ld, needed %d", {3LL, 5LL}, "held 3, needed 5"},
        {"%s!", {std::string("name")}, "name!"},
        {"%05lx|%-3d|", {255LL, 7LL}, "000ff|7  |"},
        {"100%%", {}, "100%"},
        // A value of the other kind shows as its own kind; a conversion without
        // a value prints as it stands.
        {"%s and %d", {5LL, std::string("x")}, "5 and x"},
        {"%d %d", {1LL}, "1 %d"},
        {"%n%p", {1LL, 2LL}, "%n%p"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(almutil::format(c.templ, c.values, 1024), c.expected) << c.templ;
    }
    EXPECT_EQ(almutil::format("abcdef", {}, 4), "abc");
    EXPECT_EQ(almutil::format("abcdef", {}, 0), "");
}

TEST(AlmErrorTest, RaiseLeavesThePendingErrorWithItsSetting) {
    almutil::clearError();
    EXPECT_EQ(almutil::lastErrorNumber(), 0);
    EXPECT_FALSE(almutil::pendingError());
    {
        almutil::ScopedErrorSetting outer(44, 0);
        almutil::ScopedErrorSetting inner(44, 2);
        EXPECT_EQ(almutil::errorMode(44), 2);
        try {
            almutil::raise(44, {1LL, 2LL}, "source");
        } catch (CAlmException& e) {
            e.setCaught(true);
            EXPECT_EQ(e.mode(), 2);
        }
    }
    EXPECT_EQ(almutil::errorMode(44), -1);
    const auto pending = almutil::pendingError();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->number(), 44);
    EXPECT_EQ(pending->source(), "source");
    EXPECT_TRUE(pending->caught());  // the thrown copy and the pending one are one object
    EXPECT_EQ(almutil::lastErrorNumber(), 44);
    almutil::clearError();
    EXPECT_EQ(almutil::lastErrorNumber(), 0);
}

TEST(AlmErrorTest, ReportGoesThroughTheRegisteredHook) {
    static int hookCalls = 0;
    int window = 0;
    ASSERT_TRUE(
        almutil::setErrorHook(&window, [](void*, int reason) { return hookCalls += reason, 0; }));
    almutil::setError(9);
    almutil::pendingError()->report();
    EXPECT_EQ(hookCalls, 1);
    almutil::setErrorHook(&window, nullptr);
    almutil::pendingError()->report();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(almutil::reportAtOnce());
    almutil::clearError();
}

TEST(AlmResourceTest, SessionStringsExist) {
    const almutil::ResourceModule* module = almutil::resourceModule();
    ASSERT_NE(module, nullptr);
    for (int id : {1, 9, 10003}) {
        EXPECT_TRUE(module->loadString(id)) << id;
    }
    EXPECT_FALSE(module->loadString(424242));
}

TEST(AlmDateTest, DayCodeIsTheWeekdayOrTwelve) {
    const struct {
        AlmDateTime value;
        int code;
    } cases[] = {{{2024, 3, 1, 0, 0, 0, 0}, 5},
                 {{2024, 3, 3, 0, 0, 0, 0}, 0},
                 {{1, 1, 1, 1, 1, 1, 1}, 12},
                 {{2024, 2, 30, 0, 0, 0, 0}, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(almutil::dayCode(&c.value), c.code);
    }
    EXPECT_EQ(almutil::dayCode(nullptr), 12);
}

TEST(AlmTextTest, PrefixComparisons) {
    EXPECT_EQ(almutil::comparePrefixNoCase("nab Address", "NAB", 3), 0);
    EXPECT_NE(almutil::comparePrefix("nab Address", "NAB", 3), 0);
    EXPECT_EQ(almutil::comparePrefix("http://x", "http://", 7), 0);
    EXPECT_NE(almutil::comparePrefix("http:", "http://", 7), 0);
    EXPECT_NE(almutil::comparePrefixNoCase(nullptr, "NAB", 3), 0);
}
