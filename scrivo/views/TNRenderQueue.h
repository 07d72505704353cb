#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lumcore/base/Bytes.h"
#include "lumcore/model/Page.h"

class CTNDrawer;

// Draws and packs thumbnails on a worker thread, one page at a time, so that
// the user-interface thread only hands out a snapshot of a page's ink and
// takes the finished picture back. Whoever owns the queue decides, on its own
// thread, which page comes next and whether a picture is still wanted; the
// worker touches nothing but the job it was given and the drawer.
class TNRenderQueue {
public:
    struct Job {
        int item = -1;
        Lumora::Bytes pageId;
        std::int64_t modifyDate = 0;
        Lumora::Page snapshot;  // a deep copy: nobody else holds its ink
        QSize size;
        double scale = 0;
    };
    struct Result {
        int item = -1;
        Lumora::Bytes pageId;
        std::int64_t modifyDate = 0;
        QImage picture;
        std::string packed;  // the picture's image blob for the cache
    };
    using Deliver = std::function<void(Result)>;

    // `deliver` runs on the thread that makes the queue, from its event loop.
    // The drawer is the worker's while a job runs (see waitIdle).
    TNRenderQueue(CTNDrawer& drawer, Deliver deliver);
    ~TNRenderQueue();
    TNRenderQueue(const TNRenderQueue&) = delete;
    TNRenderQueue& operator=(const TNRenderQueue&) = delete;

    // A job was handed out and its result not delivered yet.
    bool busy() const { return busy_; }
    // Hands a job to the worker; false, taking nothing, while busy.
    bool start(Job job);
    // Returns once the worker has finished its job, so that the drawer may
    // be changed; the result is still delivered from the event loop.
    void waitIdle();

    // What the worker does with a job; also callable on its own.
    static Result render(CTNDrawer& drawer, Job& job);

private:
    void run();

    CTNDrawer& drawer_;
    Deliver deliver_;
    std::unique_ptr<QObject> receiver_;  // lives on the owner's thread
    bool busy_ = false;                  // owner's thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> job_;  // handed out, not yet taken up
    bool working_ = false;
    bool stop_ = false;
    std::thread worker_;
};
