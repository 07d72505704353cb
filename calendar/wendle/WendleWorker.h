#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "calendar/wendle/CalendarWork.h"

// The one thread that does all calendar work. It waits on its sync, settings
// and notify events in turns of 100 ms (sync wins when several are set, and
// each is reset as it is taken); between turns it runs the tasks posted to
// it. A run finishes before the events are looked at again. The events are
// manual-reset and in-process: their names are labels.
class WendleWorker {
public:
    using WorkFactory = std::function<std::unique_ptr<CalendarWork>()>;

    static constexpr std::string_view kSyncEvent = "WENDLE-SyncEvent";
    static constexpr std::string_view kSettingsEvent = "WENDLE-SettingsEvent";
    static constexpr std::string_view kNotifyEvent = "WENDLE-NotifyThreadEvent";
    static constexpr std::string_view kExitEvent = "WENDLE-EXITThreadEvent";
    static constexpr std::chrono::milliseconds kTurn{100};

    explicit WendleWorker(WorkFactory factory) : factory_(std::move(factory)) {}
    // Stops a running worker; one that does not end in time is left detached.
    ~WendleWorker();
    WendleWorker(const WendleWorker&) = delete;
    WendleWorker& operator=(const WendleWorker&) = delete;

    void start();
    void sync() { set(sync_); }
    void settingsChanged() { set(settings_); }
    // Runs `task` on the worker after its current turn.
    void post(std::function<void()> task);

    // Sets the notify event and waits up to `bound` for the worker to end.
    // False when it did not: the thread is then left running detached, since
    // no thread can be stopped safely from outside, and the caller must end
    // the process.
    bool stop(std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool running() const { return thread_.joinable(); }

private:
    // What the thread shares with its owner; kept alive by a detached thread.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool sync = false;
        bool settings = false;
        bool notify = false;
        bool exited = false;
        std::deque<std::function<void()>> tasks;
    };
    void set(bool State::*event);
    static void loop(std::shared_ptr<State> state, const WorkFactory& factory);

    WorkFactory factory_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool State::*sync_ = &State::sync;
    bool State::*settings_ = &State::settings;
    std::thread thread_;
};
