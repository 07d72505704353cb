/*
 * Answers questions about the installation from the machine's registry, the folder preferences and
 * the plug-in path. The version and the application root are worked out together on first use and
 * kept in a process-wide cache, and the other registry lookups build their key names on that root.
 * The installation directory is cached too but checked for existence on each call, while
 * recogniser and plug-in entries are read afresh. A failed lookup falls back to a default or an
 * empty result.
 */
#include "profile/QVProfile.h"

#include <map>
#include <optional>

#include "platform/paths/Paths.h"
#include "profile/QVFileSystem.h"
#include "profile/QVRegKey.h"
#include "profile/ScrivoPrefs.h"

namespace reg = zoq::platform::registry;

namespace {

constexpr const char* kRegAppName = "Scrivello Pro";
constexpr const char* kProfileAppRoot = "ZOQ\\ZOQ Scrivello Pro";
constexpr const char* kDefaultVersion = "1.0";
constexpr const char* kDefaultRecognizer = "Vorn.dll";

// Process-wide, built on first use; the profile is used from one thread.
struct Cache {
    // Doubles as the mark that the root has been computed, so appRoot may be read only once this
    // holds a value.
    std::optional<std::string> version;
    std::string appRoot;
    std::string installDir;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Must run before the version or the root is read from the cache. A fallback to the default
// version is cached too, so a version stored later is not seen until the caches are reset.
void computeRoot() {
    Cache& c = cache();
    if (c.version) {
        return;
    }
    std::string root = std::string("Software\\") + kProfileAppRoot;
    std::string version = kDefaultVersion;
    CQVRegKey key;
    if (key.Open(reg::HKEY_LOCAL_MACHINE, root.c_str(), reg::KEY_ALL_ACCESS) ==
        reg::ERROR_SUCCESS) {
        std::string stored;
        if (key.QueryValue(stored, "Current Version") == reg::ERROR_SUCCESS) {
            version = stored;
        }
    }
    // The root is built before the version is moved away. A stored version of 2.0 gives
    // "Software\ZOQ\ZOQ Scrivello Pro\2.0".
    c.appRoot = root + "\\" + version;
    c.version = std::move(version);
}

// With the default version, "PrefDLLs" becomes "Software\ZOQ\ZOQ Scrivello Pro\1.0\PrefDLLs".
std::string subKey(const char* name) {
    return CQVProfile::GetRegAppRoot() + "\\" + name;
}

// The initial values are the defaults callers get for whatever the registry does not supply.
struct RecognizerEntry {
    std::string path = kDefaultRecognizer;
    std::string dictionary;
    bool addWords = true;
};

// Works in two steps: "Current" in the list key names a subkey, and that subkey holds the
// settings. If either step fails the defaults come back whole, while a single missing value keeps
// just its own default.
RecognizerEntry readRecognizer() {
    RecognizerEntry entry;
    const std::string list = subKey("MarrinDLLs");
    CQVRegKey key;
    std::string current;
    if (key.Open(reg::HKEY_LOCAL_MACHINE, list.c_str(), reg::KEY_READ) != reg::ERROR_SUCCESS ||
        key.QueryValue(current, "Current") != reg::ERROR_SUCCESS) {
        return entry;
    }
    const std::string entryKey = list + "\\" + current;
    // The name is a full path from the machine root, so the same object can be reused. Opening the
    // entry closes the list key.
    if (key.Open(reg::HKEY_LOCAL_MACHINE, entryKey.c_str(), reg::KEY_READ) != reg::ERROR_SUCCESS) {
        return entry;
    }
    std::string text;
    if (key.QueryValue(text, "Path") == reg::ERROR_SUCCESS) {
        entry.path = text;
    }
    if (key.QueryValue(text, "Dictionary") == reg::ERROR_SUCCESS) {
        entry.dictionary = text;
    }
    // Starts from the default because a failed query leaves the number unchanged, so the status
    // need not be checked. A stored number other than 0 means true.
    CQVRegKey::DWORD addWords = entry.addWords ? 1 : 0;
    key.QueryValue(addWords, "AddWords");
    entry.addWords = addWords != 0;
    return entry;
}

// The directory is returned whether or not it could be made, so a caller that needs it has to
// check.
std::string directoryPreference(std::string directory, bool create) {
    if (create && !directory.empty() && !QVFileSystem::FileExists(directory.c_str())) {
        QVFileSystem::CreateFullPath(directory.c_str());
    }
    return directory;
}

}  // namespace

std::string CQVProfile::GetRegAppName() {
    return kRegAppName;
}

std::string CQVProfile::GetProfileAppRoot() {
    return kProfileAppRoot;
}

std::string CQVProfile::GetCurrVersion() {
    computeRoot();
    return *cache().version;
}

std::string CQVProfile::GetRegAppRoot() {
    computeRoot();
    return cache().appRoot;
}

std::string CQVProfile::GetInstallDir() {
    Cache& c = cache();
    // The cached directory is reused only while it exists. Otherwise the registry is read again,
    // which lets a moved installation be found without a restart.
    if (!c.installDir.empty() && QVFileSystem::FileExists(c.installDir.c_str())) {
        return c.installDir;
    }
    const std::string root = GetRegAppRoot();
    CQVRegKey key;
    std::string home;
    if (key.Open(reg::HKEY_LOCAL_MACHINE, root.c_str(), reg::KEY_READ) == reg::ERROR_SUCCESS &&
        key.QueryValue(home, "Home") == reg::ERROR_SUCCESS) {
        c.installDir = home;
    }
    // If the registry cannot be read, this is the earlier directory, which may be gone, or an
    // empty string.
    return c.installDir;
}

// Checks existence itself because GetInstallDir can return a directory that is no longer there.
bool CQVProfile::IsValidSetup() {
    const std::string dir = GetInstallDir();
    return !dir.empty() && QVFileSystem::FileExists(dir.c_str());
}

std::string CQVProfile::GetFolderDir(bool create) {
    return directoryPreference(CScrivoPrefs::GetPrefs().GetFoldersPrefs().GetFolderDirectory(),
                               create);
}

std::string CQVProfile::GetInkCacheDir(bool create) {
    return directoryPreference(CScrivoPrefs::GetPrefs().GetFoldersPrefs().GetInkCacheDir(), create);
}

std::string CQVProfile::GetLabelsDriverPath() {
    // Plug-ins are installed in their own folder beside the libraries.
    return zoq::platform::paths::pluginDir().string();
}

// This and the next two functions each read the entry anew, so a change of recogniser between two
// calls can give answers from different entries.
std::string CQVProfile::GetMarrinDLL() {
    return readRecognizer().path;
}

std::string CQVProfile::GetUserDictionaryPath() {
    return readRecognizer().dictionary;
}

bool CQVProfile::AddWordsToDictionary() {
    return readRecognizer().addWords;
}

std::vector<std::string> CQVProfile::GetPrefPagesDLLs() {
    std::vector<std::string> libraries;
    const std::string path = subKey("PrefDLLs");
    CQVRegKey key;
    if (key.Open(reg::HKEY_LOCAL_MACHINE, path.c_str(), reg::KEY_READ) != reg::ERROR_SUCCESS) {
        return libraries;
    }
    // The map sorts by value name as text, which sets the order of the result: a value named "10"
    // comes before one named "2".
    std::map<std::string, std::string> values;
    key.QueryValues(values);
    for (auto& [name, file] : values) {
        // The map is local and about to go, so its strings can be moved out.
        libraries.push_back(std::move(file));
    }
    return libraries;
}

void qvprofile_testing::ResetCaches() {
    // Replacing the whole structure also clears the version, which makes computeRoot run again.
    cache() = Cache{};
}
