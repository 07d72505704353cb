#include "profile/ScrivoFirstRun.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "profile/QVProfile.h"

namespace reg = zoq::platform::registry;

namespace {

constexpr const char* kHome = "Home";
constexpr const char* kPrefDLLs = "PrefDLLs";
constexpr const char* kPrefPagesName = "QVPrefPages";
constexpr const char* kPrefPagesFile = "QVPrefPages.dll";

// Sets `name` to `value` unless the key holds a text of that name already (an
// empty text counts as missing: no path is made of it); the value it holds
// afterwards, empty when the write failed.
std::string setWhereMissing(reg::RegKey& key, const char* name, const std::string& value) {
    if (std::optional<std::string> stored = key.queryString(name); stored && !stored->empty()) {
        return *stored;
    }
    if (key.valueType(name) && !key.queryString(name)) {
        return {};  // a value of another type is the user's: left alone, and not a path
    }
    return key.setString(name, value) == reg::ERROR_SUCCESS ? value : std::string();
}

}  // namespace

bool RunScrivoFirstRun(const char* prefsRoot) {
    namespace fs = std::filesystem;
    fs::path dataRoot;
    try {
        dataRoot = zoq::platform::paths::dataRoot();
    } catch (const fs::filesystem_error&) {
        return false;
    }
    CScrivoPrefs::CFoldersPrefs folders;
    folders.SetRegSection(CScrivoPrefs::REG_FOLDERS_PREFS, prefsRoot);

    reg::RegistryTransaction transaction;
    reg::RegKey appRoot = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, CQVProfile::GetRegAppRoot());
    reg::RegKey prefDlls = appRoot ? appRoot.createSubKey(kPrefDLLs) : reg::RegKey();
    reg::RegKey foldersKey =
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\" + folders.GetRegSection());
    if (!appRoot || !prefDlls || !foldersKey) {
        return false;
    }
    setWhereMissing(appRoot, kHome, zoq::platform::paths::installationRoot().string());
    if (!prefDlls.valueType(kPrefPagesName)) {
        prefDlls.setString(kPrefPagesName, kPrefPagesFile);
    }
    const std::string folderDir = setWhereMissing(
        foldersKey, CScrivoPrefs::CFoldersPrefs::REG_FOLDER_DIR, (dataRoot / "Notebooks").string());
    const std::string cacheDir = setWhereMissing(
        foldersKey, CScrivoPrefs::CFoldersPrefs::REG_INK_CACHE_DIR, (dataRoot / "Cache").string());
    if (transaction.commit() != reg::ERROR_SUCCESS || folderDir.empty()) {
        return false;
    }
    std::error_code error;
    fs::create_directories(folderDir, error);
    const bool made = !error;
    if (!cacheDir.empty()) {
        fs::create_directories(cacheDir, error);
    }
    return made && !error;
}
