#include "viewers/clipslate/SharedMemory.h"

namespace ipc = zoq::platform::ipc;

int OpenSharedMemory(std::string_view name, std::size_t size, SharedMemoryHandle& handle,
                     void*& view) {
    view = nullptr;
    // Opening and mapping are one step here: a segment that cannot be mapped
    // is not kept open.
    handle = ipc::SharedMemory::open(name, size, ipc::SharedMemory::Mode::OpenOrCreate);
    if (!handle) {
        return 1;
    }
    view = handle->data();
    return 0;
}

int CloseSharedMemory(SharedMemoryHandle& handle, void*& view) {
    view = nullptr;
    handle.reset();
    return 0;
}
