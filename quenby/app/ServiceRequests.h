#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "device/glyphon/GlyphonClient.h"

// Runs the notepad's service requests (its clock, its language messages)
// through Glyphon, one at a time, on a thread of their own. Glyphon's calls
// block until the notepad answers, and restoring the messages waits for a
// pending upload, which the UI thread must stay free to name; Glyphon's
// objects are made and used on this thread only.
class ServiceRequests {
public:
    using GlyphonFactory = std::function<std::shared_ptr<glyphon::IApplication>()>;

    static constexpr int kSetClock = 0;
    static constexpr int kSetMessages = 1;

    explicit ServiceRequests(GlyphonFactory glyphon);
    ~ServiceRequests();
    ServiceRequests(const ServiceRequests&) = delete;
    ServiceRequests& operator=(const ServiceRequests&) = delete;

    // Queues a service code; codes other than the two above do nothing.
    void post(int code);
    // Waits until every queued request has run (tests).
    void waitIdle();

private:
    void run();
    void serve(int code);

    GlyphonFactory glyphon_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> codes_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};
