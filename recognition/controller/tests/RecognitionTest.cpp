/*
 * Adds strokes through the entry points and compares what the search double recorded, what the
 * instance finished and what the stroke log holds. Batch and training tests script whole segments
 * in cluster_->segments, while online tests script one code and line per stroke in datumCodes and
 * datumLines. The doubles' scripts, attributes and specs are set before start(). StrokeLog adds a
 * controller component whose attribute names the log file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "recognition/controller/ControllerObjects.h"
#include "recognition/controller/tests/ControllerFixture.h"

namespace zoq::rec::test {
namespace {

using Recognition = ControllerFixture;

// Binary mode keeps line ends as written, so the comparison is exact. A file that cannot be opened
// gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The texts of the finished answers' first arcs, in order.
std::vector<std::string> finishedTexts(void* instance) {
    // The handle is cast to the controller's own object to look at the finished answers directly.
    // Only the first arc is read, which is enough as a line feed is an answer of its own with the
    // text "\n".
    const auto* in = static_cast<braska::InstanceObject*>(instance);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < in->finished.answers.count; ++i) {
        const auto* answer = static_cast<const SegAnswer*>(in->finished.answers.items[i]);
        texts.emplace_back(answer->arcs[0].answer->text);
    }
    return texts;
}

TEST_F(Recognition, CoordinatesAreConvertedTo254PerInch) {
    start();
    struct Case {
        int32_t resolution;
        int32_t x;
        int32_t status;
        int32_t converted;
    };
    // Coordinates are scaled by 254 / resolution. For -1 at 3 per inch the exact value is -84.67,
    // so -84 shows the cut toward zero where rounding would give -85. Rejected strokes must keep
    // their old coordinates.
    const Case cases[] = {
        {254, 77, REC_SUCCESS, 77},
        {1000, 1000, REC_SUCCESS, 254},
        {3, -1, REC_SUCCESS, -84},  // (1 - 254) / 3, toward zero
        {0, 5, REC_INVALID_ARGUMENT, 5},
        {-10, 5, REC_INVALID_ARGUMENT, 5},
        {1, std::numeric_limits<int32_t>::max(), REC_INVALID_ARGUMENT,
         std::numeric_limits<int32_t>::max()},  // too large after scaling: untouched
    };
    for (const Case& c : cases) {
        TestStroke stroke({c.x, 0}, c.resolution);
        // TestStroke leaves minX at 0, so it is set by hand to show that it is scaled along with
        // the points.
        stroke.datum.minX = c.x;
        EXPECT_EQ(add(stroke), c.status) << c.resolution << " " << c.x;
        EXPECT_EQ(stroke.points[0], c.converted);
        EXPECT_EQ(stroke.datum.minX, c.converted);
    }
}

TEST_F(Recognition, BatchModeStepsThroughTheSegments) {
    // One stroke per segment. The 13 on the second puts the third on a new line.
    cluster_->segments = {{0, 0, 12}, {1, 1, 13}, {2, 2, 12}};
    start();
    addStrokes(3);
    EXPECT_EQ(search_->datums, 0);  // strokes wait for the run
    RECompleteRequest request{};
    // The first call only finds the segments: it reports their count and status 2 without
    // completing one. Each further call completes one segment, and the last returns status 0.
    ASSERT_EQ(REDataComplete(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.status, 2);
    EXPECT_EQ(request.segmentCount, 3u);
    EXPECT_EQ(search_->completions, 0);
    std::vector<int32_t> statuses;
    while (request.status != 0) {
        ASSERT_EQ(REDataComplete(instance_, &request), REC_SUCCESS);
        statuses.push_back(request.status);
    }
    EXPECT_EQ(statuses, (std::vector<int32_t>{2, 2, 0}));
    EXPECT_EQ(search_->datums, 3);
    // Each segment is marked with the code that ended the one before it.
    EXPECT_EQ(search_->lastCodes, (std::vector<int32_t>{2, 12, 13}));
    // Ink on two lines: one line feed, before the second line's segment.
    EXPECT_EQ(finishedTexts(instance_), (std::vector<std::string>{"w", "w", "\n", "w"}));
    EXPECT_EQ(REDataComplete(instance_, &request), REC_INVALID_ARGUMENT);  // index at the count
}

TEST_F(Recognition, TrainingModeFeedsAllSegmentsAndCompletesOnce) {
    attributes_ = {"EngineMode=o"};
    // Training mode looks for the search component under another name. The module stays the same
    // double, and the change must come before start(), where setup() reads the specs.
    spec("search")->name = "search_tr";
    cluster_->segments = {{0, 0, 13}, {1, 1, 12}};
    start();
    addStrokes(2);
    EXPECT_EQ(completeAll(), REC_SUCCESS);
    // Two segments but one completion, unlike batch mode, which completes each segment by itself.
    EXPECT_EQ(search_->completions, 1);
    EXPECT_EQ(search_->datums, 2);
    EXPECT_TRUE(finishedTexts(instance_).empty());  // no line feed, answers not handed on
}

TEST_F(Recognition, OperatingModeOneNeverCompletes) {
    start({"OperatingMode=1"});
    addStrokes(2);
    RECompleteRequest request{};
    // The call still reports success, so only the double's counter shows that nothing was
    // completed.
    EXPECT_EQ(REDataComplete(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(search_->completions, 0);
    EXPECT_TRUE(finishedTexts(instance_).empty());
}

TEST_F(Recognition, OnlineModeCompletesSegmentsAsTheyEnd) {
    // The 13 given with the third stroke closes the segment of the first two and marks the one
    // that stroke opens. The codes 0 and 2 close nothing, so the fourth stroke joins the third.
    cluster_->datumCodes = {0, 2, 13, 2};
    cluster_->datumLines = {0, 0, 1, 0};
    cluster_->completeLine = 1;
    start({"TemporalMode=0"});
    RECompleteRequest request{};
    EXPECT_EQ(REDataComplete(instance_, &request), REC_WRONG_STATE);  // nothing added yet
    setMetrics();
    addStrokes(4);
    EXPECT_EQ(search_->completions, 1);  // the third stroke ended the first segment
    EXPECT_EQ(search_->datums, 4);
    // Only the last segment is still open, so a single call finishes the run with status 0.
    ASSERT_EQ(REDataComplete(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.status, 0);
    EXPECT_EQ(search_->lastCodes, (std::vector<int32_t>{2, 13}));
    EXPECT_EQ(finishedTexts(instance_), (std::vector<std::string>{"w", "\n", "w"}));
}

TEST_F(Recognition, LineOffsetComesFromTheMetrics) {
    cluster_->datumCodes = {0, 12};
    cluster_->datumLines = {0, 2};
    start({"TemporalMode=0"});
    // Counting words from 0, the sum below takes 100 from word 9, 20 from word 11, 3 from word 12,
    // 7 from word 7 and 5 from word 5. The factor 2 is the second stroke's entry in datumLines.
    uint32_t metrics[RE_METRICS_WORDS] = {60, 8, 0, 1, 0, 5, 0, 7, 0, 100, 0, 20, 3, 1, 1};
    REMetricsRequest request{sizeof(REMetricsRequest), sizeof metrics, 0, metrics};
    ASSERT_EQ(REMetricsSet(instance_, &request), REC_SUCCESS);
    addStrokes(2);
    // (100 + 20) * 2 + 3 + 7 + 5 - 100
    EXPECT_EQ(search_->lineOffsets, (std::vector<int32_t>{155}));
}

class StrokeLog : public ControllerFixture {
protected:
    void SetUp() override {
        // Must run first, because it clears the specs that the controller component is added to.
        ControllerFixture::SetUp();
        logPath_ = temp_.path() / "strokes.log";
        component("controller", "BRASKA.dll").compAttrs = {"LogStrokes=" + logPath_.string()};
    }
    std::filesystem::path logPath_;
};

TEST_F(StrokeLog, ACardOfThreeStrokes) {
    start();
    TestStroke nine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    TestStroke one({-5, 12345});
    // An x takes five columns and a y six, so 99999 fills its column and touches the 0 before it
    // in the expected text.
    TestStroke two({0, 0, 99999, -9999});
    ASSERT_EQ(add(nine), REC_SUCCESS);
    ASSERT_EQ(add(one), REC_SUCCESS);
    ASSERT_EQ(add(two), REC_SUCCESS);
    // The header stands ahead of the strokes yet counts all 3, so the count is brought up to date
    // as strokes arrive. The file is read while the instance is still open, so every add must have
    // reached it by then.
    const std::string header = "=R   3 0 0 0 0 C                GREYMARSH 0 0 0 0\n";
    // A line holds 16 numbers, or eight points, so the ninth point of the first stroke wraps onto
    // a line of its own.
    const std::string golden =
        header +
        "=T 9 Dunmarrow\n"
        "=S      9 TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0       0\n"
        "    1     2    3     4    5     6    7     8    9    10   11    12   13    14   15    16\n"
        "   17    18\n"
        "=S      1 TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0       1\n"
        "   -5 12345\n"
        "=S      2 TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0       2\n"
        "    0     099999 -9999\n";
    EXPECT_EQ(readFile(logPath_), golden);
}

TEST_F(StrokeLog, ACardIsClosedBeforeItsThousandthStroke) {
    start();
    addStrokes(1000);
    const std::string log = readFile(logPath_);
    std::vector<std::string> headers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // Matches only at the start of the line. Six characters are "=R" and the count in four
        // columns.
        if (line.rfind("=R", 0) == 0) {
            headers.push_back(line.substr(0, 6));
        }
    }
    // The thousandth stroke goes to a second card, so no count exceeds three digits.
    EXPECT_EQ(headers, (std::vector<std::string>{"=R 999", "=R   1"}));
}

TEST_F(StrokeLog, APathOverFiveHundredElevenCharactersOpensNoLog) {
    auto folder = temp_.path();
    // Each folder name adds 101 characters with its separator. The length is built from several
    // names because file systems limit a single one.
    while (folder.string().size() < 520) {
        folder /= std::string(100, 'x');
    }
    // The folder must exist, or the log would be absent for that reason and not for its length.
    std::filesystem::create_directories(folder);
    const auto path = folder / "strokes.log";
    spec("controller")->compAttrs = {"LogStrokes=" + path.string()};
    start();
    // The strokes must still be accepted when no log is opened.
    addStrokes(1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zoq::rec::test
