#include "platform/paths/Paths.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace zoq::platform::paths {
namespace {

std::optional<fs::path> envPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
}

fs::path homeDir() {
    if (auto home = envPath("HOME")) {
        return *home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return fs::temp_directory_path();
}

fs::path thisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&installationRoot), &info) != 0 &&
        info.dli_fname != nullptr) {
        return fs::weakly_canonical(info.dli_fname);
    }
    return fs::read_symlink("/proc/self/exe");
}

}  // namespace

fs::path dataRoot() {
    fs::path root;
    if (auto home = envPath("ZOQ_HOME")) {
        root = *home;
    } else if (auto xdg = envPath("XDG_DATA_HOME")) {
        root = *xdg / "zoq";
    } else {
        root = homeDir() / ".local" / "share" / "zoq";
    }
    if (!fs::exists(root)) {
        // Made 0700 at once, never open to others for a moment: everything
        // below it (settings, notebooks, pads, locks) is the user's alone.
        if (root.has_parent_path()) {
            fs::create_directories(root.parent_path());
        }
        if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
            throw fs::filesystem_error("cannot create the data root", root,
                                       std::error_code(errno, std::generic_category()));
        }
    }
    return root;
}

fs::path installationRoot() {
    if (auto root = envPath("ZOQ_INSTALL_ROOT")) {
        return *root;
    }
    return thisLibrary().parent_path().parent_path();
}

fs::path programDir() {
    return installationRoot() / "bin";
}
fs::path libraryDir() {
    return installationRoot() / "lib";
}
fs::path pluginDir() {
    return installationRoot() / "plugins";
}
fs::path shareDir() {
    return installationRoot() / "share";
}

std::optional<fs::path> fromWindowsPath(std::string_view windowsPath) {
    std::string_view rest = windowsPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        rest.remove_prefix(2);
    }
    fs::path result = dataRoot();
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        const std::string_view part = rest.substr(start, end - start);
        if (part == "." || part == "..") {
            return std::nullopt;
        }
        if (!part.empty()) {
            result /= std::string(part);
        }
        start = end + 1;
    }
    return result;
}

std::optional<fs::path> childPath(const fs::path& folder, std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return folder / std::string(name);
}

bool isInside(const fs::path& folder, const fs::path& path) {
    const fs::path base = fs::absolute(folder).lexically_normal();
    const fs::path candidate = fs::absolute(path).lexically_normal();
    auto b = base.begin();
    auto c = candidate.begin();
    for (; b != base.end(); ++b, ++c) {
        if (b->empty() && std::next(b) == base.end()) {
            break;  // trailing separator of the folder
        }
        if (c == candidate.end() || *b != *c) {
            return false;
        }
    }
    return true;
}

}  // namespace zoq::platform::paths
