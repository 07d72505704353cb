#pragma once

#include <string>
#include <vector>

// What every program asks about its installation: the product's registry root
// and current version, the installation directory, the notebook and cache
// directories, the label-type plug-in folder, the current recogniser and the
// preference-page plug-ins. Missing keys or values give defaults; nothing is
// reported as an error.
class CQVProfile {
public:
    CQVProfile() = default;
    CQVProfile(const CQVProfile&) = default;
    CQVProfile& operator=(const CQVProfile&) = default;
    virtual ~CQVProfile() = default;

    static std::string GetRegAppName();      // "Scrivello Pro"
    static std::string GetProfileAppRoot();  // the product key without "Software\"
    // "Current Version" of the product key ("1.0" when missing); read once.
    static std::string GetCurrVersion();
    // "Software\" + product path + "\" + version; computed once.
    static std::string GetRegAppRoot();

    // "Home" of the application root, possibly empty; read again whenever the
    // directory last read no longer exists.
    static std::string GetInstallDir();
    // Whether the installation directory exists.
    static bool IsValidSetup();

    // The "Folder Dir" and "Cache Dir" preferences; `create` makes a missing
    // directory first (whatever the outcome).
    static std::string GetFolderDir(bool create);
    static std::string GetInkCacheDir(bool create);
    // The folder searched for label-type plug-ins: the installation's plug-in folder.
    static std::string GetLabelsDriverPath();

    // The current recogniser entry, read again on every call.
    static std::string GetMarrinDLL();  // default "Vorn.dll"
    static std::string GetUserDictionaryPath();
    static bool AddWordsToDictionary();  // default true

    // The preference-page plug-ins' file names, ordered by value name.
    static std::vector<std::string> GetPrefPagesDLLs();
};

namespace qvprofile_testing {
// Forgets the cached version, root and installation directory, as a new
// process would.
void ResetCaches();
}  // namespace qvprofile_testing
