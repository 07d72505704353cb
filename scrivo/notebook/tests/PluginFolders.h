#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "platform/testing/TempDir.h"

namespace notebook::test {

// Whether the process has the library loaded now.
inline bool isLoaded(const std::filesystem::path& library) {
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// A plug-in folder holding links to the given libraries.
inline std::filesystem::path pluginFolder(const zoq::test::TempDir& dir,
                                          const std::vector<std::filesystem::path>& libraries) {
    namespace fs = std::filesystem;
    fs::path folder = dir / "plugins";
    fs::create_directories(folder);
    // Plug-ins find the libraries they link beside their folder, as installed.
    fs::create_directory_symlink(fs::path(QV_LABELS).parent_path().parent_path() / "lib",
                                 dir / "lib");
    for (const fs::path& library : libraries) {
        fs::create_symlink(library, folder / library.filename());
    }
    return folder;
}

}  // namespace notebook::test
