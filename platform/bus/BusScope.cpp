/*
 * Derives a tag from the data root and appends it to bus names and object paths. With ZOQ_HOME
 * unset, or leading to the default root, the tag is empty and names pass through unchanged.
 * Otherwise it is a hash of the resolved path, so programs started separately on one root arrive
 * at the same names without talking to each other. The tag is worked out anew at each call, so a
 * change of environment in between changes the names.
 */
#include "platform/bus/BusScope.h"

#include <pwd.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/paths/Paths.h"

namespace fs = std::filesystem;

namespace zoq::platform::bus {
namespace {

// A variable set to the empty string counts as unset.
std::optional<fs::path> scopeEnvPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
}

// Where the data root is when nothing names another one.
fs::path defaultDataRoot() {
    if (auto data = scopeEnvPath("XDG_DATA_HOME")) {
        return *data / "zoq";
    }
    fs::path home;
    if (auto fromEnv = scopeEnvPath("HOME")) {
        home = *fromEnv;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    return home / ".local" / "share" / "zoq";
}

// Resolves symbolic links in the part of the path that exists, so two spellings of one directory
// compare and hash alike; the rest need not exist yet.
fs::path canonicalOrAsIs(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical.lexically_normal();
}

// FNV-1a: stable across processes and builds, which std::hash is not.
std::uint64_t scopeHash(const std::string& text) {
    // These constants shape the published names: programs built with different ones would not find
    // each other on the same root.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::string dataRootTag() {
    const std::optional<fs::path> named = scopeEnvPath("ZOQ_HOME");
    if (!named) {
        return {};
    }
    fs::path root;
    try {
        root = paths::dataRoot();
    } catch (const fs::filesystem_error&) {
        // The tag is still needed when the root cannot be resolved, so the variable's own value
        // stands in.
        root = *named;
    }
    root = canonicalOrAsIs(root);
    if (root == canonicalOrAsIs(defaultDataRoot())) {
        return {};
    }
    // The tag takes 1 + 16 + 1 = 18 bytes with its terminator. The leading letter matters because
    // an element of a bus name may not begin with a digit.
    char tag[24];
    std::snprintf(tag, sizeof tag, "r%016" PRIx64, scopeHash(root.string()));
    return tag;
}

QString scopedBusName(const QString& name) {
    const std::string tag = dataRootTag();
    QString scoped = name;
    if (!tag.empty()) {
        scoped += QLatin1Char('.') + QString::fromLatin1(tag);
    }
    return scoped;
}

QString scopedObjectPath(const QString& path) {
    const std::string tag = dataRootTag();
    QString scoped = path;
    if (!tag.empty()) {
        scoped += QLatin1Char('/') + QString::fromLatin1(tag);
    }
    return scoped;
}

}  // namespace zoq::platform::bus
