#pragma once

#include <memory>

#include "device/glyphon/GlyphonClient.h"
#include "platform/plugin/SharedLibrary.h"

// How programs bind Glyphon at run time: by name from the installation's
// library folder, so that they run without it.
namespace glyphon {

// Glyphon, or an empty library when it is missing or cannot be loaded.
inline zoq::platform::SharedLibrary loadGlyphonLibrary() {
    try {
        return zoq::platform::SharedLibrary::load(kLibraryName);
    } catch (const zoq::platform::PluginError&) {
        return zoq::platform::SharedLibrary();
    }
}

// A new Application from `library`; null when it has none to give.
inline std::shared_ptr<IApplication> createApplication(
    const zoq::platform::SharedLibrary& library) {
    if (!library) {
        return nullptr;
    }
    auto* create = reinterpret_cast<CreateApplicationFn*>(library.findSymbol(kCreateEntry));
    std::shared_ptr<IApplication> application;
    if (create == nullptr || FAILED(create(&application))) {
        return nullptr;
    }
    return application;
}

// A new object of the class `progId` names from `library`; null when it has
// none.
inline std::shared_ptr<Object> createObject(const zoq::platform::SharedLibrary& library,
                                            const char* progId) {
    if (!library) {
        return nullptr;
    }
    auto* create = reinterpret_cast<CreateObjectFn*>(library.findSymbol(kCreateObjectEntry));
    std::shared_ptr<Object> object;
    if (create == nullptr || FAILED(create(progId, &object))) {
        return nullptr;
    }
    return object;
}

// A new Application of the process's Glyphon, or null without it. The
// library is loaded once and kept: the objects it hands out live in its code.
inline std::shared_ptr<IApplication> loadGlyphonApplication() {
    static const zoq::platform::SharedLibrary library = loadGlyphonLibrary();
    return createApplication(library);
}

}  // namespace glyphon
