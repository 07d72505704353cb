/*
 * Checks the logging calls on two kinds of target: the reserved channels, whose text is seen only
 * through a test sink, and ordinary open streams. Formatting, the line-size cut and the return
 * values are the same for both. File opening and the environment lookup are covered as well.
 */
#include "recognition/engine/common/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

TEST(LogTest, ReservedChannelsFormatAndDiscard) {
    // The return value is the length of the formatted text: "abc 42" and the line end make 7.
    EXPECT_EQ(LogPrint(LOG_WARNINGS, "%s %d\n", "abc", 42), 7);
    EXPECT_EQ(LogPrint(LOG_INFO, "%s", std::string(2000, 'x').c_str()), LOG_LINE_SIZE - 1);
    EXPECT_EQ(LogFlush(LOG_WARNINGS), 0);
    EXPECT_EQ(LogFlush(LOG_INFO), 0);
    EXPECT_EQ(LogWarning("Allocating pwRealStroke"), 1);
    EXPECT_EQ(DebugPrint("set %s = %d\n", "HALFWIN", 20), 0);
}

// The inner scope ends the first capture before the second one starts.
TEST(LogTest, TestSinkSeesReservedLinesOnlyWhileSet) {
    {
        zoq::test::LogCapture log;
        LogWarning("Allocating pwRealStroke");
        LogPrint(LOG_INFO, "set %s\n", "HALFWIN");
        ASSERT_EQ(log.all().size(), 2u);
        EXPECT_EQ(log.all()[0], "Warning: Allocating pwRealStroke ... Returning ...\n");
        EXPECT_EQ(log.all()[1], "set HALFWIN\n");
    }
    zoq::test::LogCapture later;
    // Removes the sink that the capture installed, so the next warning must not reach it.
    LogSetTestSink(nullptr);
    LogWarning("discarded");
    EXPECT_TRUE(later.all().empty());
}

TEST(LogTest, OpenStreamsReceiveTheTextCutToTheLineSize) {
    zoq::test::TempDir dir;
    const std::string path = (dir / "log.txt").string();
    FILE* stream = nullptr;
    ASSERT_EQ(OpenFile(&stream, path.c_str(), "w"), REC_SUCCESS);
    EXPECT_EQ(LogPrint(stream, "line %d\n", 1), 7);
    EXPECT_EQ(LogPrint(stream, "%s", std::string(600, 'y').c_str()), LOG_LINE_SIZE - 1);
    EXPECT_EQ(LogFlush(stream), 0);
    std::fclose(stream);

    ASSERT_EQ(OpenFile(&stream, path.c_str(), "r"), REC_SUCCESS);
    char text[1024] = {};
    const size_t size = std::fread(text, 1, sizeof text, stream);
    std::fclose(stream);
    // The size read back proves that the cut applies to the bytes written, not just to the
    // returned length.
    EXPECT_EQ(size, 7u + LOG_LINE_SIZE - 1);
    EXPECT_EQ(std::string(text, 7), "line 1\n");
}

TEST(LogTest, OpenFileFailureClearsTheStream) {
    zoq::test::TempDir dir;
    // Starts from a non-null stream, so the null seen afterwards must come from the failed call.
    FILE* stream = stdout;
    EXPECT_EQ(OpenFile(&stream, (dir / "missing").c_str(), "r"), REC_FILE_ERROR);
    EXPECT_EQ(stream, nullptr);
}

TEST(LogTest, EnvironmentNeverOverridesParameters) {
    // The variable really is set here, so the null result shows that the lookup ignores it.
    zoq::test::ScopedEnv env("SEARCH_WIDTH", "5");
    EXPECT_EQ(GetEnvParam("SEARCH_WIDTH"), nullptr);
    EXPECT_EQ(GetEnvParam("PATH"), nullptr);
}

}  // namespace
