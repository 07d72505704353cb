/*
 * Finds an icon for a program by way of the desktop entries installed on the system.
 * DesktopEntryIcon goes through the applications folders in order, reduces each ".desktop" file to
 * its program and icon, and stops at the first whose program is the same file as the one asked
 * for. ApplicationIcon turns that value into a QIcon, with the generic icon as the fallback.
 * Nothing is cached, so each lookup of a resolvable program reads the folders again.
 */
#include "quenby/app/ApplicationIcon.h"

#include <QApplication>
#include <QStyle>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/process/Process.h"
#include "quenby/app/ApplicationEntry.h"

namespace fs = std::filesystem;

namespace {

// Desktop entries are small; a bigger file is no entry of ours to read.
constexpr std::uintmax_t kMaxEntryBytes = std::uintmax_t{64} * 1024;

std::vector<fs::path> applicationFolders() {
    std::vector<fs::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && *dataHome != '\0') {
        folders.emplace_back(fs::path(dataHome) / "applications");
    } else if (home != nullptr && *home != '\0') {
        folders.emplace_back(fs::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs =
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    // Empty parts are dropped: ":/a::/b" gives /a/applications and /b/applications. The last part
    // has no colon after it, which empties dirs and ends the loop.
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) {
            folders.emplace_back(fs::path(dir) / "applications");
        }
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return folders;
}

// The program an Exec value starts: its first word, quoted or not.
std::string execProgram(std::string_view exec) {
    const std::size_t start = exec.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    exec.remove_prefix(start);
    if (exec.front() == '"') {
        const std::size_t end = exec.find('"', 1);
        // For "/opt/my app/run" %f the closing quote is at index 16, so 15 characters from index 1
        // are kept. If the quote is never closed, the rest of the value is taken.
        return std::string(exec.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    return std::string(exec.substr(0, exec.find_first_of(" \t")));
}

struct Entry {
    std::string exec;
    std::string icon;
};

std::optional<Entry> readEntry(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size > kMaxEntryBytes) {
        return std::nullopt;
    }
    std::ifstream in(file);
    std::string line;
    bool inMain = false;
    Entry entry;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            // Other groups, such as desktop actions, can have an Exec and Icon of their own, which
            // must not replace the main ones.
            inMain = line.rfind("[Desktop Entry]", 0) == 0;
            continue;
        }
        if (!inMain) {
            continue;
        }
        if (line.rfind("Exec=", 0) == 0) {
            entry.exec = execProgram(std::string_view(line).substr(5));
        } else if (line.rfind("Icon=", 0) == 0) {
            // A translated key such as "Icon[de]=" doesn't match the prefix and is passed over.
            entry.icon = line.substr(5);
        }
    }
    if (entry.exec.empty() || entry.icon.empty()) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::optional<std::string> DesktopEntryIcon(std::string_view executable) {
    // SameExecutable is false for a program that can't be resolved, so reading the folders would
    // find nothing.
    if (executable.empty() || !zoq::platform::process::resolveProgram(executable)) {
        return std::nullopt;
    }
    for (const fs::path& folder : applicationFolders()) {
        std::error_code error;
        // A missing or unreadable folder sets error and ends only its own loop; the next folder
        // starts with a fresh one. The order of files within a folder is unspecified, so which of
        // two matching entries wins is too.
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() != ".desktop") {
                continue;
            }
            const auto entry = readEntry(it->path());
            if (entry && SameExecutable(entry->exec, executable)) {
                return entry->icon;
            }
        }
    }
    return std::nullopt;
}

QIcon GenericApplicationIcon() {
    const QIcon fallback = QApplication::style() != nullptr
                               ? QApplication::style()->standardIcon(QStyle::SP_FileIcon)
                               : QIcon();
    return QIcon::fromTheme(QStringLiteral("application-x-executable"), fallback);
}

QIcon ApplicationIcon(std::string_view executable, std::string* iconName) {
    const std::optional<std::string> name = DesktopEntryIcon(executable);
    if (iconName != nullptr) {
        *iconName = name.value_or("");
    }
    if (!name) {
        return GenericApplicationIcon();
    }
    const QString text = QString::fromStdString(*name);
    QIcon icon = fs::path(*name).is_absolute() ? QIcon(text) : QIcon::fromTheme(text);
    return icon.isNull() ? GenericApplicationIcon() : icon;
}
