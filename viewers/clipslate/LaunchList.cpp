/*
 * Finds the launch command template in the registry, fills in its %-codes and creates the new file
 * that goes with a launch. GetLaunchTemplate goes from the product key through the stored version
 * to that version's list, and gives up with an empty string at the first step that fails.
 * ExpandLaunchTemplate leaves the meaning of each code to the caller's function. CreateLaunchFile
 * builds names from LaunchFileName and LaunchTicks and lets the file system decide whether a name
 * is free.
 */
#include "viewers/clipslate/LaunchList.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/registry/Registry.h"

namespace clipslate {

namespace reg = zoq::platform::registry;

namespace {

constexpr const char* kProductKey = "Software\\ZOQ\\ZOQ Scrivello Pro";
// The value buffers' sizes, terminator included.
constexpr std::size_t kVersionBytes = 256;
constexpr std::size_t kTemplateBytes = 260;
// Enough tries to step past any names a busy second could have made.
constexpr int kNameTries = 1000;

}  // namespace

std::string GetLaunchTemplate() {
    const reg::RegKey product =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kProductKey, reg::KEY_READ);
    if (!product) {
        return {};
    }
    const auto version = product.queryString("Current Version");
    // The size leaves out the terminator, so a version of 255 characters passes and one of 256 is
    // refused.
    if (!version || version->size() >= kVersionBytes) {
        return {};
    }
    // The version value is itself part of the path: "7.0" opens "7.0\LaunchList" below the product
    // key.
    const reg::RegKey list = product.openSubKey(*version + "\\LaunchList", reg::KEY_READ);
    if (!list) {
        return {};
    }
    const auto reminder = list.queryString("Reminder");
    if (!reminder || reminder->size() >= kTemplateBytes) {
        return {};
    }
    return *reminder;
}

std::string ExpandLaunchTemplate(std::string_view text,
                                 const std::function<std::string(char)>& expand) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A code needs a character after the "%". In "a%f%" expand gets 'f' and the last "%" is
        // copied. "%%" has no special case here: expand is called with '%'.
        if (text[i] == '%' && i + 1 < text.size()) {
            out += expand(text[i + 1]);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string LaunchFileName(std::time_t now, long ticks, std::string_view extension) {
    std::tm local{};
    localtime_r(&now, &local);
    char time[16] = {};
    std::strftime(time, sizeof time, "%H_%M_%S", &local);
    char name[96] = {};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "Note_2024_1_". Month and day
    // are not padded, while the time always has two digits a part.
    std::snprintf(name, sizeof name, "Note_%ld_%ld_%ld_%s_%ld",
                  static_cast<long>(local.tm_year) + 1900, static_cast<long>(local.tm_mon) + 1,
                  static_cast<long>(local.tm_mday), time, ticks);
    // The extension is joined outside the fixed buffer, so its length cannot cut the name short.
    return std::string(name) + std::string(extension);
}

long LaunchTicks() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

LaunchFile CreateLaunchFile(const std::filesystem::path& folder, std::string_view extension) {
    const std::time_t now = std::time(nullptr);
    long ticks = LaunchTicks();
    // The time stays as first read and only the ticks move on, so each try differs from the last
    // in its final number.
    for (int i = 0; i < kNameTries; ++i, ++ticks) {
        // path's operator/ adds no second separator after a trailing one.
        const std::filesystem::path path = folder / LaunchFileName(now, ticks, extension);
        // O_EXCL makes the check for an existing name and the creation one step, so two programs
        // cannot both get the same file. O_CLOEXEC keeps the descriptor from passing to a program
        // started by exec.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return {zoq::platform::UniqueFd(fd), path};
        }
        // Only a taken name is worth another try. A missing folder or a denied permission would
        // fail for the next tick too.
        if (errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), path.string());
        }
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free launch file name");
}

}  // namespace clipslate
