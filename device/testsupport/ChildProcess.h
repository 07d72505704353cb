#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kxtest {

// A helper program of the tests with a pipe each way, started with its own
// data root when `home` is given (another link world). Killed when the
// object goes, if it has not ended by then.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& home = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the child prints, or "" after `ms`.
    std::string line(int ms = 10000);
    // Closes the child's stdin, which asks it to end.
    void quit();
    // Kills the child at once and reaps it, as a crash would end it.
    void killNow();

private:
    // Waits a while for the child to end after quit(), and reaps it.
    bool endsOfItself() noexcept;
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

// The folder of the running test program, where the helper programs are.
std::string testProgramDir();

}  // namespace kxtest
