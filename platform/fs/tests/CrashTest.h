#pragma once

#include "platform/fs/FileReplace.h"
#include "platform/fs/WriteStep.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace zoq::test {

enum class CrashOutcome { Crashed, Finished, Failed };

// Runs `work` in a child process that ends abruptly (no unwinding, no flushing
// of anything) just before its step number `step` (counting from 0), as a power
// cut or kill would leave it.
inline CrashOutcome runUntilStep(int step, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        int seen = 0;
        zoq::platform::setWriteStepHookForTesting([&](zoq::platform::WriteStep) {
            if (seen++ == step) {
                _exit(99);
            }
        });
        try {
            work();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return CrashOutcome::Failed;
    }
    switch (WEXITSTATUS(status)) {
        case 99:
            return CrashOutcome::Crashed;
        case 0:
            return CrashOutcome::Finished;
        default:
            return CrashOutcome::Failed;
    }
}

// Hard links are refused with `error` while this lives, as a file system
// without them refuses them (0: allowed).
class LinksRefused {
public:
    explicit LinksRefused(int error) { zoq::platform::refuseLinksForTesting(error); }
    ~LinksRefused() { zoq::platform::refuseLinksForTesting(0); }
    LinksRefused(const LinksRefused&) = delete;
    LinksRefused& operator=(const LinksRefused&) = delete;
};

// The errors a write is made to fail with: a full disk and a failing one.
inline constexpr int kInjectedErrors[] = {ENOSPC, EIO};

struct InjectedFailure {
    bool reached = false;  // the work came to the step that fails
    std::string error;     // what the work threw; empty when it did not
};

// Runs `work` in this process with its step number `step` (counting from 0)
// failing with `error`, as the system would refuse it; every other step goes ahead.
inline InjectedFailure runFailingAtStep(int step, int error, const std::function<void()>& work) {
    InjectedFailure result;
    int seen = 0;
    zoq::platform::setWriteErrorHookForTesting([&](zoq::platform::WriteStep) {
        if (seen++ != step) {
            return 0;
        }
        result.reached = true;
        return error;
    });
    try {
        work();
    } catch (const std::exception& e) {
        result.error = e.what();
    } catch (...) {
        result.error = "(not a std::exception)";
    }
    zoq::platform::setWriteErrorHookForTesting({});
    return result;
}

// Whether an error message names the file (or, for the flush of its folder,
// that folder) and the system's reason.
inline bool namesFileAndReason(const std::string& message, const std::filesystem::path& file,
                               int error) {
    const bool names =
        message.find(file.filename().string()) != std::string::npos ||
        message.find("folder \"" + file.parent_path().string() + "\"") != std::string::npos;
    return names && message.find(std::strerror(error)) != std::string::npos;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writePlainFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace zoq::test
