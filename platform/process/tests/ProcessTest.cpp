#include "quenby/archive/EventCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(EventCommandTest, SplitsByTheCommandLineRules) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"fax", {"fax"}},
        {"  c:\\tools\\fax.exe  -a b ", {"c:\\tools\\fax.exe", "-a", "b"}},
        {"\"C:\\Program Files\\x.exe\" \"two words\"", {"C:\\Program Files\\x.exe", "two words"}},
        {"x a\\\\b \\\"q\\\" \"c\\\\\" d", {"x", "a\\\\b", "\"q\"", "c\\", "d"}},
        {"x \"\" ; rm -rf /", {"x", "", ";", "rm", "-rf", "/"}},
        {"x $(id) `id` 'a b'", {"x", "$(id)", "`id`", "'a", "b'"}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
    }
}

TEST(EventCommandTest, SpawnReportsAProgramThatCannotStart) {
    EXPECT_FALSE(spawnProcess({}));
    EXPECT_FALSE(spawnProcess({"/nonexistent/program"}));
    EXPECT_TRUE(spawnProcess({"true"}));
}

}  // namespace
