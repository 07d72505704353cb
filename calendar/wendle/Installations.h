#pragma once

#include <string>
#include <string_view>

// Which calendar products are installed, as their installers registered them
// under HKEY_LOCAL_MACHINE. Made afresh for each use. Keys are opened with
// create-if-missing semantics, as the products' own tools do.

// The groupware product: "Software\Pellar\Quiren", its "Current"/"RegKey"
// version, else "5.0", else "4.0".
struct QuirenInstallation {
    bool found = false;
    std::string description;
    std::string programPath;
    std::string componentsPath;  // "Software\Pellar\Components"/"LocalPath"

    static QuirenInstallation detect();
};

// The planner: "Software\Pellar\Almanor", its "Current"/"RegKey" version
// ("99.0" is version 5, "99.1" version 6), else "99.0", else "99.1".
struct AlmanorInstallation {
    bool found = false;
    int version = 0;  // 5 or 6 when found
    std::string description;
    std::string programPath;
    std::string dataFolder;  // "Paths"/"AlmanorFiles" of the version key
    std::string componentsPath;

    static AlmanorInstallation detect();
    // Where the file dialog starts: the data folder, else the program path.
    const std::string& filesFolder() const { return dataFolder.empty() ? programPath : dataFolder; }
};

namespace wendle {
// ASCII letters compared without regard to case, as the products compare
// their version names and file names.
bool equalNoCase(std::string_view a, std::string_view b);

// The search path with the components path and then the program path
// appended, each after a ":" and only when the text does not hold it yet.
// Wendle only computes it: library loading does not follow PATH on Linux,
// and changing the environment from the worker would race with readers.
std::string extendedSearchPath(std::string path, std::string_view componentsPath,
                               std::string_view programPath);
}  // namespace wendle
