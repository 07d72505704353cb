#include "quenby/receiver/UnfinishedUploads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace fs = std::filesystem;

fs::path UnfinishedUploadPath(const fs::path& upload) {
    fs::path part = upload;
    part += std::string(kUnfinishedSuffix);
    return part;
}

void RemoveEmptyReservation(const fs::path& upload) {
    struct stat info {};
    if (::lstat(upload.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        ::unlink(upload.c_str());
    }
}

std::vector<fs::path> RemoveUnfinishedUploads(const fs::path& folder) {
    std::vector<fs::path> cut;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Hidden names are the program's own bookkeeping, never a session's.
        if (name.front() == '.' || name.size() <= kUnfinishedSuffix.size() ||
            !name.ends_with(kUnfinishedSuffix)) {
            continue;
        }
        std::error_code statError;
        if (!it->is_regular_file(statError) || it->is_symlink(statError)) {
            continue;
        }
        if (::unlink(it->path().c_str()) != 0) {
            continue;
        }
        const fs::path upload = folder / name.substr(0, name.size() - kUnfinishedSuffix.size());
        RemoveEmptyReservation(upload);
        cut.push_back(upload);
    }
    std::sort(cut.begin(), cut.end());
    return cut;
}
