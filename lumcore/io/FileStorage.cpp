#include "lumcore/io/FileStorage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace Lumora {
namespace {

// How many probe names are tried before the folder counts as unwritable.
constexpr int probeLimit = 1000;

// Finds out whether a file can be created beside `name`: creates the first
// free "$$$<n>$$$" name with the file's extension in its folder, then removes
// it again. Created exclusively and without following links, so the probe
// never touches an existing file.
bool canCreateBeside(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path(name);
    const fs::path folder = path.parent_path();
    const std::string extension = path.extension().string();
    for (int n = 0; n < probeLimit; ++n) {
        const fs::path candidate = folder / ("$$$" + std::to_string(n) + "$$$" + extension);
        std::error_code ec;
        if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found) {
            continue;
        }
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        ::close(fd);
        ::unlink(candidate.c_str());
        return true;
    }
    return false;
}

}  // namespace

Storage::~Storage() = default;

FileStorage::FileStorage(std::string name) : name_(std::move(name)) {}

FileStorage::~FileStorage() = default;

bool FileStorage::rename(const std::string& name) {
    name_ = name;
    return true;
}

std::unique_ptr<std::istream> FileStorage::createInputStream() {
    return std::make_unique<std::ifstream>(name_, std::ios::in | std::ios::binary);
}

std::unique_ptr<std::ostream> FileStorage::createOutputStream() {
    if (!canCreateBeside(name_)) {
        return nullptr;
    }
    auto update =
        std::make_unique<std::fstream>(name_, std::ios::in | std::ios::out | std::ios::binary);
    if (*update) {
        return update;
    }
    return std::make_unique<std::ofstream>(name_, std::ios::out | std::ios::binary);
}

}  // namespace Lumora
