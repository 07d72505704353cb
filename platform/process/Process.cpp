#include "platform/process/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/paths/Paths.h"

extern char** environ;

namespace zoq::platform::process {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(std::string_view name) {
    constexpr std::string_view kExe = ".exe";
    if (name.size() <= kExe.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - kExe.size());
    return std::equal(tail.begin(), tail.end(), kExe.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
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

std::string quoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t slashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: double them there.
        quoted.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * slashes, '\\');  // they stand before the closing quote
    quoted.push_back('"');
    return quoted;
}

std::optional<std::string> quoteProgram(std::string_view program) {
    if (program.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!program.empty() && program.find_first_of(" \t") == std::string_view::npos) {
        return std::string(program);
    }
    return "\"" + std::string(program) + "\"";
}

std::optional<std::filesystem::path> resolveProgram(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        return isExecutableFile(std::filesystem::path(name))
                   ? std::optional<std::filesystem::path>(name)
                   : std::nullopt;
    }
    const std::string_view bare = endsWithExe(name) ? name.substr(0, name.size() - 4) : name;
    const std::filesystem::path installed = paths::programDir() / std::string(bare);
    if (isExecutableFile(installed)) {
        return installed;
    }
    const char* const path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) {
            continue;  // the current folder is never searched
        }
        for (const std::string_view candidate : {name, bare}) {
            const std::filesystem::path found =
                std::filesystem::path(folder) / std::string(candidate);
            if (isExecutableFile(found)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

bool spawnProcess(const std::vector<std::string>& argv, int* error) {
    const auto fail = [error](int code) {
        if (error) {
            *error = code;
        }
        return false;
    };
    if (argv.empty() || argv.front().empty()) {
        return fail(ENOENT);
    }
    const std::optional<std::filesystem::path> program = resolveProgram(argv.front());
    if (!program) {
        return fail(ENOENT);
    }
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, program->c_str(), nullptr, nullptr, pointers.data(), environ);
    if (result != 0) {
        return fail(result);
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace zoq::platform::process
