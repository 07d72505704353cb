#include "quenby/app/ServiceRequests.h"

#include <utility>

ServiceRequests::ServiceRequests(GlyphonFactory glyphon)
    : glyphon_(std::move(glyphon)), thread_([this] { run(); }) {}

ServiceRequests::~ServiceRequests() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        codes_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void ServiceRequests::post(int code) {
    {
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
    }
    changed_.notify_all();
}

void ServiceRequests::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || (codes_.empty() && !busy_); });
}

void ServiceRequests::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stop_ || !codes_.empty(); });
        if (stop_) {
            return;
        }
        const int code = codes_.front();
        codes_.pop_front();
        busy_ = true;
        lock.unlock();
        serve(code);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void ServiceRequests::serve(int code) {
    if (code != kSetClock && code != kSetMessages) {
        return;
    }
    // Failures of the automation calls are not reported: the next request tries again.
    const std::shared_ptr<glyphon::IApplication> application = glyphon_ ? glyphon_() : nullptr;
    std::shared_ptr<glyphon::IDuvAdedozManager> manager;
    std::shared_ptr<glyphon::IDuvAdedoz> device;
    if (!application || glyphon::FAILED(application->get_DuvAdedozManager(&manager)) || !manager ||
        glyphon::FAILED(manager->get_DuvAdedoz(&device)) || !device) {
        return;
    }
    if (code == kSetClock) {
        device->setClock();
    } else {
        device->setNLSMessages();
    }
}
