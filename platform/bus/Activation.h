#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The activation file that lets the bus start a service at a client's first
// call: "<XDG_DATA_HOME or ~/.local/share>/dbus-1/services/<name>.service".
namespace zoq::platform::bus {

std::filesystem::path activationFilePath(std::string_view busName);
// Writes it (replacing an older one safely); `command` is the program and its
// arguments. False when it cannot be written.
bool writeActivationFile(std::string_view busName, const std::vector<std::string>& command);
// Removes it; true when it is gone.
bool removeActivationFile(std::string_view busName);

}  // namespace zoq::platform::bus
