/*
 * Forks a child to run work without root's powers and brings its result back as an exit code. When
 * started as root, the parent hands the folder over first and the child then drops its identity.
 */
#include "platform/testing/Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace zoq::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

void handOver(const std::filesystem::path& folder) {
    if (::chown(folder.c_str(), kNobody, kNogroup) != 0) {
        throw std::system_error(errno, std::generic_category(), "chown " + folder.string());
    }
    // lchown() changes a symbolic link itself, not the file it points to, which may lie outside
    // the folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (::lchown(entry.path().c_str(), kNobody, kNogroup) != 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "chown " + entry.path().string());
        }
    }
}

bool dropToNobody() {
    // The order matters: once the user is changed, the process may no longer change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNogroup, kNogroup, kNogroup) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

}  // namespace

int runUnprivileged(const std::filesystem::path& folder, const std::function<int()>& work) {
    const bool root = ::geteuid() == 0;
    if (root) {
        handOver(folder);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        // Work must not run if the drop failed, or root would pass every permission check.
        if (root && !dropToNobody()) {
            ::_exit(127);
        }
        try {
            ::_exit(work());
        } catch (...) {
            ::_exit(126);
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    // An exit code keeps only the low eight bits, so work that returns 256 comes back as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zoq::test
