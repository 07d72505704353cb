/*
 * Runs calendar work on one thread, steered by flags and a task queue in a shared State. The owner
 * sets a flag under the mutex and signals; loop() takes one flag at a time and does the work with
 * the mutex released. stop() raises the last flag and waits on the same condition variable until
 * loop() reports that it has exited.
 */
#include "calendar/wendle/WendleWorker.h"

#include "platform/log/Log.h"

namespace {

const zoq::platform::log::Category kLog("zoq.wendle.worker");

// Nothing thrown by the calendar work may end the thread: the run is
// repeated at the next event.
template <typename Function>
void guarded(Function&& function) {
    try {
        function();
    } catch (const std::exception& error) {
        zoq::platform::log::error(kLog, "Calendar work failed: ", error.what());
    } catch (...) {
        zoq::platform::log::error(kLog, "Calendar work failed.");
    }
}

}  // namespace

WendleWorker::~WendleWorker() {
    if (running()) {
        stop();
    }
}

void WendleWorker::start() {
    if (running()) {
        return;
    }
    // The thread gets its own copies of the state pointer and the factory, so loop() needs nothing
    // of the worker object after a detach.
    thread_ = std::thread(&WendleWorker::loop, state_, factory_);
}

void WendleWorker::set(bool State::*event) {
    {
        const std::lock_guard lock(state_->mutex);
        (*state_).*event = true;
    }
    state_->changed.notify_all();
}

void WendleWorker::post(std::function<void()> task) {
    const std::lock_guard lock(state_->mutex);
    // Nothing is signalled, so a task waits until a turn times out.
    state_->tasks.push_back(std::move(task));
}

bool WendleWorker::stop(std::chrono::milliseconds bound) {
    if (!running()) {
        return true;
    }
    std::unique_lock lock(state_->mutex);
    state_->notify = true;
    state_->changed.notify_all();
    const bool ended = state_->changed.wait_for(lock, bound, [&] { return state_->exited; });
    lock.unlock();
    if (ended) {
        thread_.join();
        return true;
    }
    zoq::platform::log::error(kLog, "The calendar worker did not end within ", bound.count(),
                              " ms.");
    // Destroying a std::thread that is still joinable would end the process.
    thread_.detach();
    return false;
}

void WendleWorker::loop(std::shared_ptr<State> state, const WorkFactory& factory) {
    std::unique_ptr<CalendarWork> work;
    try {
        // Called here so that the work is created, used and destroyed on this thread.
        work = factory();
    } catch (const std::exception& error) {
        zoq::platform::log::error(kLog, "The calendar work could not start: ", error.what());
    }
    std::unique_lock lock(state->mutex);
    while (work) {
        const bool woken = state->changed.wait_for(
            lock, kTurn, [&] { return state->sync || state->settings || state->notify; });
        if (!woken) {
            std::deque<std::function<void()>> tasks;
            tasks.swap(state->tasks);
            lock.unlock();
            for (auto& task : tasks) {
                guarded(task);
            }
            lock.lock();
            continue;
        }
        if (state->sync) {
            // Reset before the run, so a request made during it starts another.
            state->sync = false;
            lock.unlock();
            guarded([&] { work->DoIt(); });
            lock.lock();
        } else if (state->settings) {
            state->settings = false;
            lock.unlock();
            guarded([&] { work->Reconfigure(); });
            lock.lock();
        } else {
            break;
        }
    }
    lock.unlock();
    // Destroyed before `exited` is set, so the work is gone when stop() returns true.
    work.reset();
    lock.lock();
    state->exited = true;
    state->changed.notify_all();
}
