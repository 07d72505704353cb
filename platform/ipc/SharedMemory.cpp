#include "platform/ipc/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/fs/UniqueFd.h"
#include "platform/paths/Paths.h"

namespace zoq::platform::ipc {
namespace {

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

std::string rootHash() {
    std::error_code ec;
    auto root = std::filesystem::weakly_canonical(paths::dataRoot(), ec);
    if (ec) {
        root = paths::dataRoot();
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(fnv1a(root.string())));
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

std::string objectName(std::string_view object) {
    std::string name = "/zoq." + std::to_string(getuid()) + "." + rootHash() + ".";
    for (const char c : object) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    return name;
}

std::optional<SharedMemory> SharedMemory::open(std::string_view object, std::size_t size,
                                               Mode mode) {
    const std::string name = objectName(object);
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
        fd.reset(shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600));
        if (!fd) {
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
    shm_unlink(objectName(object).c_str());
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
