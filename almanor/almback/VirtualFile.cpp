#include <cstring>
#include <filesystem>

#include "almanor/almback/BackendState.h"
#include "platform/paths/Paths.h"

namespace fs = std::filesystem;

namespace almback {
namespace {

void split(VIRTUALFILE& vf) {
    const fs::path p(vf.path);
    vf.components[0] = p.parent_path().string();
    vf.components[1] = p.stem().string();
    vf.components[2] = p.extension().string();
}

}  // namespace

bool VIRTUALFILE::PlatformFileToVF(const DirectoryCache* cache, const char* name,
                                   VIRTUALFILE& out) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    fs::path path(name);
    if (path.is_relative()) {
        const fs::path folder =
            cache != nullptr ? cache->folder : zoq::platform::paths::dataRoot() / "Almanor";
        path = (folder / path).lexically_normal();
        if (!zoq::platform::paths::isInside(folder, path)) {
            return false;
        }
    } else {
        path = path.lexically_normal();
    }
    if (!path.has_filename()) {
        return false;
    }
    out = VIRTUALFILE{};
    out.path = path.string();
    split(out);
    return true;
}

bool VIRTUALFILE::VFToPlatformFile(char* buffer, std::size_t size) const {
    if (buffer == nullptr || size == 0 || path.size() + 1 > size) {
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

bool VIRTUALFILE::ChangeVFComponent(int index, const char* text) {
    if (index < 0 || index >= kComponents || text == nullptr) {
        return false;
    }
    components[index] = text;
    if (index <= 2) {
        path = (fs::path(components[0]) / (components[1] + components[2])).string();
    }
    return true;
}

}  // namespace almback
