#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

namespace almback {

namespace {

// Forks seen by this process image. Every back-end call asks whether the
// tables still belong to the calling process; counting forks in a child
// handler spares each call a getpid() system call.
std::atomic<unsigned long> gForks{0};

void countFork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

BackendState& backend() {
    static BackendState state;
    static const int watching = pthread_atfork(nullptr, nullptr, &countFork);
    static std::atomic<unsigned long> seen{~0UL};
    static_cast<void>(watching);
    const unsigned long forks = gForks.load(std::memory_order_relaxed);
    if (seen.load(std::memory_order_relaxed) == forks) {
        return state;
    }
    seen.store(forks, std::memory_order_relaxed);
    const pid_t self = getpid();
    if (state.owner != self) {
        if (state.owner != 0) {
            state.files.abandon();
            state.sections.abandon();
            state.records.abandon();
            state.walks.abandon();
            state.keyRanges.clear();
            state.logins.clear();
            state.caches.clear();
            state.starts = 0;
        }
        state.owner = self;
    }
    return state;
}

std::optional<long long> fault(int ordinal) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    auto it = b.faults.find(ordinal);
    if (it == b.faults.end()) {
        return std::nullopt;
    }
    return it->second;
}

OpenFile& fileOf(Handle file) {
    if (OpenFile* f = backend().files.find(file)) {
        return *f;
    }
    almutil::raise(kErrorHandle, {static_cast<long long>(file)});
}

OpenSection& sectionOf(Handle section) {
    if (OpenSection* s = backend().sections.find(section)) {
        return *s;
    }
    almutil::raise(kErrorHandle, {static_cast<long long>(section)});
}

OpenRecord& recordOf(Handle record) {
    if (OpenRecord* r = backend().records.find(record)) {
        return *r;
    }
    almutil::raise(kErrorHandle, {static_cast<long long>(record)});
}

BackendSettings AlmLogin::settings() {
    namespace reg = zoq::platform::registry;
    BackendSettings s;
    reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kSettingsKey, reg::KEY_READ);
    if (!key) {
        return s;
    }
    if (auto kind = key.queryDword("Kind")) {
        s.kind = static_cast<int>(*kind);
    }
    if (auto on = key.queryDword("Capability3")) {
        s.capability3 = *on != 0;
    }
    if (auto on = key.queryDword("Capability6")) {
        s.capability6 = *on != 0;
    }
    if (auto access = key.queryString("AccessString")) {
        s.accessString = *access;
    }
    return s;
}

int AlmLogin::start() {
    if (auto forced = fault(1100)) {
        return static_cast<int>(*forced);
    }
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    ++b.starts;
    return 1;
}

int AlmLogin::stop() {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (b.starts == 0) {
        return 0;
    }
    --b.starts;
    return 1;
}

int AlmLogin::capability(int which) {
    const BackendSettings s = settings();
    if (which == 3) {
        return s.capability3 ? 1 : 0;
    }
    if (which == 6) {
        return s.capability6 ? 1 : 0;
    }
    return 0;
}

int AlmLogin::loginPlain(void* window, int /*reserved*/) {
    if (auto forced = fault(2101)) {
        if (*forced == 0) {
            almutil::setError(kErrorLogin);
        }
        return static_cast<int>(*forced);
    }
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (b.starts == 0) {
        almutil::setError(kErrorLogin);
        return 0;
    }
    if (b.logins.count(window) == 0) {
        b.logins[window] = ++b.nextLogin;
    }
    return 1;
}

int AlmLogin::login(void* window, int /*word*/, const char* access, const void* /*credentials*/,
                    int flags) {
    {
        BackendState& b = backend();
        std::lock_guard lock(b.mutex);
        b.lastLoginFlags = flags;
    }
    if (auto forced = fault(2111)) {
        if (*forced == 0) {
            almutil::setError(kErrorLogin);
            return 0;
        }
        loginPlain(window, 0);
        return static_cast<int>(*forced);
    }
    const BackendSettings s = settings();
    if (access == nullptr || s.accessString != access) {
        almutil::setError(kErrorLogin);
        return 0;
    }
    return loginPlain(window, 0);
}

int AlmLogin::loginHandle(void* window, Handle* out) {
    if (auto forced = fault(2102)) {
        if (*forced != 1) {
            almutil::setError(kErrorLogin);
        }
        return static_cast<int>(*forced);
    }
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    auto it = b.logins.find(window);
    if (it == b.logins.end() || out == nullptr) {
        almutil::setError(kErrorLogin);
        return 0;
    }
    *out = it->second;
    return 1;
}

int AlmLogin::logout(void* window) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return b.logins.erase(window) != 0 ? 1 : 0;
}

DirectoryCache* AlmLogin::openDirectoryCache(Handle login) {
    if (fault(3112)) {
        almutil::setError(kErrorFile);
        return nullptr;
    }
    auto cache = std::make_unique<DirectoryCache>();
    cache->folder = zoq::platform::paths::dataRoot() / "Almanor";
    cache->login = login;
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    DirectoryCache* raw = cache.get();
    b.caches.insert(std::move(cache));
    return raw;
}

int AlmLogin::closeDirectoryCache(DirectoryCache* cache) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    auto it = std::find_if(b.caches.begin(), b.caches.end(),
                           [cache](const auto& c) { return c.get() == cache; });
    if (it == b.caches.end()) {
        return 0;
    }
    b.caches.erase(it);
    return 1;
}

int AlmLogin::releaseAuxiliary(Handle handle) {
    return handle != kNoHandle ? 1 : 0;
}

int AlmLogin::backendKind() {
    return settings().kind == 1 ? 1 : 2;
}

AlmLogin::State AlmLogin::state() {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return {b.starts, b.logins.size(), b.caches.size(), b.lastLoginFlags};
}

namespace testing {

void setFault(int ordinal, long long result) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    b.faults[ordinal] = result;
}

void clearFaults() {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    b.faults.clear();
}

}  // namespace testing
}  // namespace almback
