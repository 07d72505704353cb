#pragma once

#include <sqlite3.h>

namespace zoq::test {

// An SQLite VFS over the default one that fails one chosen write or sync to a
// file, as a full or failing disk would. While it exists it is the default VFS,
// so every database opened meanwhile goes through it (for as long as the
// connection lasts; it lets every call go ahead once the object is gone).
class FailingVfs {
public:
    FailingVfs();
    ~FailingVfs();
    FailingVfs(const FailingVfs&) = delete;
    FailingVfs& operator=(const FailingVfs&) = delete;

    // Counting from now, the call number `call` (from 0) to xWrite or xSync of
    // any file answers `error` (SQLITE_FULL, SQLITE_IOERR) without doing
    // anything; later calls go ahead.
    void failAt(int call, int error);
    // Lets every call go ahead.
    void disarm() { failAt(-1, SQLITE_OK); }
    // Whether the chosen call came since failAt.
    bool fired() const;
};

}  // namespace zoq::test
