#include "recognition/penapi/Handles.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace zoq::rec::vorn {

namespace {

struct Live {
    HandleKind kind;
    std::unique_ptr<HandleRecord> record;
};

// Set once the table has gone at the process's end, and never cleared: a call
// made after that (a recognizer uninstalled by a later static's destructor)
// finds no live handle instead of touching a destroyed map.
constinit std::atomic<bool> tableClosed{false};

// The table itself is locked: handles of different recognizers may be made
// and checked on different threads.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::intptr_t, Live> handles;

    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Records still live at the end are destroyed one at a time, outside the
    // lock and while the map still stands: a recognizer's record frees the
    // handles it made itself.
    ~HandleTable() {
        for (;;) {
            std::unique_ptr<HandleRecord> doomed;
            {
                const std::lock_guard guard(lock);
                if (handles.empty()) {
                    tableClosed = true;
                    return;
                }
                doomed = std::move(handles.begin()->second.record);
                handles.erase(handles.begin());
            }
        }
    }
};

HandleTable& table() {
    static HandleTable instance;
    return instance;
}

}  // namespace

std::intptr_t adoptHandle(std::unique_ptr<HandleRecord> record, HandleKind kind) {
    if (tableClosed) {
        return 0;  // the record goes with the caller's pointer
    }
    const auto handle = reinterpret_cast<std::intptr_t>(record.get());
    HandleTable& live = table();
    const std::lock_guard guard(live.lock);
    live.handles[handle] = Live{kind, std::move(record)};
    return handle;
}

HandleRecord* findHandle(std::intptr_t handle, HandleKind kind) {
    if (tableClosed) {
        return nullptr;
    }
    HandleTable& live = table();
    const std::lock_guard guard(live.lock);
    const auto found = live.handles.find(handle);
    return found != live.handles.end() && found->second.kind == kind ? found->second.record.get()
                                                                     : nullptr;
}

std::optional<HandleKind> handleKind(std::intptr_t handle) {
    if (tableClosed) {
        return std::nullopt;
    }
    HandleTable& live = table();
    const std::lock_guard guard(live.lock);
    const auto found = live.handles.find(handle);
    return found != live.handles.end() ? std::optional(found->second.kind) : std::nullopt;
}

bool destroyHandle(std::intptr_t handle) {
    if (tableClosed) {
        return false;
    }
    std::unique_ptr<HandleRecord> doomed;
    {
        HandleTable& live = table();
        const std::lock_guard guard(live.lock);
        const auto found = live.handles.find(handle);
        if (found == live.handles.end()) {
            return false;
        }
        doomed = std::move(found->second.record);
        live.handles.erase(found);
    }
    return true;  // the record goes outside the lock: it may free handles itself
}

}  // namespace zoq::rec::vorn
