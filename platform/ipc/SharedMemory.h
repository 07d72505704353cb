#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zoq::platform::ipc {

// The system-wide name of a shared object of this user and data root:
// "/zoq.<uid>.<hash>.<object>", with characters that a POSIX name cannot hold
// replaced. The hash is of the data root and of a secret kept in it ("ipc.key",
// 0600), so two data roots never see each other's objects and no other user
// can tell the names in advance. Nullopt when the secret cannot be had.
std::optional<std::string> objectName(std::string_view object);

// A named shared memory segment, mapped read-write, mode 0600. A new segment
// is zero-filled. The mapping goes with the object. An existing segment is
// used only when it is this user's alone (owner and mode 0600): one that
// someone else made under the name is refused, and the refusal logged.
class SharedMemory {
public:
    enum class Mode { OpenOrCreate, OpenExisting, Recreate };

    // Nullopt when the segment cannot be made or mapped, when an existing one
    // is someone else's, or when it is smaller than `size` (damaged).
    static std::optional<SharedMemory> open(std::string_view object, std::size_t size,
                                            Mode mode = Mode::OpenOrCreate);
    // Removes the name; processes that have it mapped keep their view.
    static void remove(std::string_view object);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    // True when this call made the segment (so the caller lays it out).
    bool created() const { return created_; }

private:
    SharedMemory(void* data, std::size_t size, bool created)
        : data_(data), size_(size), created_(created) {}

    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool created_ = false;
};

}  // namespace zoq::platform::ipc
