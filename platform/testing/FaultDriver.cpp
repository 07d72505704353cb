/*
 * Runs a piece of durable file work over and over, with one planted fault moving from step 0 to 1
 * to 2, until a run gets through without meeting it. Errors and failed allocations are planted in
 * the test's own process through a pair of hooks that the write code calls. A crash is played out
 * in a forked child instead, and its exit code carries the kind of step back to the parent. Either
 * way the result lands in one FaultRun, which the case's check sees and which decides whether
 * another step is tried.
 */
#include "platform/testing/FaultDriver.h"

#include "platform/fs/FileReplace.h"
#include "platform/fs/WriteStep.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace zoq::test {
namespace {

// The child's exit codes: the work threw, or it was killed at a step (the
// step's kind is added, so that the parent can name it).
constexpr int kThrewExit = 1;
// A child that dies at a step of kind 2 exits with 102, and the parent subtracts 100 to get the
// kind back.
constexpr int kCrashedExit = 100;
// Must name the highest kind of step: a code above this counts as a failed run, not as a crash.
constexpr int kCrashedExitEnd = kCrashedExit + static_cast<int>(platform::WriteStep::Link);

// A work that takes more steps than this never ends.
constexpr int kMostSteps = 10000;

// With step 2, a transient fault strikes only when `seen` is 2, a persistent one at 2, 3, 4 and so
// on.
bool faultsAt(const FaultRun& run, int seen) {
    return run.lasting == Lasting::Persistent ? seen >= run.step : seen == run.step;
}

// Runs the work in this process with the run's error or allocation failure
// planted, and notes whether it was met and what the work threw.
void runInProcess(FaultRun& run, const std::function<void()>& work) {
    int seen = 0;
    bool failing = false;
    // The step hook counts the step and leaves its verdict in `failing`, which the error hook
    // below reads.
    platform::setWriteStepHookForTesting([&](platform::WriteStep step) {
        failing = faultsAt(run, seen++);
        // Only the first failing step is noted, so under a persistent fault `where` tells where
        // the trouble began.
        if (failing && !run.met) {
            run.met = true;
            run.where = platform::toString(step);
        }
        if (failing && run.fault == Fault::NoMemory) {
            throw std::bad_alloc();
        }
    });
    platform::setWriteErrorHookForTesting(
        [&](platform::WriteStep) { return failing ? run.errorNumber() : 0; });
    try {
        work();
    } catch (const std::exception& e) {
        run.error = e.what();
    } catch (...) {
        run.error = "(not a std::exception)";
    }
    // Both hooks hold references to this call's locals, so they must be gone before it returns;
    // catching everything above makes sure that these lines are reached.
    platform::setWriteStepHookForTesting({});
    platform::setWriteErrorHookForTesting({});
}

void runOnce(FaultRun& run, const FaultCase& faultCase) {
    if (faultCase.setUp) {
        faultCase.setUp();
    }
    if (run.fault != Fault::Crash) {
        runInProcess(run, faultCase.body);
        return;
    }
    std::string where;
    switch (crashAtStep(run.step, faultCase.body, &where)) {
        case CrashOutcome::Crashed:
            run.met = true;
            run.where = where;
            break;
        case CrashOutcome::Finished:
            break;
        // `met` stays false here, so runWithFaults stops after this run instead of trying later
        // steps.
        case CrashOutcome::Failed:
            ADD_FAILURE() << "the work failed before its crash at step " << run.step;
            break;
    }
}

}  // namespace

const char* toString(Fault fault) {
    switch (fault) {
        case Fault::Crash:
            return "crash";
        case Fault::DiskFull:
            return "full disk";
        case Fault::IoError:
            return "I/O error";
        case Fault::NoMemory:
            return "out of memory";
    }
    return "?";
}

int FaultRun::errorNumber() const {
    switch (fault) {
        case Fault::Crash:
            return 0;
        case Fault::DiskFull:
            return ENOSPC;
        case Fault::IoError:
            return EIO;
        case Fault::NoMemory:
            return ENOMEM;
    }
    return 0;
}

std::string FaultRun::describe() const {
    std::string text = toString(fault);
    // Gives "full disk from step 3" for a persistent fault, but "crash at step 3" for a crash
    // whatever its `lasting`.
    if (fault != Fault::Crash && lasting == Lasting::Persistent) {
        text += " from";
    } else {
        text += " at";
    }
    return text + " step " + std::to_string(step);
}

int runWithFaults(const FaultCase& faultCase, const FaultPlan& plan) {
    int steps = 0;
    for (const Fault fault : plan.faults) {
        for (const Lasting lasting : plan.lastings) {
            // A plan that lists only Persistent therefore runs no crashes at all.
            if (fault == Fault::Crash && lasting == Lasting::Persistent) {
                continue;
            }
            FaultRun run;
            run.fault = fault;
            run.lasting = lasting;
            // `met` starts true only to enter the loop; each run must set it again to earn another
            // step.
            for (run.met = true; run.met; ++run.step) {
                if (run.step == kMostSteps) {
                    ADD_FAILURE() << "the work never ends: " << run.describe();
                    return steps;
                }
                run.met = false;
                run.where.clear();
                run.error.clear();
                SCOPED_TRACE(run.describe());
                runOnce(run, faultCase);
                if (faultCase.check) {
                    faultCase.check(run);
                }
            }
            // The step is raised once more after the clean run. Work of 3 steps meets faults at 0,
            // 1 and 2, runs clean at 3 and leaves the loop with 4, which gives 3. Each combination
            // overwrites the count of the one before.
            steps = run.step - 1;
        }
    }
    return steps;
}

CrashOutcome crashAtStep(int step, const std::function<void()>& work, std::string* where) {
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return CrashOutcome::Failed;
    }
    if (child == 0) {
        int seen = 0;
        platform::setWriteStepHookForTesting([&](platform::WriteStep kind) {
            // Leaving by _exit unwinds nothing and flushes no stream buffers, so the disk keeps
            // just what the work had handed over by then. A step of -1 never matches, as `seen`
            // starts at 0.
            if (seen++ == step) {
                ::_exit(kCrashedExit + static_cast<int>(kind));
            }
        });
        try {
            work();
        } catch (...) {
            ::_exit(kThrewExit);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        return CrashOutcome::Failed;
    }
    const int code = WEXITSTATUS(status);
    if (code == 0) {
        return CrashOutcome::Finished;
    }
    // Work that threw ends up here, with its exit code of 1.
    if (code < kCrashedExit || code > kCrashedExitEnd) {
        return CrashOutcome::Failed;
    }
    if (where != nullptr) {
        *where = platform::toString(static_cast<platform::WriteStep>(code - kCrashedExit));
    }
    return CrashOutcome::Crashed;
}

LinksRefused::LinksRefused(int error) {
    platform::refuseLinksForTesting(error);
}

LinksRefused::~LinksRefused() {
    platform::refuseLinksForTesting(0);
}

bool namesFileAndReason(const std::string& message, const std::filesystem::path& file, int error) {
    const bool names =
        message.find(file.filename().string()) != std::string::npos ||
        message.find("folder \"" + file.parent_path().string() + "\"") != std::string::npos;
    return names && message.find(std::strerror(error)) != std::string::npos;
}

bool namesFileAndReason(const FaultRun& run, const std::filesystem::path& file) {
    // An allocation failure's text need not name a file, so any error text will do.
    if (run.fault == Fault::NoMemory) {
        return !run.error.empty();
    }
    return namesFileAndReason(run.error, file, run.errorNumber());
}

}  // namespace zoq::test
