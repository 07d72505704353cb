/*
 * Runs one thumbnail job at a time on a worker thread and posts the result back as a queued call
 * to the thread that made the queue. start() fills job_ and wakes run(), which renders with the
 * lock released. busy_ clears only on delivery but working_ once the result is posted, so after
 * waitIdle() start() may still refuse. mutex_ guards job_, working_ and stop_.
 */
#include "scrivo/views/TNRenderQueue.h"

#include <utility>

#include "platform/ui/gdi/DC.h"
#include "scrivo/views/CTNDrawer.h"
#include "scrivo/views/TNCacheManager.h"

// The thread starts in the last initializer, when the mutex, conditions and flags that run() uses
// already exist.
TNRenderQueue::TNRenderQueue(CTNDrawer& drawer, Deliver deliver)
    : drawer_(drawer),
      deliver_(std::move(deliver)),
      receiver_(std::make_unique<QObject>()),
      worker_([this] { run(); }) {}

TNRenderQueue::~TNRenderQueue() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        job_.reset();
    }
    wake_.notify_all();
    // A page being drawn is finished first, and posting its result still needs receiver_.
    worker_.join();
    // Results still waiting in the event loop go with their receiver.
    receiver_.reset();
}

bool TNRenderQueue::start(Job job) {
    if (busy_) {
        return false;
    }
    busy_ = true;
    {
        const std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    wake_.notify_one();
    return true;
}

void TNRenderQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !working_ && !job_; });
}

TNRenderQueue::Result TNRenderQueue::render(CTNDrawer& drawer, Job& job) {
    Result result{job.item, job.pageId, job.modifyDate, QImage(), {}};
    // Against a white list background, as the view draws.
    QImage reference(1, 1, QImage::Format_RGB32);
    zoq::platform::ui::DC dc(reference);
    result.picture =
        drawer.CreateThumbnail(job.snapshot, dc, job.size.width(), job.size.height(), 0, job.scale);
    result.packed = TNCacheManager::TNRAItem::pack(result.picture);
    return result;
}

void TNRenderQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_.has_value(); });
        if (stop_) {
            return;
        }
        std::optional<Job> job = std::move(job_);
        // A moved-from optional still holds a value; without the reset the worker would take the
        // emptied job again.
        job_.reset();
        working_ = true;
        lock.unlock();
        Result result;
        try {
            result = render(drawer_, *job);
        } catch (const std::exception&) {
            result = Result{job->item, job->pageId, job->modifyDate, QImage(), {}};  // no picture
        }
        job.reset();  // the snapshot goes here, not on the owner's thread
        QMetaObject::invokeMethod(
            receiver_.get(),
            [this, done = std::move(result)]() mutable {
                // Cleared before the call, so that deliver_ can start() the next job itself.
                busy_ = false;
                deliver_(std::move(done));
            },
            Qt::QueuedConnection);
        lock.lock();
        working_ = false;
        idle_.notify_all();
    }
}
