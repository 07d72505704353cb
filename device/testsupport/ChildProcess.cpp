/*
 * Runs a helper program with its stdin and stdout on pipes, and sees that it is ended and reaped.
 * The constructor reports no failure: pid_ just stays at -1. Both the destructor and killNow go by
 * reaped_, so a process id already waited for is not signalled again, when it might belong to
 * another process.
 */
#include "device/testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/testing/ProcessWait.h"

extern char** environ;

namespace kxtest {

std::string testProgramDir() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& home) {
    signal(SIGPIPE, SIG_IGN);  // the child may be gone when we write to it
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If it inherited the write end
    // of its own stdin, quit() would never give it an end of file. The dup2 copies on 0 and 1 do
    // not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // argv points into these strings, so the list is complete before any pointer is taken; growing
    // it later could move them.
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argText.size() + 1);
    for (auto& a : argText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        // The inherited ZOQ_HOME is left out when a new one is given, so the child sees just one;
        // 9 is the length of the prefix compared.
        if (home.empty() || std::strncmp(*e, "ZOQ_HOME=", 9) != 0) {
            envText.emplace_back(*e);
        }
    }
    if (!home.empty()) {
        envText.push_back("ZOQ_HOME=" + home);
    }
    std::vector<char*> env;
    env.reserve(envText.size() + 1);
    for (auto& e : envText) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While the parent held this write end, reading fromChild_ would not report the end of output
    // after the child exits.
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
}

ChildProcess::~ChildProcess() {
    // Stdin has to close before the wait below, since that is what asks the child to end.
    quit();
    if (pid_ > 0 && !reaped_ && !endsOfItself()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) {
        close(fromChild_);
    }
}

// Text after the newline stays in buffer_ for the next call: "abc\nde" returns "abc" and keeps
// "de". A blank line from the child also comes back as "".
std::string ChildProcess::line(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto at = buffer_.find('\n'); at != std::string::npos) {
            std::string l = buffer_.substr(0, at);
            buffer_.erase(0, at + 1);
            return l;
        }
        pollfd pfd{fromChild_, POLLIN, 0};
        if (poll(&pfd, 1, 20) > 0) {
            char chunk[512];
            const ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return {};
}

void ChildProcess::killNow() {
    if (pid_ <= 0 || reaped_) {
        return;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
}

void ChildProcess::quit() {
    if (toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
}

bool ChildProcess::endsOfItself() noexcept {
    try {
        // Told to quit, the child ends soon; the wait wakes on its end.
        reaped_ = zoq::test::waitForChildExit(pid_, std::chrono::seconds(3)).has_value();
    } catch (const std::system_error&) {
        reaped_ = false;  // no way to watch it: it is killed instead
    }
    return reaped_;
}

}  // namespace kxtest
