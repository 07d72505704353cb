#include "platform/log/Log.h"

#include <cstdio>
#include <mutex>

namespace zoq::platform::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

}  // namespace

void writeToStandardError(const Category&, Level, std::string_view message) {
    std::string line(message);
    line += '\n';
    // One write a line, so lines from several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void write(const Category& category, Level level, std::string_view message) {
    Sink sink;
    {
        const std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    // Called outside the lock: a sink may log again or replace itself.
    if (sink) {
        sink(category, level, message);
    } else {
        writeToStandardError(category, level, message);
    }
}

Sink setSink(Sink sink) {
    const std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace zoq::platform::log
