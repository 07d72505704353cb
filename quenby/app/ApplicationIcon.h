#pragma once

#include <QIcon>
#include <optional>
#include <string>
#include <string_view>

// The icons of ink type applications. A program has no icon of its own here:
// it is the icon of the desktop entry whose Exec starts the same executable
// (both resolved as the launch resolves them), else the generic application
// icon.

// The Icon value of that desktop entry, looked for in the applications
// folders of $XDG_DATA_HOME and $XDG_DATA_DIRS in that order; nullopt when
// no entry starts the executable.
std::optional<std::string> DesktopEntryIcon(std::string_view executable);

// The icon named by DesktopEntryIcon (a theme name or a file), or the
// generic application icon.
QIcon ApplicationIcon(std::string_view executable, std::string* iconName = nullptr);
QIcon GenericApplicationIcon();
