/*
 * Finds a shared object by its bare name in the installation's library folder and holds it open
 * through an owning object. The handle is released in the destructor, so symbols taken from it are
 * valid only while that object lives.
 */
#include "platform/ui/ResourceLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/paths/Paths.h"

namespace zoq::platform::ui {

namespace {
// Cuts a ".dll" ending in either case: "Res.DLL" gives "Res", while ".dll" alone is too short and
// stays.
std::string baseName(std::string_view name) {
    std::string base(name);
    if (base.size() > 4) {
        std::string ext = base.substr(base.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".dll") {
            base.resize(base.size() - 4);
        }
    }
    return base;
}
}  // namespace

std::unique_ptr<ResourceLibrary> ResourceLibrary::open(std::string_view name, std::string& error) {
    const std::string base = baseName(name);
    // Only a plain name: the library comes from the installation, never from
    // a path that a caller or setting smuggles in.
    if (base.empty() || base.find('/') != std::string::npos || base == "." || base == "..") {
        error = "not a library name";
        return nullptr;
    }
    const std::filesystem::path dir = paths::libraryDir();
    // The "lib" form is tried first, and the first file that exists decides: if it fails to load,
    // the other is not tried.
    for (const std::string& file : {"lib" + base + ".so", base + ".so"}) {
        const std::filesystem::path path = dir / file;
        if (!std::filesystem::exists(path)) {
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // Fetched once, because dlerror clears its message when read.
            const char* why = dlerror();
            error = why != nullptr ? why : "cannot load";
            return nullptr;
        }
        return std::unique_ptr<ResourceLibrary>(new ResourceLibrary(handle, path.string()));
    }
    error = "not found";
    return nullptr;
}

ResourceLibrary::~ResourceLibrary() {
    dlclose(handle_);
}

void* ResourceLibrary::symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace zoq::platform::ui
