#include "platform/registry/tests/FailingVfs.h"

#include <cstring>
#include <stdexcept>

namespace zoq::test {
namespace {

// What the wrapper knows: one VFS at a time, which is all a test needs. It
// lives as long as the program, as do connections that were opened through it.
struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    bool registered = false;
    int failAt = -1;
    int error = SQLITE_OK;
    int calls = 0;
    bool fired = false;
};

State state;

// A file of ours: its methods first, then the real file the default VFS opened.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

// Whether this write or sync is the one to fail.
bool failNow() {
    if (state.failAt < 0 || state.calls++ != state.failAt) {
        return false;
    }
    state.fired = true;
    return true;
}

int xClose(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    const int rc = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
    sqlite3_free(real);
    return rc;
}

int xRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xRead(real, data, amount, offset);
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (failNow()) {
        return state.error;
    }
    sqlite3_file* real = realOf(file);
    return real->pMethods->xWrite(real, data, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xTruncate(real, size);
}

int xSync(sqlite3_file* file, int flags) {
    if (failNow()) {
        return state.error;
    }
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSync(real, flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileSize(real, size);
}

int xLock(sqlite3_file* file, int level) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xLock(real, level);
}

int xUnlock(sqlite3_file* file, int level) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xUnlock(real, level);
}

int xCheckReservedLock(sqlite3_file* file, int* out) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xCheckReservedLock(real, out);
}

int xFileControl(sqlite3_file* file, int op, void* arg) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileControl(real, op, arg);
}

int xSectorSize(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSectorSize(real);
}

int xDeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xShmMap(real, page, size, extend, out);
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void xShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    real->pMethods->xShmBarrier(real);
}

int xShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

// No memory-mapped reads: every page goes through xRead.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<File*>(file);
    ours->base.pMethods = nullptr;
    ours->real = static_cast<sqlite3_file*>(sqlite3_malloc(state.real->szOsFile));
    if (ours->real == nullptr) {
        return SQLITE_NOMEM;
    }
    std::memset(ours->real, 0, static_cast<std::size_t>(state.real->szOsFile));
    const int rc = state.real->xOpen(state.real, name, ours->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (ours->real->pMethods != nullptr) {
            ours->real->pMethods->xClose(ours->real);
        }
        sqlite3_free(ours->real);
        return rc;
    }
    ours->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return state.real->xDelete(state.real, name, syncDir);
}

int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return state.real->xAccess(state.real, name, flags, out);
}

int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return state.real->xFullPathname(state.real, name, size, out);
}

int xRandomness(sqlite3_vfs*, int size, char* out) {
    return state.real->xRandomness(state.real, size, out);
}

int xSleep(sqlite3_vfs*, int microseconds) {
    return state.real->xSleep(state.real, microseconds);
}

int xCurrentTime(sqlite3_vfs*, double* out) {
    return state.real->xCurrentTime(state.real, out);
}

int xGetLastError(sqlite3_vfs*, int size, char* out) {
    return state.real->xGetLastError(state.real, size, out);
}

int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return state.real->xCurrentTimeInt64(state.real, out);
}

}  // namespace

FailingVfs::FailingVfs() {
    if (state.registered) {
        throw std::logic_error("one FailingVfs at a time");
    }
    if (state.real == nullptr) {
        state.real = sqlite3_vfs_find(nullptr);
        if (state.real == nullptr || state.real->iVersion < 2) {
            throw std::runtime_error("no default SQLite VFS to wrap");
        }
        sqlite3_vfs& vfs = state.vfs;
        vfs.iVersion = 2;
        vfs.szOsFile = sizeof(File);
        vfs.mxPathname = state.real->mxPathname;
        vfs.zName = "zoq-failing";
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    }
    disarm();
    if (sqlite3_vfs_register(&state.vfs, 1) != SQLITE_OK) {
        throw std::runtime_error("cannot register the failing VFS");
    }
    state.registered = true;
}

FailingVfs::~FailingVfs() {
    disarm();
    sqlite3_vfs_unregister(&state.vfs);
    state.registered = false;
}

void FailingVfs::failAt(int call, int error) {
    state.failAt = call;
    state.error = error;
    state.calls = 0;
    state.fired = false;
}

bool FailingVfs::fired() const {
    return state.fired;
}

}  // namespace zoq::test
