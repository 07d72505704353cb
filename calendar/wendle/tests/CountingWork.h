#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "calendar/wendle/CalendarWork.h"

// Calendar work that counts its runs and reconfigurations; a run can be held
// until released, to send events while it is under way.
struct WorkCounts {
    std::atomic<int> runs{0};
    std::atomic<int> reconfigurations{0};
    std::atomic<bool> holdRuns{false};
    std::atomic<bool> inRun{false};

    bool waitFor(const std::atomic<int>& counter, int value,
                 std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (counter.load() < value) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

class CountingWork : public CalendarWork {
public:
    explicit CountingWork(std::shared_ptr<WorkCounts> counts) : counts_(std::move(counts)) {}
    void DoIt() override {
        counts_->inRun = true;
        while (counts_->holdRuns) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ++counts_->runs;
        counts_->inRun = false;
    }
    void Reconfigure() override { ++counts_->reconfigurations; }

private:
    std::shared_ptr<WorkCounts> counts_;
};
