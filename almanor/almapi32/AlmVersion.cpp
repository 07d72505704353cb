#include "almanor/almapi32/AlmVersion.h"

#include <cerrno>
#include <cstring>

#include "almanor/almapi32/almapi32.h"
#include "platform/plugin/SharedLibrary.h"

namespace almapi {

VersionText readVersion(std::string_view libraryName, const char* query) {
    VersionText result;
    zoq::platform::SharedLibrary library;
    try {
        library = zoq::platform::SharedLibrary::load(libraryName);
    } catch (const zoq::platform::PluginError&) {
        return result;
    }
    using Accessor = const char*(const char*);
    auto* accessor = reinterpret_cast<Accessor*>(library.findSymbol("ZoqVersionQuery"));
    if (accessor == nullptr) {
        return result;
    }
    if (const char* text = accessor(query)) {
        result.status = VersionText::kOk;
        result.text = text;
    } else {
        result.status = VersionText::kQueryFailed;
        result.systemError = ENOENT;
    }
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
