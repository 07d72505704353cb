/*
 * Gives the durable-write code one call, reachStep, to make just before a step, and lets tests
 * watch that step or make it fail. Two process-wide std::function slots hold the test callbacks.
 * The watching one runs first, then the error one, whose nonzero answer goes to throwErrno
 * together with the caller's description and path. With both slots empty, reachStep does nothing.
 */
#include "platform/fs/WriteStep.h"

#include "platform/fs/FileIo.h"

namespace zoq::platform {
namespace {

std::function<void(WriteStep)>& hook() {
    static std::function<void(WriteStep)> instance;
    return instance;
}

std::function<int(WriteStep)>& errorHook() {
    static std::function<int(WriteStep)> instance;
    return instance;
}

}  // namespace

const char* toString(WriteStep step) {
    switch (step) {
        case WriteStep::WriteTemp:
            return "write temp";
        case WriteStep::FlushTemp:
            return "flush temp";
        case WriteStep::Rename:
            return "rename";
        case WriteStep::FlushFolder:
            return "flush folder";
        case WriteStep::JournalWrite:
            return "journal write";
        case WriteStep::JournalFlush:
            return "journal flush";
        case WriteStep::InPlaceWrite:
            return "in-place write";
        case WriteStep::InPlaceFlush:
            return "in-place flush";
        case WriteStep::JournalDelete:
            return "journal delete";
        case WriteStep::Link:
            return "link";
    }
    // The switch has no default, so a compiler can warn about an enumerator without a name; a
    // value cast from outside the enum ends up here.
    return "?";
}

void setWriteStepHookForTesting(std::function<void(WriteStep)> newHook) {
    hook() = std::move(newHook);
}

void setWriteErrorHookForTesting(std::function<int(WriteStep)> fail) {
    errorHook() = std::move(fail);
}

namespace detail {

void reachStep(WriteStep step, std::string_view what, const std::filesystem::path& path) {
    if (const auto& current = hook()) {
        current(step);
    }
    if (const auto& fail = errorHook()) {
        if (const int error = fail(step); error != 0) {
            throwErrno(error, what, path);
        }
    }
}

}  // namespace detail
}  // namespace zoq::platform
