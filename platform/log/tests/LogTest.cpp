#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zoq::platform::log {
namespace {

constexpr Category kTest{"zoq.test"};

struct Entry {
    std::string category;
    Level level;
    std::string text;
};

TEST(LogTest, SinkReceivesCategoryLevelAndStreamedText) {
    std::vector<Entry> seen;
    {
        ScopedSink capture([&](const Category& c, Level l, std::string_view m) {
            seen.push_back({c.name(), l, std::string(m)});
        });
        warning(kTest, "offset 0x", std::hex, 255, std::dec, " then ", 10);
        error(kTest, "plain");
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].category, "zoq.test");
    EXPECT_EQ(seen[0].level, Level::warning);
    EXPECT_EQ(seen[0].text, "offset 0xff then 10");
    EXPECT_EQ(seen[1].level, Level::error);
    EXPECT_EQ(seen[1].text, "plain");
}

TEST(LogTest, DefaultSinkWritesTheTextAsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    info(kTest, "3 matching entries...");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "3 matching entries...\n");
}

TEST(LogTest, CaptureHoldsWhatStandardErrorWouldShow) {
    Capture capture;
    warning(kTest, "Unable to read Position");
    error(kTest, "second");
    EXPECT_EQ(capture.text(), "Unable to read Position\nsecond\n");
}

TEST(LogTest, ScopedSinksNestAndRestore) {
    int outer = 0;
    int inner = 0;
    ScopedSink a([&](const Category&, Level, std::string_view) { ++outer; });
    {
        ScopedSink b([&](const Category&, Level, std::string_view) { ++inner; });
        info(kTest, "x");
    }
    info(kTest, "y");
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
}

}  // namespace
}  // namespace zoq::platform::log
