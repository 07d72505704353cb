#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "almanor/almback/AlmBackend.h"
#include "platform/testing/TempDir.h"

namespace almtest {

// A private data root holding one standard planner file.
class PlannerFile {
public:
    explicit PlannerFile(int kind = 2);
    const std::string& path() const { return path_; }

private:
    zoq::test::TempHome home_;
    std::string path_;
};

// Opens a planner file through the back end at level 5; 0 on failure.
almback::Handle openPlanner(const std::string& path);

// Runs `body` in a forked child and answers its exit status (-1: it died by a
// signal). The child never returns into the test runner.
template <typename Body>
int inChild(Body&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace almtest
