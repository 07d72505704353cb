/*
 * Provides two folders for temporary files and creates files with unguessable names in them or in
 * any other folder. The private folder is made once and kept for the life of the process, while
 * the hand-off folder is checked again at each call. Failures leave as exceptions through one
 * helper.
 */
#include "platform/fs/TempFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/paths/Paths.h"
#include "platform/random/Random.h"

namespace zoq::platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Removes the private folder at a normal exit; what remains after a crash is
// the system's to clean.
struct PrivateFolder {
    fs::path path;
    // Passing an error_code keeps remove_all from reporting a failure by an exception, which must
    // not leave a destructor.
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X characters, so
// `pattern` holds the real path afterwards.
fs::path makePrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0' ? std::string(base) : "/tmp");
    pattern += "/zoq-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail(errno, "cannot make a private temporary folder");
    }
    return pattern;  // mkdtemp makes it 0700
}

// Gives at most 16 characters, one for each random byte; a byte of 200 picks index 200 % 62 = 14,
// the letter o.
std::string randomText(std::size_t length) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, 16> bytes{};
    if (!randomBytes(bytes.data(), bytes.size())) {
        fail(EAGAIN, "no random bytes for a temporary name");
    }
    std::string text;
    for (std::size_t i = 0; i < length && i < bytes.size(); ++i) {
        text += kAlphabet[bytes[i] % kAlphabet.size()];
    }
    return text;
}

}  // namespace

const fs::path& privateTempFolder() {
    static const PrivateFolder folder{makePrivateFolder()};
    return folder.path;
}

fs::path handOffFolder() {
    fs::path folder = paths::dataRoot() / "tmp";
    // An existing entry is accepted only for the moment; the checks below decide whether it will
    // do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(errno, "cannot make " + folder.string());
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        fail(errno, "cannot read " + folder.string());
    }
    // lstat does not follow links, so a link fails the folder test. Mode 0700 passes, while 0750
    // leaves 050 under the mask and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        fail(EPERM, folder.string() + " is not a private folder of this user");
    }
    return folder;
}

ExclusiveFile createExclusiveFile(const fs::path& folder, std::string_view prefix,
                                  std::string_view suffix) {
    // A name that exists already was someone's: try another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = folder / (std::string(prefix) + randomText(10) + std::string(suffix));
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.ok()) {
            return {std::move(fd), std::move(path)};
        }
        // Only a taken name is worth another attempt; other errors end the search at once.
        if (errno != EEXIST) {
            fail(errno, "cannot create a file in " + folder.string());
        }
    }
    fail(EEXIST, "no free temporary name in " + folder.string());
}

}  // namespace zoq::platform
