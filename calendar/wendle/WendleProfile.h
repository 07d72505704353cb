#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

// Where Wendle keeps its settings, with the usual profile semantics. In
// registry mode values live under HKEY_LOCAL_MACHINE
// "software\<registry key>\<profile name>\<section>"; without a registry key
// the profile is an INI file named by the profile name (below the data root
// when the name is relative).
class CWendleProfile {
public:
    explicit CWendleProfile(std::string_view applicationName);

    // Registry mode under `key`; the profile name becomes the application name.
    void SetRegistryKey(std::string_view key);
    void SetProfileName(std::string_view name) { profileName_ = name; }
    const std::string& profileName() const { return profileName_; }
    bool registryMode() const { return !registryKey_.empty(); }

    zoq::platform::registry::RegKey GetAppRegistryKey() const;
    zoq::platform::registry::RegKey GetSectionKey(std::string_view section) const;

    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;
    // Non-zero on success.
    int WriteProfileInt(std::string_view section, std::string_view entry, int value) const;
    // A null entry deletes the section, a null value the entry.
    int WriteProfileString(std::string_view section, const char* entry, const char* value) const;

private:
    std::filesystem::path iniPath() const;

    std::string applicationName_;
    std::string registryKey_;
    std::string profileName_;
};

// Wendle's own profile: HKEY_LOCAL_MACHINE "software\ZOQ\WENDLE Ink Support".
CWendleProfile makeWendleProfile();

// Sections and values.
inline constexpr std::string_view kSectionQuiren = "PellarQuiren";
inline constexpr std::string_view kSectionAlmanor = "PellarAlmanor";
inline constexpr std::string_view kSectionOutlook = "Outlook";
inline constexpr std::string_view kSectionConfig = "Config";
inline constexpr std::string_view kValueEnable = "Enable";
inline constexpr std::string_view kValueActivityLinks = "ActivityLinks";
inline constexpr std::string_view kValueTimeRange = "TimeRange";
inline constexpr std::string_view kValueLastUpdateTime = "LastUpateTime";  // spelled so in stores
// Every pad's ink mark when the last walk to today completed, as
// "<item index>:<mark>" pairs separated by commas.
inline constexpr std::string_view kValueInkMarks = "InkMarks";
inline constexpr std::string_view kValueChecked = "checked";
inline constexpr std::string_view kValueFile = "File";
inline constexpr std::string_view kValueShowDialog = "showDialog";
inline constexpr int kDefaultTimeRange = 30;
