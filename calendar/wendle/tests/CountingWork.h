#pragma once

#include <chrono>
#include <memory>

#include "calendar/wendle/CalendarWork.h"
#include "platform/testing/Watched.h"

// Calendar work that counts its runs and reconfigurations; a run can be held
// until released, to send events while it is under way.
struct WorkCounts {
    zoq::test::Watched<int> runs{0};
    zoq::test::Watched<int> reconfigurations{0};
    zoq::test::Watched<bool> holdRuns{false};
    zoq::test::Watched<bool> inRun{false};

    static bool waitFor(const zoq::test::Watched<int>& counter, int value,
                        std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return counter.waitFor(value, bound);
    }
};

class CountingWork : public CalendarWork {
public:
    explicit CountingWork(std::shared_ptr<WorkCounts> counts) : counts_(std::move(counts)) {}
    void DoIt() override {
        counts_->inRun = true;
        // Held until the test lets go; a test that never does fails on its own limit.
        counts_->holdRuns.waitFor(false, std::chrono::seconds(60));
        ++counts_->runs;
        counts_->inRun = false;
    }
    void Reconfigure() override { ++counts_->reconfigurations; }

private:
    std::shared_ptr<WorkCounts> counts_;
};
