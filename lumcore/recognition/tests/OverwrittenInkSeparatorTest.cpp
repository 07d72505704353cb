/*
 * Exercises the search for places where a page was written over from the top again. Pages are
 * built from bare vertical positions and walked through a separator, which is then asked for the
 * results it keeps after the walk. Without training it reports one candidate, the steepest fall;
 * after `trainOn` it reports each run of values beyond a learned threshold. Listeners count the
 * progress calls, and other tests drive the window arithmetic and the grouping into runs directly.
 */
#include "lumcore/recognition/OverwrittenInkSeparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/recognition/tests/VornTestSupport.h"

namespace Lumora {
namespace {

using test::scribbleThrough;

// A page whose scribbles have the given vertical positions, in writing order.
Page pageAt(const std::vector<float>& ys) {
    Page page;
    for (float y : ys) {
        page.addScribble(scribbleThrough({{1.0f, y}, {2.0f, y}}));
    }
    return page;
}

// Writing that moves down the page, `lines` lines from `top`, with a little
// unevenness so that the differences spread.
std::vector<float> layer(float top, int lines) {
    // `layer(1, 4)` gives 1.4, 2, 3, 4.4, so the steps are 0.6, 1 and 1.4 instead of all alike.
    std::vector<float> ys;
    ys.reserve(static_cast<std::size_t>(std::max(lines, 0)));
    for (int i = 0; i < lines; ++i) {
        ys.push_back(top + static_cast<float>(i) + (i % 3 == 0 ? 0.4f : 0.0f));
    }
    return ys;
}

// Appends the second layer, so its first line has the first layer's length as its index: 12 for
// `layer(1, 12) + layer(1, 12)`.
std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Counts : IOListener {
    void start() override { ++started; }
    void progress(const IOProgress& p) override {
        ++progressed;
        last = {p.total(), p.current()};
    }
    void finish() override { ++finished; }
    int started = 0, progressed = 0, finished = 0;
    std::pair<int, int> last;
};

void walk(OverwrittenInkSeparator& separator, Page page) {
    page.visitScribbleSet(separator);
}

TEST(OverwrittenInkSeparatorTest, WindowLengths) {
    // The pairs sit on both sides of each change: 3 and 4, 9 and 10, 25 and 26, 63 and 64. The
    // lengths above 0 are odd, which gives a window a middle.
    const std::pair<int, int> cases[] = {{0, 0},   {1, 0},    {2, 3},    {3, 3},  {4, 5},
                                         {9, 5},   {10, 7},   {25, 7},   {26, 9}, {63, 9},
                                         {64, 11}, {100, 11}, {1000, 15}};
    for (const auto& [count, length] : cases) {
        EXPECT_EQ(separatorWindowLength(count), length) << count;
    }
}

TEST(OverwrittenInkSeparatorTest, BaseSeparationIsTheMiddle) {
    struct Base : OverwritingSeparatorBase {
        using OverwritingSeparatorBase::OverwritingSeparatorBase;
        void thruScribble(Scribble&) override {}
    } base(7, nullptr);
    EXPECT_EQ(base.getSeparation(), 3);
}

TEST(OverwrittenInkSeparatorTest, EveryIndexGetsOneValueInOrder) {
    struct Recorder : InkProcessorValue {
        Recorder() : InkProcessorValue(0) {}
        void processValue(float, std::int32_t index) override { indexes.push_back(index); }
        void processEnd() override { ++ends; }
        std::vector<int> indexes;
        int ends = 0;
    };
    // Sizes 2 to 70 cross the window changes at 4, 10, 26 and 64.
    for (int n = 2; n <= 70; ++n) {
        SCOPED_TRACE(n);
        Recorder recorder;
        recorder.reset(n);
        for (float y : layer(0, n)) {
            recorder.takeSample(scribbleThrough({{0, y}}));
        }
        // Ends the run: by its return the last indexes have arrived and `processEnd` has been
        // called once.
        recorder.tailPass();
        std::vector<int> expected(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            expected[static_cast<std::size_t>(i)] = i;
        }
        EXPECT_EQ(recorder.indexes, expected);
        EXPECT_EQ(recorder.valueCount(), n);
        EXPECT_EQ(recorder.ends, 1);
    }
}

TEST(OverwrittenInkSeparatorTest, UntrainedFindsTheSteepestFallOnly) {
    const Page steady = pageAt(layer(1, 12));
    OverwrittenInkSeparator down(steady.scribbleCount(), nullptr);
    walk(down, steady);
    // With no fall to report, the list still holds one entry, marked by index -1 and sigma 0.
    ASSERT_EQ(down.getSeparations().size(), 1u);
    EXPECT_EQ(down.getSeparations()[0].getIndex(), -1);
    EXPECT_EQ(down.getSeparations()[0].getSigma(), 0.0f);
    EXPECT_EQ(down.getSeparation(), -1);

    const Page twice = pageAt(layer(1, 12) + layer(1, 12));
    OverwrittenInkSeparator separator(twice.scribbleCount(), nullptr);
    walk(separator, twice);
    const auto separations = separator.getSeparations();
    ASSERT_EQ(separations.size(), 1u);
    // The positions drop from 12 to 1.4 at index 12. Values are taken over a window, so the index
    // may be off by up to two.
    EXPECT_NEAR(separations[0].getIndex(), 12, 2);
    EXPECT_EQ(separations[0].getIndex(), separator.getSeparation());
    EXPECT_GT(separations[0].getSigma(), 1.0f);
    EXPECT_EQ(separations[0].getSigma(), separator.getSigma());
}

TEST(OverwrittenInkSeparatorTest, TrainedFindsEachRiseInWalkOrder) {
    PageSet pages;
    pages.addPage(pageAt(layer(2, 20)));
    pages.addPage(pageAt(layer(1, 15)));
    // The breaks lie at 14 and 28, where a new 14-line layer starts again near the top.
    const Page page = pageAt(layer(1, 14) + layer(2, 14) + layer(1, 14));

    Counts overall, perPage;
    OverwrittenInkSeparator separator(page.scribbleCount(), &perPage);
    separator.trainOn(pages, &overall);
    EXPECT_GT(separator.getThreshold(), 0.0f);
    EXPECT_EQ(overall.started, 1);
    EXPECT_EQ(overall.progressed, 2);
    EXPECT_EQ(overall.last, std::make_pair(2, 2));
    EXPECT_EQ(overall.finished, 1);
    EXPECT_EQ(perPage.started, 2);
    EXPECT_EQ(perPage.progressed, 35);
    EXPECT_EQ(perPage.last, std::make_pair(15, 15));
    EXPECT_EQ(perPage.finished, 2);

    // Cleared in place, since the separator keeps the pointer to this object.
    perPage = Counts();
    walk(separator, page);
    EXPECT_EQ(perPage.started, 1);
    EXPECT_EQ(perPage.progressed, 42);
    EXPECT_EQ(perPage.last, std::make_pair(42, 42));
    EXPECT_EQ(perPage.finished, 1);

    const auto separations = separator.getSeparations();
    ASSERT_EQ(separations.size(), 2u);
    EXPECT_NEAR(separations[0].getIndex(), 14, 2);
    EXPECT_NEAR(separations[1].getIndex(), 28, 2);
    EXPECT_GT(separations[0].getSigma(), 1.0f);
}

TEST(OverwrittenInkSeparatorTest, ConsecutiveIndexesFormOneRun) {
    const struct {
        int second;
        std::vector<std::pair<int, float>> expected;
    } cases[] = {{6, {{6, 3.0f}}}, {7, {{5, 2.0f}, {7, 3.0f}}}};
    // In the first case 5 and 6 are neighbours and merge, keeping the stronger: index 6, sigma 3
    // at a threshold of 1. In the second, 7 is not next to 5, so two runs remain. The weak value
    // moves to 9 in the first case because 6 is taken.
    for (const auto& c : cases) {
        InkSeparatorValue value(10);
        value.trained = true;
        value.threshold = 1.0f;
        value.processValue(-2.0f, 5);
        value.processValue(-0.5f, 6 == c.second ? 9 : 6);  // above -threshold: no candidate
        value.processValue(-3.0f, c.second);
        value.processEnd();
        ASSERT_EQ(value.separations.size(), c.expected.size()) << c.second;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(value.separations[i].getIndex(), c.expected[i].first);
            EXPECT_EQ(value.separations[i].getSigma(), c.expected[i].second);
        }
    }
}

TEST(OverwrittenInkSeparatorTest, ThresholdZeroFindsNothing) {
    PageSet pages;
    pages.addPage(pageAt({1.0f}));
    pages.addPage(pageAt({}));
    const Page page = pageAt(layer(1, 12) + layer(1, 12));
    OverwrittenInkSeparator separator(page.scribbleCount(), nullptr);
    separator.trainOn(pages, nullptr);
    EXPECT_EQ(separator.getThreshold(), 0.0f);
    walk(separator, page);
    EXPECT_TRUE(separator.getSeparations().empty());
    // The steepest fall is tracked apart from the threshold, so it is found though the list is
    // empty.
    EXPECT_NE(separator.getSeparation(), -1);
}

TEST(OverwrittenInkSeparatorTest, TinyPagesGiveNothing) {
    // The window length is 0 for both sizes, so there is no result and the listener is never told
    // of a finish.
    for (int size : {0, 1}) {
        Counts counts;
        OverwrittenInkSeparator separator(size, &counts);
        walk(separator, pageAt(std::vector<float>(static_cast<std::size_t>(size), 1.0f)));
        EXPECT_TRUE(separator.getSeparations().empty());
        EXPECT_EQ(separator.getSeparation(), -1);
        EXPECT_EQ(counts.finished, 0);
    }
}

}  // namespace
}  // namespace Lumora
