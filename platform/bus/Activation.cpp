/*
 * Writes and removes the per-user D-Bus service file that maps a bus name to the command starting
 * it. Both operations derive the path from the bus name alone, so they must run under the same
 * environment to meet at one file. Input is checked before the disk is touched, so a refused call
 * leaves an existing file as it was.
 */
#include "platform/bus/Activation.h"

#include <cstdlib>
#include <system_error>

#include "platform/fs/AtomicFile.h"

namespace zoq::platform::bus {
namespace {

std::filesystem::path dataHome() {
    // A relative XDG_DATA_HOME counts as unset, as the base directory specification asks.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".local" / "share";
}

// Exec lines are split by shell rules; single quotes keep every byte but the
// quote itself, which is written as '\''.
std::string shellQuoted(std::string_view arg) {
    // For example, it's becomes 'it'\''s', and an empty argument becomes '' and so keeps its
    // place.
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out += '\'';
    return out;
}

// The file is line based: a line break inside a value would end it and start another key.
bool validLine(std::string_view text) {
    return text.find_first_of("\n\r") == std::string_view::npos && !text.empty();
}

}  // namespace

std::filesystem::path activationFilePath(std::string_view busName) {
    return dataHome() / "dbus-1" / "services" / (std::string(busName) + ".service");
}

bool writeActivationFile(std::string_view busName, const std::vector<std::string>& command) {
    // A slash in the name would move the file out of the services directory.
    if (!validLine(busName) || busName.find('/') != std::string_view::npos || command.empty()) {
        return false;
    }
    std::string exec;
    for (const std::string& arg : command) {
        if (arg.find_first_of("\n\r") != std::string::npos) {
            return false;
        }
        exec += (exec.empty() ? "" : " ") + shellQuoted(arg);
    }
    const std::string text =
        "[D-BUS Service]\nName=" + std::string(busName) + "\nExec=" + exec + "\n";
    const std::filesystem::path path = activationFilePath(busName);
    try {
        std::filesystem::create_directories(path.parent_path());
        writeFileAtomically(path, text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool removeActivationFile(std::string_view busName) {
    // Removing a file that does not exist sets no error, so a repeated call still answers true.
    std::error_code error;
    std::filesystem::remove(activationFilePath(busName), error);
    return !error && !std::filesystem::exists(activationFilePath(busName));
}

}  // namespace zoq::platform::bus
