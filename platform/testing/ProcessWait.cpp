/*
 * Waits for a process to end by polling a pidfd, which works for processes that are not children
 * as well. Reaping is a separate step on top, so the plain wait leaves a child's status in place.
 */
#include "platform/testing/ProcessWait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/testing/Slowdown.h"

namespace zoq::test {
namespace {

// A descriptor that becomes readable when its process ends.
class ProcessHandle {
public:
    explicit ProcessHandle(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
        // ESRCH means that there is no such process; the descriptor then stays negative, which
        // endedWithin() takes as ended.
        if (fd_ < 0 && errno != ESRCH) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot watch process " + std::to_string(pid));
        }
    }
    ~ProcessHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool endedWithin(std::chrono::milliseconds limit) const {
        if (fd_ < 0) {
            return true;  // already gone
        }
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + limit;
        while (true) {
            // Rounded up, so that 0.4 ms left polls for 1 ms rather than giving up early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
            pollfd ended{fd_, POLLIN, 0};
            // A negative time-out would make poll() wait without end, hence the floor of 0.
            const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long>(left.count(), 0)));
            if (ready > 0) {
                return true;
            }
            // Only an interrupted poll goes round again, with the time left worked out anew.
            if (ready == 0 || errno != EINTR) {
                return false;
            }
        }
    }

private:
    int fd_;
};

}  // namespace

bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds limit) {
    return ProcessHandle(pid).endedWithin(scaled(limit));
}

std::optional<int> waitForChildExit(pid_t pid, std::chrono::milliseconds limit) {
    if (!waitForProcessEnd(pid, limit)) {
        return std::nullopt;
    }
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // A process that is not this one's child cannot be reaped, and gives nullopt even though it
    // ended.
    if (reaped != pid) {
        return std::nullopt;
    }
    // A child killed by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zoq::test
