#pragma once

#include "platform/fs/WriteStep.h"

#include <sys/wait.h>
#include <unistd.h>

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
