/*
 * Checks the path of a message from the streaming helpers to a sink or to standard error, and the
 * rules that filter the latter. Sinks and rules are process-wide, so the tests install sinks
 * through scoped objects, and the rules test finishes with an empty rule set.
 */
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
        // Manipulators act on the parts after them: 255 is written as "ff", and std::dec brings 10
        // back to decimal.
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
    // No sink is installed here, so the message takes the default way, where info passes unless a
    // rule turns it off.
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
        // The inner sink replaces the outer one and does not add to it, so "x" raises only inner.
        // The end of the block puts the outer one back for "y".
        ScopedSink b([&](const Category&, Level, std::string_view) { ++inner; });
        info(kTest, "x");
    }
    info(kTest, "y");
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
}

}  // namespace
// The logging rules decide what reaches the standard error stream: debug
// output only where a rule turns it on, the last matching rule winning.
TEST(LogTest, RulesTurnACategorysDebugOutputOnAndOthersOff) {
    constexpr Category kReader{"zoq.lumcore.reader"};
    constexpr Category kUploads{"zoq.quenby.uploads"};
    constexpr Category kDispatch{"zoq.quenby.dispatch"};
    // Replaces rules taken from the environment, so that the results show the defaults alone.
    setRules("");
    EXPECT_FALSE(enabled(kReader, Level::debug));
    EXPECT_TRUE(enabled(kReader, Level::info));
    EXPECT_TRUE(enabled(kReader, Level::error));

    // The last two entries are dropped: "nonsense" has no '=', and "maybe" is neither true nor
    // false.
    setRules(
        "zoq.quenby.*.debug=true; zoq.quenby.dispatch.debug = false\n"
        "zoq.lumcore.reader=false;*.uploads.warning=false;nonsense;x.debug=maybe");
    EXPECT_TRUE(enabled(kUploads, Level::debug));
    EXPECT_FALSE(enabled(kUploads, Level::warning));
    EXPECT_TRUE(enabled(kUploads, Level::error));
    // Both the rule for zoq.quenby.* and the one for dispatch match; the later one wins.
    EXPECT_FALSE(enabled(kDispatch, Level::debug));
    EXPECT_TRUE(enabled(kDispatch, Level::warning));
    // The reader rule names no level, so it silences errors too.
    EXPECT_FALSE(enabled(kReader, Level::error));
    EXPECT_FALSE(enabled(kTest, Level::debug));

    setRules("*=true");
    EXPECT_TRUE(enabled(kTest, Level::debug));
    // The new text replaces "*=true" altogether. The suffix ".critical" stands for Level::error,
    // so warnings keep their default.
    setRules("*reader*.critical=false");
    EXPECT_FALSE(enabled(kReader, Level::error));
    EXPECT_TRUE(enabled(kReader, Level::warning));
    setRules("");
}

}  // namespace zoq::platform::log
