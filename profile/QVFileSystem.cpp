/*
 * Splits, joins and tests paths as text, and makes, copies and finds files and folders through
 * POSIX calls. The path functions strip trailing separators first and treat the root specially,
 * since stripping "/" leaves nothing. Creating a file or folder splits the path to find its parent
 * and makes missing parents first. Where another process could act between a test and a step, the
 * step itself is exclusive or its error is examined. The documents folder is found by trying
 * candidates in turn.
 */
#include "profile/QVFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

// A const at namespace scope is local to its file by default. The extern declaration in the header
// is what makes these two visible to other files.
const char QVDIR_TOKEN_CHR = '/';
const char* const QVDIR_TOKEN_STR = "/";

namespace {

// A variable set to an empty string counts as unset, so callers go on to their next choice.
std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// stat follows symbolic links, so a link to a directory counts as one.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads XDG_DOCUMENTS_DIR from the user-dirs file: a shell-quoted value that is
// either absolute or starts with $HOME.
std::optional<std::string> xdgDocumentsDir() {
    fs::path config;
    if (auto xdg = envValue("XDG_CONFIG_HOME")) {
        config = *xdg;
    } else if (auto home = envValue("HOME")) {
        config = fs::path(*home) / ".config";
    } else {
        return std::nullopt;
    }
    // A file that cannot be opened gives no lines, and the function ends with no value.
    std::ifstream in(config / "user-dirs.dirs");
    // The key includes the opening quote, so the value starts right after the match. A line
    // commented out with # does not match.
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value;
        bool closed = false;
        for (size_t i = start + key.size(); i < line.size(); ++i) {
            // A backslash takes the next character as it is, so a\"b in the file gives a"b and the
            // quote does not end the value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        // The first matching line decides: if its closing quote is missing, later lines are not
        // tried.
        if (!closed) {
            return std::nullopt;
        }
        constexpr std::string_view homeRef = "$HOME";
        // $HOME counts only as a whole first component. With HOME set to /home/u, "$HOME/Docs"
        // becomes "/home/u/Docs", while "$HOMEX/Docs" stays as it is and is refused below as not
        // absolute.
        if (value.compare(0, homeRef.size(), homeRef) == 0 &&
            (value.size() == homeRef.size() || value[homeRef.size()] == '/')) {
            auto home = envValue("HOME");
            if (!home) {
                return std::nullopt;
            }
            value = *home + value.substr(homeRef.size());
        }
        if (value.empty() || value.front() != '/') {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace

void QVFileSystem::RemoveTailingBackSlash(std::string& path) {
    while (!path.empty() && path.back() == QVDIR_TOKEN_CHR) {
        path.pop_back();
    }
}

bool QVFileSystem::IsFileSystem(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    std::error_code ec;
    // A relative path is resolved against the current directory, and the error code overload keeps
    // a failure from throwing. The comparison is by text after removing dots, so "/tmp/.." is the
    // root but a symbolic link to it is not.
    const fs::path full = fs::absolute(path, ec);
    return !ec && full.lexically_normal() == fs::path("/");
}

bool QVFileSystem::AddBackSlashIfFileSystem(std::string& path) {
    if (!IsFileSystem(path.c_str())) {
        return false;
    }
    // Stripping first reduces "//" to nothing, and the append then leaves exactly "/".
    RemoveTailingBackSlash(path);
    path += QVDIR_TOKEN_CHR;
    return true;
}

std::string QVFileSystem::MakePathName(const std::string& directory, const std::string& name) {
    std::string dir = directory;
    std::string file = name;
    RemoveTailingBackSlash(dir);
    RemoveTailingBackSlash(file);
    return dir + QVDIR_TOKEN_CHR + file;
}

void QVFileSystem::ParsePathName(const std::string& path, std::string& directory,
                                 std::string& name) {
    // Works on a copy, so a caller may pass the same string as input and output.
    std::string copy = path;
    RemoveTailingBackSlash(copy);
    const size_t last = copy.rfind(QVDIR_TOKEN_CHR);
    // For "/a/b/" the copy is "/a/b", the last separator is at 2 and p is 3, giving "b" and "/a".
    // With no separator p stays 0, which below tells a bare name from one just under the root.
    const size_t p = last == std::string::npos ? 0 : last + 1;
    name = copy.substr(p);
    directory = copy.substr(0, p);
    RemoveTailingBackSlash(directory);
    RemoveTailingBackSlash(name);
    // Stripping the root's separator leaves nothing; the root is the directory.
    if (directory.empty() && p > 0) {
        directory = QVDIR_TOKEN_STR;
        return;
    }
    AddBackSlashIfFileSystem(directory);
}

bool QVFileSystem::CreateFullPath(const char* directory) {
    if (directory == nullptr) {
        return false;
    }
    if (FileExists(directory)) {
        return true;
    }
    std::string parent;
    std::string last;
    ParsePathName(directory, parent, last);
    // Each call works on a shorter path, so the recursion ends at a parent that exists or at an
    // empty one. For "/a/b/c" with only "/a" present, "/a/b" is made first and then "c" in it.
    if (!parent.empty() && !FileExists(parent.c_str()) && !CreateFullPath(parent.c_str())) {
        return false;
    }
    // Another process may have made it meanwhile; that still counts.
    return ::mkdir(directory, 0777) == 0 || (errno == EEXIST && isDirectory(directory));
}

bool QVFileSystem::CopyFileA(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) {
        return false;
    }
    const zoq::platform::UniqueFd in(::open(source, O_RDONLY | O_CLOEXEC));
    if (!in) {
        return false;
    }
    // The test is made on the open descriptor, so what is checked is the same file that is then
    // copied. Folders, pipes and devices are refused.
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // Exclusive creation: a target that exists, or appears meanwhile, is never touched.
    zoq::platform::UniqueFd out(
        ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (!out) {
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        // A positive count is data to write, zero is the end of the file and a negative count is a
        // read error.
        const ssize_t got = zoq::platform::readAll(in.get(), buffer, sizeof buffer);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!zoq::platform::writeAll(out.get(), buffer, static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    // The call stands before "&& ok" so that it runs even after a failed copy, and so does the
    // close below. Errors that show up only while flushing or closing thus still fail the copy.
    ok = ::fsync(out.get()) == 0 && ok;
    ok = out.close() && ok;
    if (!ok) {
        ::unlink(target);  // no half-written copy is left behind
    }
    return ok;
}

// A symbolic link whose target is gone counts as missing, because stat follows it.
bool QVFileSystem::FileExists(const char* path) {
    struct stat st {};
    return path != nullptr && *path != '\0' && ::stat(path, &st) == 0;
}

bool QVFileSystem::CreateFileA(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    if (!FileExists(path)) {
        std::string directory;
        std::string name;
        ParsePathName(path, directory, name);
        if (!directory.empty()) {
            // The result is not needed: if the folder is missing the open below fails, and the
            // final test gives the answer.
            CreateFullPath(directory.c_str());
        }
        // Exclusive: a file that appeared since the test keeps its contents.
        const zoq::platform::UniqueFd created(
            ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    }
    return FileExists(path);
}

std::string QVFileSystem::GetUserPersonalFolder() {
    // A configured folder that does not exist is passed over, as is a missing home directory
    // below.
    if (auto documents = xdgDocumentsDir(); documents && isDirectory(*documents)) {
        return *documents;
    }
    if (auto home = envValue("HOME"); home && isDirectory(*home)) {
        return *home;
    }
    std::error_code ec;
    if (fs::path temp = fs::temp_directory_path(ec); !ec && !temp.empty()) {
        return temp.string();
    }
    // The call resets the error code on success, so a failure left by the temporary folder does
    // not count here.
    if (fs::path current = fs::current_path(ec); !ec) {
        return current.string();
    }
    return ".";
}
