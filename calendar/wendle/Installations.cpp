/*
 * Looks up installed calendar products in the registry and offers two text helpers. Both detect()
 * functions take the same path: the components folder first, then the product key, then the
 * version named as current, then fixed version names until one has a readable Path. The components
 * folder is therefore filled in even when no product is found.
 */
#include "calendar/wendle/Installations.h"

#include <algorithm>
#include <optional>

#include "platform/registry/Registry.h"

namespace reg = zoq::platform::registry;

namespace {

// Values the installers keep short; a longer one does not fit the reader's
// buffer and counts as unreadable.
constexpr std::size_t kMaxValue = 256;
constexpr std::size_t kMaxAlmanorPath = 260;

// A missing key, a missing value and a value that is too long all give nullopt, so callers need
// one test. The limit is exclusive: with 256, a value of 255 characters passes and one of 256 does
// not.
std::optional<std::string> readValue(const reg::RegKey& key, std::string_view name,
                                     std::size_t limit = kMaxValue) {
    if (!key) {
        return std::nullopt;
    }
    auto value = key.queryString(name);
    if (!value || value->size() >= limit) {
        return std::nullopt;
    }
    return value;
}

std::string readComponentsPath() {
    const reg::RegKey components =
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Components");
    return readValue(components, "LocalPath").value_or(std::string());
}

std::optional<std::string> currentVersion(const reg::RegKey& product) {
    return readValue(product.createSubKey("Current"), "RegKey");
}

}  // namespace

QuirenInstallation QuirenInstallation::detect() {
    QuirenInstallation found;
    found.componentsPath = readComponentsPath();
    const reg::RegKey product =
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Quiren");
    if (!product) {
        return found;
    }
    const auto tryVersion = [&](const std::string& name) {
        const reg::RegKey version = product.createSubKey(name);
        // Path alone decides whether a version counts as installed; a missing Description just
        // gives an empty text. Nothing is written to found until Path is read, so a failed try
        // leaves the result as it was for the next name.
        if (const auto path = readValue(version, "Path")) {
            found.found = true;
            found.programPath = *path;
            found.description = readValue(version, "Description").value_or(std::string());
        }
    };
    if (const auto current = currentVersion(product)) {
        tryVersion(*current);
    }
    // These names are also tried when a current version is named but has no readable Path. The
    // test inside the loop stops 4.0 from replacing a 5.0 that was found.
    for (const char* fallback : {"5.0", "4.0"}) {
        if (!found.found) {
            tryVersion(fallback);
        }
    }
    return found;
}

AlmanorInstallation AlmanorInstallation::detect() {
    AlmanorInstallation found;
    found.componentsPath = readComponentsPath();
    const reg::RegKey product =
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Almanor");
    if (!product) {
        return found;
    }
    const auto tryVersion = [&](const std::string& name, int version) {
        const reg::RegKey key = product.createSubKey(name);
        // The planner's Path may have up to 259 characters, while its other values keep the
        // general limit of 255.
        const auto path = readValue(key, "Path", kMaxAlmanorPath);
        if (!path) {
            return;
        }
        found.found = true;
        found.version = version;
        found.programPath = *path;
        found.description = readValue(key, "Description").value_or(std::string());
        found.dataFolder =
            readValue(key.createSubKey("Paths"), "AlmanorFiles").value_or(std::string());
    };
    if (const auto current = currentVersion(product)) {
        const int version = wendle::equalNoCase(*current, "99.0")   ? 5
                            : wendle::equalNoCase(*current, "99.1") ? 6
                                                                    : 0;
        tryVersion(*current, version);
    }
    // With both versions installed and no usable current one, 99.0 wins because 99.1 is tried only
    // after it fails.
    if (!found.found) {
        tryVersion("99.0", 5);
    }
    if (!found.found) {
        tryVersion("99.1", 6);
    }
    return found;
}

namespace wendle {

bool equalNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The sizes are compared first, which also keeps std::equal from reading past the end of b.
    // Bytes other than A to Z must match exactly, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string extendedSearchPath(std::string path, std::string_view componentsPath,
                               std::string_view programPath) {
    for (const std::string_view folder : {componentsPath, programPath}) {
        // The test runs against the growing text, so a folder given as both arguments is added
        // once. "/bin" with "/c" and "/p" gives "/bin:/c:/p"; an empty folder adds no separator.
        if (folder.empty() || path.find(folder) != std::string::npos) {
            continue;
        }
        path += ':';
        path += folder;
    }
    return path;
}

}  // namespace wendle
