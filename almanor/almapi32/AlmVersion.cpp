#include "almanor/almapi32/AlmVersion.h"

#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "almanor/almapi32/almapi32.h"
#include "platform/paths/Paths.h"

namespace almapi {

VersionText readVersion(std::string_view libraryName, const char* query) {
    VersionText result;
    std::string base(libraryName);
    if (base.size() > 4) {
        std::string suffix = base.substr(base.size() - 4);
        for (char& c : suffix) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (suffix == ".dll") {
            base.resize(base.size() - 4);
        }
    }
    // Our libraries keep the Windows names' case except the interface library.
    if (base == "ALMAPI32") {
        base = "almapi32";
    }
    const std::string path = (zoq::platform::paths::libraryDir() / ("lib" + base + ".so")).string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return result;
    }
    using Accessor = const char* (*)(const char*);
    auto accessor = reinterpret_cast<Accessor>(dlsym(library, "ZoqVersionQuery"));
    if (accessor == nullptr) {
        dlclose(library);
        return result;
    }
    if (const char* text = accessor(query)) {
        result.status = VersionText::kOk;
        result.text = text;
    } else {
        result.status = VersionText::kQueryFailed;
        result.systemError = ENOENT;
    }
    dlclose(library);
    return result;
}

}  // namespace almapi

extern "C" const char* ZoqVersionQuery(const char* query) {
    if (query != nullptr && std::strcmp(query, "\\StringFileInfo\\000004b0\\FileVersion") == 0) {
        return "4.0.0.1";
    }
    return nullptr;
}

extern "C" uint16_t AlmAPIVersion(char* buffer, uint32_t size) {
    const uint16_t limit = static_cast<uint16_t>(size);
    if (buffer != nullptr && limit > 0) {
        buffer[0] = '\0';
    }
    const almapi::VersionText version =
        almapi::readVersion("ALMAPI32.DLL", "\\StringFileInfo\\000004b0\\FileVersion");
    if (version.status != almapi::VersionText::kOk) {
        return 0;
    }
    if (buffer != nullptr && limit > 0) {
        const std::size_t n = std::min<std::size_t>(version.text.size(), limit - 1u);
        std::memcpy(buffer, version.text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint16_t>(version.text.size());
}
