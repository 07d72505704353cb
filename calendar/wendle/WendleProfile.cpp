/*
 * Stores settings by section and entry, either in the registry or in an INI file. Each read or
 * write tests registryMode() and then uses that one store alone. The INI side parses the whole
 * file on each call and, for a write, changes the parsed sections and puts the whole file back, so
 * nothing is cached between calls. The registry side walks the keys down to the section anew each
 * time. SetRegistryKey() must come before SetProfileName(), because it resets the profile name.
 */
#include "calendar/wendle/WendleProfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/paths/Paths.h"

namespace reg = zoq::platform::registry;

namespace {

// An INI file as ordered sections of ordered entries, enough for the
// private-profile calls. Section and entry names compare without regard to
// case, as on Windows.
struct IniEntry {
    std::string name;
    std::string value;
};
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The carriage return is dropped only at the end, where std::getline() leaves it when a file has
// CRLF line ends.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Settings files are small; a bigger one is not ours and reads as empty.
constexpr std::uintmax_t kMaxIniSize = 1 << 20;

std::vector<IniSection> readIni(const std::filesystem::path& path) {
    std::vector<IniSection> sections;
    std::error_code error;
    // The error_code form does not throw, so a missing file reads as no sections. A file of
    // exactly 1,048,576 bytes is still read.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxIniSize) {
        return sections;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trim(line);
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            sections.push_back({std::string(trim(text.substr(1, text.size() - 2))), {}});
            continue;
        }
        // The first equals sign divides the line, so "a=b=c" is entry "a" with value "b=c". Lines
        // without one, and entries before the first section, are left out, so a later writeIni()
        // of these sections does not bring them back.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || sections.empty()) {
            continue;
        }
        sections.back().entries.push_back({std::string(trim(text.substr(0, equals))),
                                           std::string(trim(text.substr(equals + 1)))});
    }
    return sections;
}

bool writeIni(const std::filesystem::path& path, const std::vector<IniSection>& sections) {
    std::ostringstream out;
    for (const IniSection& section : sections) {
        out << '[' << section.name << "]\n";
        for (const IniEntry& entry : section.entries) {
            out << entry.name << '=' << entry.value << '\n';
        }
    }
    try {
        std::filesystem::create_directories(path.parent_path());
        zoq::platform::writeFileAtomically(path, out.str());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Gives the first section of that name, or null. The pointer goes into the vector, so it holds
// only until sections are added or removed.
IniSection* findSection(std::vector<IniSection>& sections, std::string_view name) {
    for (IniSection& section : sections) {
        if (sameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

// Goes on to later sections of the same name when the first lacks the entry, so repeated sections
// read as one, with the earliest match winning.
const std::string* findEntry(const std::vector<IniSection>& sections, std::string_view section,
                             std::string_view entry) {
    for (const IniSection& candidate : sections) {
        if (!sameName(candidate.name, section)) {
            continue;
        }
        for (const IniEntry& value : candidate.entries) {
            if (sameName(value.name, entry)) {
                return &value.value;
            }
        }
    }
    return nullptr;
}

// GetPrivateProfileInt's reading: an optional sign and the leading digits.
int leadingInt(std::string_view text, int defaultValue) {
    int value = 0;
    // "30 days" gives 30 and "-5" gives -5. Text with no leading number, or with one outside the
    // range of int, gives the default.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (error == std::errc() && end != text.data()) ? value : defaultValue;
}

}  // namespace

// Starts in INI mode, as the registry key is still empty: "WENDLE" gives the profile name
// "WENDLE.INI".
CWendleProfile::CWendleProfile(std::string_view applicationName)
    : applicationName_(applicationName), profileName_(std::string(applicationName) + ".INI") {}

void CWendleProfile::SetRegistryKey(std::string_view key) {
    registryKey_ = key;
    profileName_ = applicationName_;
}

reg::RegKey CWendleProfile::GetAppRegistryKey() const {
    // Opening is tried first and creation is the fallback. A step that fails yields an empty key,
    // which callers test before use.
    reg::RegKey software =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, "software", reg::KEY_READ | reg::KEY_WRITE);
    if (!software) {
        software = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "software");
    }
    if (!software) {
        return {};
    }
    reg::RegKey company = software.createSubKey(registryKey_);
    if (!company) {
        return {};
    }
    return company.createSubKey(profileName_);
}

reg::RegKey CWendleProfile::GetSectionKey(std::string_view section) const {
    reg::RegKey app = GetAppRegistryKey();
    if (!app) {
        return {};
    }
    return app.createSubKey(section);
}

std::filesystem::path CWendleProfile::iniPath() const {
    std::filesystem::path path(profileName_);
    return path.is_absolute() ? path : zoq::platform::paths::dataRoot() / path;
}

int CWendleProfile::GetProfileInt(std::string_view section, std::string_view entry,
                                  int defaultValue) const {
    if (!registryMode()) {
        const std::vector<IniSection> sections = readIni(iniPath());
        const std::string* text = findEntry(sections, section, entry);
        return text == nullptr ? defaultValue : leadingInt(*text, defaultValue);
    }
    const reg::RegKey key = GetSectionKey(section);
    if (!key) {
        return defaultValue;
    }
    reg::DWORD value = 0;
    reg::DWORD size = sizeof value;
    if (reg::RegQueryValueEx(key.handle(), entry, nullptr, reinterpret_cast<reg::BYTE*>(&value),
                             &size) != reg::ERROR_SUCCESS) {
        return defaultValue;
    }
    // A negative int comes back through the reverse of the cast that stored it: -1 is kept as
    // 4294967295 and read as -1.
    return static_cast<int>(value);
}

std::string CWendleProfile::GetProfileString(std::string_view section, std::string_view entry,
                                             std::string_view defaultValue) const {
    if (!registryMode()) {
        constexpr std::size_t kBufferSize = 4096;
        const std::vector<IniSection> sections = readIni(iniPath());
        const std::string* text = findEntry(sections, section, entry);
        std::string value(text == nullptr ? defaultValue : std::string_view(*text));
        // Cuts to 4,095 bytes, the buffer less its terminator, and does so to the default as well.
        // Registry strings are not cut here.
        if (value.size() >= kBufferSize) {
            value.resize(kBufferSize - 1);
        }
        return value;
    }
    const reg::RegKey key = GetSectionKey(section);
    if (!key) {
        return std::string(defaultValue);
    }
    return key.queryString(entry).value_or(std::string(defaultValue));
}

int CWendleProfile::WriteProfileInt(std::string_view section, std::string_view entry,
                                    int value) const {
    if (!registryMode()) {
        const std::string text = std::to_string(value);
        // The copy gives the view a terminating null, and the temporary lives until the call
        // returns.
        return WriteProfileString(section, std::string(entry).c_str(), text.c_str());
    }
    reg::RegKey key = GetSectionKey(section);
    return key && key.setDword(entry, static_cast<reg::DWORD>(value)) == reg::ERROR_SUCCESS;
}

int CWendleProfile::WriteProfileString(std::string_view section, const char* entry,
                                       const char* value) const {
    if (!registryMode()) {
        std::vector<IniSection> sections = readIni(iniPath());
        IniSection* found = findSection(sections, section);
        if (entry == nullptr) {
            // Comparing addresses removes just the section found. With none found nothing matches,
            // and the file is still rewritten.
            std::erase_if(sections,
                          [&](const IniSection& candidate) { return &candidate == found; });
            return writeIni(iniPath(), sections);
        }
        if (found == nullptr) {
            // push_back() may move the sections, so the pointer is taken again afterwards. A new
            // section goes to the end.
            sections.push_back({std::string(section), {}});
            found = &sections.back();
        }
        auto& entries = found->entries;
        const auto existing = std::find_if(entries.begin(), entries.end(), [&](const IniEntry& e) {
            return sameName(e.name, entry);
        });
        // Deleting an entry that is not there changes nothing, and the answer then depends on the
        // write alone.
        if (value == nullptr) {
            if (existing != entries.end()) {
                entries.erase(existing);
            }
        } else if (existing != entries.end()) {
            existing->value = value;
        } else {
            // The entry goes into the first section of that name, where findEntry() looks first,
            // so this value is the one read back.
            entries.push_back({entry, value});
        }
        return writeIni(iniPath(), sections);
    }
    if (entry == nullptr) {
        reg::RegKey app = GetAppRegistryKey();
        return app && app.deleteTree(section) == reg::ERROR_SUCCESS;
    }
    reg::RegKey key = GetSectionKey(section);
    if (!key) {
        return 0;
    }
    if (value == nullptr) {
        return key.deleteValue(entry) == reg::ERROR_SUCCESS;
    }
    return key.setString(entry, value) == reg::ERROR_SUCCESS;
}

CWendleProfile makeWendleProfile() {
    CWendleProfile profile("WENDLE");
    profile.SetRegistryKey("ZOQ");
    profile.SetProfileName("WENDLE Ink Support");
    return profile;
}
