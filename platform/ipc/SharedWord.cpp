#include "platform/ipc/SharedWord.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zoq::platform::ipc {

namespace {

// The fields of /proc/<pid>/stat after the command name, which is in
// parentheses and may hold anything: the state first. Empty when it is gone.
std::vector<std::string> statFields(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (pid == 0 || !std::getline(stat, text)) {
        return {};
    }
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

constexpr std::size_t kStateField = 0;       // field 3 of the file
constexpr std::size_t kStartTimeField = 19;  // field 22 of the file

}  // namespace

bool processAlive(std::uint32_t pid) {
    if (pid == 0) {
        return false;
    }
    const auto fields = statFields(pid);
    if (fields.empty()) {
        return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }
    return fields[kStateField] != "Z";
}

std::uint64_t processStartTime(std::uint32_t pid) {
    const auto fields = statFields(pid);
    if (fields.size() <= kStartTimeField || fields[kStateField] == "Z") {
        return 0;
    }
    return std::strtoull(fields[kStartTimeField].c_str(), nullptr, 10);
}

bool processAlive(std::uint32_t pid, std::uint64_t startTime) {
    const std::uint64_t now = processStartTime(pid);
    return now != 0 && now == startTime;
}

}  // namespace zoq::platform::ipc
