#include "calendar/wendle/WendleWorker.h"

#include <gtest/gtest.h>

#include <thread>

#include "calendar/wendle/tests/CountingWork.h"

namespace {

using namespace std::chrono_literals;

class WendleWorkerTest : public testing::Test {
protected:
    std::shared_ptr<WorkCounts> counts_ = std::make_shared<WorkCounts>();
    WendleWorker worker_{[counts = counts_] { return std::make_unique<CountingWork>(counts); }};
};

TEST_F(WendleWorkerTest, EventsDuringARunGiveExactlyOneMoreRun) {
    worker_.start();
    for (int broadcasts : {1, 5}) {
        const int before = counts_->runs;
        counts_->holdRuns = true;
        worker_.sync();
        ASSERT_TRUE(counts_->inRun.waitFor(true));
        for (int i = 0; i < broadcasts; ++i) {
            worker_.sync();
        }
        counts_->holdRuns = false;
        ASSERT_TRUE(counts_->waitFor(counts_->runs, before + 2)) << broadcasts;
        // A posted task runs only on a turn that found no event waiting: once
        // it has run, every event sent above has been taken.
        zoq::test::Watched<int> idle{0};
        worker_.post([&] { ++idle; });
        ASSERT_TRUE(idle.waitFor(1));
        EXPECT_EQ(counts_->runs, before + 2) << broadcasts;
    }
}

TEST_F(WendleWorkerTest, SettingsReconfigureAndPostedTasksRun) {
    worker_.start();
    worker_.settingsChanged();
    EXPECT_TRUE(counts_->waitFor(counts_->reconfigurations, 1));
    zoq::test::Watched<int> tasks{0};
    worker_.post([&] { ++tasks; });
    EXPECT_TRUE(tasks.waitFor(1));
    EXPECT_EQ(counts_->runs, 0);
}

TEST_F(WendleWorkerTest, StopEndsTheWorkerAfterItsRun) {
    worker_.start();
    counts_->holdRuns = true;
    worker_.sync();
    ASSERT_TRUE(counts_->inRun.waitFor(true));
    std::thread release([&] {
        // A head start for stop(), so that it is waiting on the run when the
        // run ends; the test holds whichever comes first.
        std::this_thread::sleep_for(50ms);
        counts_->holdRuns = false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker_.stop(2s));
    release.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The run under way finished before the worker ended.
    EXPECT_EQ(counts_->runs, 1);
    EXPECT_FALSE(worker_.running());
}

TEST_F(WendleWorkerTest, AWorkerPastItsBoundIsLeftDetached) {
    worker_.start();
    counts_->holdRuns = true;
    worker_.sync();
    ASSERT_TRUE(counts_->inRun.waitFor(true));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker_.stop(50ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(worker_.running());
    // The detached thread ends on its own once its run is over.
    counts_->holdRuns = false;
    EXPECT_TRUE(counts_->waitFor(counts_->runs, 1));
}

}  // namespace
