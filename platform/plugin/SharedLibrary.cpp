#include "platform/plugin/SharedLibrary.h"

#include "platform/paths/Paths.h"

#include <dlfcn.h>
#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace zoq::platform {
namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && strncasecmp(text.data() + text.size() - suffix.size(),
                                                       suffix.data(), suffix.size()) == 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "C:\\ZOQ\\Vorn.dll", "sub/Vorn.dll", "Vorn.DLL", "vorn" → "Vorn"/"vorn": the
// last path component without a library suffix.
std::string_view baseName(std::string_view name) {
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    for (const std::string_view suffix : {".dll", ".so"}) {
        if (endsWithNoCase(name, suffix)) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    return name;
}

// The stem of a shared object's file name ("libVORN.so" → "libVORN"), or empty
// when the file is not one.
std::string_view sharedObjectStem(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".so";
    if (fileName.size() <= kSuffix.size() || !fileName.ends_with(kSuffix)) {
        return {};
    }
    return fileName.substr(0, fileName.size() - kSuffix.size());
}

std::string_view withoutLibPrefix(std::string_view stem) {
    return stem.starts_with("lib") ? stem.substr(3) : std::string_view{};
}

// The shared objects (regular files, links followed) in `folder`, sorted by name.
std::vector<std::filesystem::path> sharedObjectsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string fileName = it->path().filename().string();
        std::error_code statError;
        if (!sharedObjectStem(fileName).empty() && it->is_regular_file(statError)) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

SharedLibrary::SharedLibrary(void* handle, std::filesystem::path path)
    : handle_(handle), path_(std::move(path)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

SharedLibrary SharedLibrary::load(std::string_view name, Scope scope) {
    const std::optional<std::filesystem::path> path = findSharedLibrary(name);
    if (!path) {
        const std::string base(baseName(name));
        throw PluginError("cannot find the library \"" + std::string(name) + "\": no lib" + base +
                          ".so or " + base + ".so in " + paths::libraryDir().string() + " or " +
                          paths::pluginDir().string());
    }
    dlerror();
    void* handle =
        dlopen(path->c_str(), RTLD_NOW | (scope == Scope::global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw PluginError("cannot load the library \"" + path->string() +
                          "\": " + (reason != nullptr ? reason : "unknown error"));
    }
    return SharedLibrary(handle, *path);
}

void* SharedLibrary::findSymbol(const char* name) const noexcept {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) {
        throw PluginError(std::string("no library loaded to look up \"") + name + "\" in");
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        const char* reason = dlerror();
        throw PluginError("the library \"" + path_.string() + "\" has no symbol \"" + name + "\"" +
                          (reason != nullptr ? std::string(": ") + reason : std::string()));
    }
    return address;
}

void* findGlobalSymbol(const char* name) noexcept {
    return dlsym(RTLD_DEFAULT, name);
}

std::optional<std::filesystem::path> findSharedLibraryIn(const std::filesystem::path& folder,
                                                         std::string_view name) {
    const std::string_view base = baseName(name);
    if (base.empty()) {
        return std::nullopt;
    }
    // An exact spelling wins over one that differs in case; then the first by name.
    std::optional<std::filesystem::path> caseless;
    for (const std::filesystem::path& file : sharedObjectsIn(folder)) {
        const std::string fileName = file.filename().string();
        const std::string_view stem = sharedObjectStem(fileName);
        const std::string_view unprefixed = withoutLibPrefix(stem);
        if (unprefixed == base || stem == base) {
            return file;
        }
        if (!caseless && (equalNoCase(unprefixed, base) || equalNoCase(stem, base))) {
            caseless = file;
        }
    }
    return caseless;
}

std::optional<std::filesystem::path> findSharedLibrary(std::string_view name) {
    const std::filesystem::path asGiven(name);
    if (asGiven.is_absolute()) {
        return asGiven;
    }
    for (const std::filesystem::path& folder : {paths::libraryDir(), paths::pluginDir()}) {
        if (auto found = findSharedLibraryIn(folder, name)) {
            return std::filesystem::absolute(*found);
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> scanSharedLibraries(const std::filesystem::path& folder,
                                                       std::string_view pattern) {
    if (const auto slash = pattern.find_last_of("/\\"); slash != std::string_view::npos) {
        pattern.remove_prefix(slash + 1);
    }
    std::string basePattern(pattern);
    for (const std::string_view suffix : {".dll", ".*"}) {
        if (endsWithNoCase(basePattern, suffix)) {
            basePattern.resize(basePattern.size() - suffix.size());
            break;
        }
    }
    const auto matches = [&](std::string_view candidate) {
        return !candidate.empty() &&
               fnmatch(basePattern.c_str(), std::string(candidate).c_str(), FNM_CASEFOLD) == 0;
    };
    std::vector<std::filesystem::path> found;
    for (std::filesystem::path& file : sharedObjectsIn(folder)) {
        const std::string fileName = file.filename().string();
        const std::string_view stem = sharedObjectStem(fileName);
        if (matches(stem) || matches(withoutLibPrefix(stem))) {
            found.push_back(std::move(file));
        }
    }
    return found;
}

std::string windowsLibraryName(const std::filesystem::path& sharedObject) {
    const std::string fileName = sharedObject.filename().string();
    std::string_view stem = sharedObjectStem(fileName);
    if (stem.empty()) {
        stem = fileName;
    }
    if (const std::string_view unprefixed = withoutLibPrefix(stem); !unprefixed.empty()) {
        stem = unprefixed;
    }
    return std::string(stem) + ".dll";
}

}  // namespace zoq::platform
