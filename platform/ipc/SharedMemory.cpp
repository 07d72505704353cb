#include "platform/ipc/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fs/UniqueFd.h"
#include "platform/ipc/PrivateFile.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/random/Random.h"

namespace zoq::platform::ipc {
namespace {

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

constexpr log::Category kShmLog{"zoq.platform.ipc"};
constexpr std::size_t kKeySize = 16;

std::optional<std::string> readKey(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || !isPrivateFile(fd.get(), file.string())) {
        return std::nullopt;
    }
    std::string key(kKeySize, '\0');
    if (readAll(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        return std::nullopt;
    }
    return key;
}

// The data root's secret, made on first use: it goes into every object name,
// so a user who cannot read the data root cannot guess the names and make the
// objects first. Written aside and linked into place, so that a process that
// races us reads either nothing or the whole key.
std::optional<std::string> rootKey(const std::filesystem::path& root) {
    const auto file = root / "ipc.key";
    if (auto key = readKey(file)) {
        return key;
    }
    std::string key(kKeySize, '\0');
    if (!randomBytes(key.data(), key.size())) {
        return std::nullopt;
    }
    const auto aside = root / ("ipc.key." + std::to_string(getpid()));
    ::unlink(aside.c_str());  // left by a process of ours that had this pid
    {
        UniqueFd fd(
            ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd || !writeAll(fd.get(), key.data(), key.size()) || !fd.close()) {
            log::error(kShmLog, "Cannot write ", aside.string(), ": ",
                       std::generic_category().message(errno));
            ::unlink(aside.c_str());
            return std::nullopt;
        }
    }
    const bool linked = ::link(aside.c_str(), file.c_str()) == 0;
    ::unlink(aside.c_str());
    return linked ? key : readKey(file);
}

std::optional<std::string> rootHash() {
    std::error_code ec;
    auto root = std::filesystem::weakly_canonical(paths::dataRoot(), ec);
    if (ec) {
        root = paths::dataRoot();
    }
    const auto key = rootKey(root);
    if (!key) {
        log::error(kShmLog, "No shared objects without the private key of the data root ",
                   root.string());
        return std::nullopt;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(fnv1a(*key + root.string())));
    return text;
}

// A creator sizes the segment right after making it; an opener that comes in
// between sees it empty for a moment.
bool waitForSize(int fd, std::size_t size) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            return false;
        }
        if (static_cast<std::size_t>(st.st_size) >= size) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

std::optional<std::string> objectName(std::string_view object) {
    const auto hash = rootHash();
    if (!hash) {
        return std::nullopt;
    }
    std::string name = "/zoq." + std::to_string(getuid()) + "." + *hash + ".";
    for (const char c : object) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    return name;
}

std::optional<SharedMemory> SharedMemory::open(std::string_view object, std::size_t size,
                                               Mode mode) {
    const auto named = objectName(object);
    if (!named) {
        return std::nullopt;
    }
    const std::string& name = *named;
    if (mode == Mode::Recreate) {
        shm_unlink(name.c_str());
    }
    bool created = false;
    UniqueFd fd;
    if (mode != Mode::OpenExisting) {
        fd.reset(shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        created = fd.ok();
        if (!fd && errno != EEXIST) {
            return std::nullopt;
        }
    }
    if (!fd) {
        fd.reset(shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            return std::nullopt;
        }
        // Made by someone else under our name: using it would hand them what
        // we share through it.
        if (!isPrivateFile(fd.get(), "the shared memory object " + name)) {
            return std::nullopt;
        }
    }
    const bool sized =
        created ? ftruncate(fd.get(), static_cast<off_t>(size)) == 0 : waitForSize(fd.get(), size);
    if (!sized) {
        if (created) {
            shm_unlink(name.c_str());
        }
        return std::nullopt;
    }
    // The mapping keeps the object alive; the descriptor is not needed after.
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED) {
        return std::nullopt;
    }
    return SharedMemory(data, size, created);
}

void SharedMemory::remove(std::string_view object) {
    if (const auto name = objectName(object)) {
        shm_unlink(name->c_str());
    }
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      created_(other.created_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) {
            munmap(data_, size_);
        }
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        created_ = other.created_;
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    if (data_ != nullptr) {
        munmap(data_, size_);
    }
}

}  // namespace zoq::platform::ipc
