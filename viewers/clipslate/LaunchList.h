#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs/UniqueFd.h"

// The launch list: a command template from the registry whose %-codes are
// replaced by the selection's files and values, then started without a shell.
namespace clipslate {

// The product's "Reminder" template, empty when any part of it is missing.
std::string GetLaunchTemplate();

// One pass over the template: "%x" becomes expand('x'); inserted text is not
// scanned again, and a "%" at the very end stays.
std::string ExpandLaunchTemplate(std::string_view text,
                                 const std::function<std::string(char)>& expand);

// "Note_<year>_<month>_<day>_<hh>_<mm>_<ss>_<ticks><extension>" in local time.
std::string LaunchFileName(std::time_t now, long ticks, std::string_view extension);

// The milliseconds since some fixed point of this boot (a monotonic clock).
long LaunchTicks();

struct LaunchFile {
    zoq::platform::UniqueFd fd;
    std::filesystem::path path;
};

// A new launch file in `folder`, created exclusively (mode 0600): a name in
// use is never truncated, the next tick is tried instead. Throws
// std::system_error when no file can be made.
LaunchFile CreateLaunchFile(const std::filesystem::path& folder, std::string_view extension);

}  // namespace clipslate
