#include "platform/ipc/SharedWord.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace zoq::platform::ipc {

bool processAlive(std::uint32_t pid) {
    if (pid == 0) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }
    // The state follows the command name, which is in parentheses and may hold anything.
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

}  // namespace zoq::platform::ipc
