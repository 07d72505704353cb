#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/ipc/SharedMemory.h"

// A named block of shared memory of this user and data root, opened for
// reading and writing: the first opener gets it zero-filled, later ones see
// what the others wrote. The caller keeps the segment and the view's address.
using SharedMemoryHandle = std::optional<zoq::platform::ipc::SharedMemory>;

// 0 on success, 1 on failure (then `view` is null). An existing block smaller
// than `size` is someone else's and is refused.
int OpenSharedMemory(std::string_view name, std::size_t size, SharedMemoryHandle& handle,
                     void*& view);
// Unmaps the view and closes the handle; 0.
int CloseSharedMemory(SharedMemoryHandle& handle, void*& view);
