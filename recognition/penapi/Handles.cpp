#include "recognition/penapi/Handles.h"

#include <mutex>
#include <unordered_map>

namespace zoq::rec::vorn {

namespace {

struct Live {
    HandleKind kind;
    std::unique_ptr<HandleRecord> record;
};

// The table itself is locked: handles of different recognizers may be made
// and checked on different threads.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<std::intptr_t, Live>& table() {
    static std::unordered_map<std::intptr_t, Live> handles;
    return handles;
}

}  // namespace

std::intptr_t adoptHandle(std::unique_ptr<HandleRecord> record, HandleKind kind) {
    const auto handle = reinterpret_cast<std::intptr_t>(record.get());
    const std::lock_guard lock(tableLock());
    table()[handle] = Live{kind, std::move(record)};
    return handle;
}

HandleRecord* findHandle(std::intptr_t handle, HandleKind kind) {
    const std::lock_guard lock(tableLock());
    const auto found = table().find(handle);
    return found != table().end() && found->second.kind == kind ? found->second.record.get()
                                                                : nullptr;
}

std::optional<HandleKind> handleKind(std::intptr_t handle) {
    const std::lock_guard lock(tableLock());
    const auto found = table().find(handle);
    return found != table().end() ? std::optional(found->second.kind) : std::nullopt;
}

bool destroyHandle(std::intptr_t handle) {
    std::unique_ptr<HandleRecord> doomed;
    {
        const std::lock_guard lock(tableLock());
        const auto found = table().find(handle);
        if (found == table().end()) {
            return false;
        }
        doomed = std::move(found->second.record);
        table().erase(found);
    }
    return true;  // the record goes outside the lock: it may free handles itself
}

}  // namespace zoq::rec::vorn
