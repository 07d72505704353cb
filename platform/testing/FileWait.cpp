/*
 * Waits for a file to gain text by watching its folder with inotify and reading the file again
 * after each wake-up. The notices serve only to wake the loop; what they say is dropped, and the
 * file's own content decides.
 */
#include "platform/testing/FileWait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"

namespace zoq::test {
namespace {

class Notices {
public:
    explicit Notices(const std::filesystem::path& folder)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        // Closing after a write and moving into the folder are both watched, so a file replaced by
        // a rename is noticed too.
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            // Saved first, as closing may change errno. The explicit close is needed because a
            // constructor that throws gets no destructor call.
            const int error = errno;
            close();
            throw std::system_error(error, std::generic_category(),
                                    "cannot watch \"" + folder.string() + "\"");
        }
    }
    ~Notices() { close(); }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    // Waits up to `ms` for a notice and takes all that came.
    void wait(int ms) const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, ms) <= 0) {
            return;
        }
        std::array<char, 4096> notices{};
        // The descriptor does not block, so this ends once the queue is drained.
        while (::read(fd_, notices.data(), notices.size()) > 0) {
        }
    }

private:
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_;
};

}  // namespace

std::string waitForFileText(const std::filesystem::path& file, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + scaled(limit);
    // Watching starts before the first look, so that no write falls between.
    const Notices notices(file.parent_path());
    while (true) {
        std::string text = readFile(file);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (!text.empty() || left.count() <= 0) {
            return text;
        }
        // The cast above cuts off part of a millisecond; the extra one keeps the last wait from
        // ending short of the limit.
        notices.wait(static_cast<int>(left.count()) + 1);
    }
}

}  // namespace zoq::test
