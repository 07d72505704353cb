#include "quenby/archive/EventCommand.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view command) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < command.size() && isBlank(command[i])) {
        ++i;
    }
    if (i == command.size()) {
        return args;
    }
    // The program name: quotes group, nothing escapes.
    std::string program;
    bool quoted = false;
    for (; i < command.size() && (quoted || !isBlank(command[i])); ++i) {
        if (command[i] == '"') {
            quoted = !quoted;
        } else {
            program.push_back(command[i]);
        }
    }
    args.push_back(std::move(program));

    while (true) {
        while (i < command.size() && isBlank(command[i])) {
            ++i;
        }
        if (i == command.size()) {
            return args;
        }
        std::string arg;
        quoted = false;
        while (i < command.size() && (quoted || !isBlank(command[i]))) {
            std::size_t slashes = 0;
            while (i < command.size() && command[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < command.size() && command[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg.push_back('"');
                } else if (quoted && i + 1 < command.size() && command[i + 1] == '"') {
                    arg.push_back('"');  // "" inside quotes is one literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            arg.append(slashes, '\\');
            if (i < command.size() && (quoted || !isBlank(command[i]))) {
                arg.push_back(command[i]);
                ++i;
            }
        }
        args.push_back(std::move(arg));
    }
}

bool spawnProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        return false;
    }
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
        return false;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
