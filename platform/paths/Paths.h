#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the suite keeps its data and where it is installed.
namespace zoq::platform::paths {

// The data root: $ZOQ_HOME, else $XDG_DATA_HOME/zoq, else ~/.local/share/zoq.
// Created (mode 0700) on first use. Throws std::filesystem::filesystem_error
// when it cannot be created.
std::filesystem::path dataRoot();

// The installation root: $ZOQ_INSTALL_ROOT when set, else the folder above the
// one holding this library (the build tree is laid out as an installation).
std::filesystem::path installationRoot();
std::filesystem::path programDir();  // <installation>/bin
std::filesystem::path libraryDir();  // <installation>/lib: shared and resource libraries
std::filesystem::path pluginDir();   // <installation>/plugins: loadable plug-ins
std::filesystem::path shareDir();    // <installation>/share: data shipped with the suite (models)

// A Windows path text ("C:\ALMAPI.LOG", "\ZOQ\Penvara\x.pad") as a path below the
// data root with the same names: the drive is dropped, '\' becomes '/', and ".."
// or "." components are refused (nullopt), so the result never leaves the root.
std::optional<std::filesystem::path> fromWindowsPath(std::string_view windowsPath);

// `name` joined to `folder` when the result stays inside `folder`: no absolute
// name, no "..", no separator smuggled in. For names that come from a file, the
// device or another process.
std::optional<std::filesystem::path> childPath(const std::filesystem::path& folder,
                                               std::string_view name);

// True when `path`, made absolute and normalised lexically, lies inside `folder`.
bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace zoq::platform::paths
