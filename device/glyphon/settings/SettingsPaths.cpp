/*
 * Works out where the two settings files lie, under the data root. The first request for either
 * path records the folder in the registry, makes it and remembers the finished path for the rest
 * of the process, so a later change of the data root is not seen.
 */
#include "device/glyphon/settings/SettingsPaths.h"

#include <mutex>
#include <string>
#include <system_error>

#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

namespace glyphon {
namespace {

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

// Failures are not reported: the folder is only a hint for the properties
// program.
void recordSettingsFolder(const fs::path& folder) {
    reg::HKEY key = nullptr;
    if (reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kNotepadPropertiesKey, &key) !=
        reg::ERROR_SUCCESS) {
        return;
    }
    const std::string text = folder.string();
    reg::RegSetValueEx(key, kSettingsFilesFolderValue, reg::REG_SZ,
                       reinterpret_cast<const reg::BYTE*>(text.data()),
                       static_cast<reg::DWORD>(text.size()));
    reg::RegCloseKey(key);
}

fs::path settingsFilePath(std::string_view name) {
    const fs::path folder = settingsFilesFolder();
    recordSettingsFolder(folder);
    // The result is not looked at: the path is returned even when the folder could not be made.
    ensureFolderExists(folder);
    return folder / name;
}

}  // namespace

fs::path programFilesFolder() {
    static std::once_flag once;
    static fs::path folder;
    std::call_once(once, [] {
        // Caught inside the call: an exception leaving it would leave the flag unset, and the next
        // caller would run the lookup again.
        try {
            folder = zoq::platform::paths::dataRoot();
        } catch (const fs::filesystem_error&) {
            // A data root that cannot be made leaves the settings files
            // unopenable, which their users report.
            folder = fs::path();
        }
    });
    return folder;
}

bool ensureFolderExists(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    fs::create_directories(folder, error);
    // Asked again because create_directories answers false when it made nothing, as when another
    // process made the folder first.
    return fs::is_directory(folder, error);
}

fs::path settingsFilesFolder() {
    return programFilesFolder() / "ZOQ" / "ZOQ Scrivello Pro" / "Penvara";
}

fs::path currentSettingsFilePath() {
    static std::once_flag once;
    static fs::path path;
    std::call_once(once, [] { path = settingsFilePath(kCurrentSettingsFileName); });
    return path;
}

fs::path defaultSettingsFilePath() {
    static std::once_flag once;
    static fs::path path;
    std::call_once(once, [] { path = settingsFilePath(kDefaultSettingsFileName); });
    return path;
}

}  // namespace glyphon
