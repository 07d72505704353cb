#pragma once

#include <functional>

namespace zoq::platform {

// The steps of a durable write, in the order they happen. A test hook sees each
// one just before it is taken, so a test can end the process there and check
// what a crash at that point leaves on disk, or make the step fail as a full or
// failing disk would.
enum class WriteStep {
    WriteTemp,      // AtomicFile: bytes into the new file beside the target
    FlushTemp,      // AtomicFile: fsync of the new file
    Rename,         // AtomicFile: rename over the target
    FlushFolder,    // AtomicFile and RollbackJournal: fsync of the folder
    JournalWrite,   // RollbackJournal: header or saved bytes into the journal
    JournalFlush,   // RollbackJournal: fsync of the journal
    InPlaceWrite,   // RollbackJournal::write: new bytes over the file (each call)
    InPlaceFlush,   // RollbackJournal::commit: fsync of the file
    JournalDelete,  // RollbackJournal::commit: removal of the journal
    Link,           // keepRestorePoint: a second name for the file about to be replaced
};

const char* toString(WriteStep step);

// Test only: `hook` is called before every step of every durable write in this
// process (empty function: none). Not thread-safe; set it before writing.
void setWriteStepHookForTesting(std::function<void(WriteStep)> hook);

// Test only: `fail` is asked before every step of every durable write in this
// process, after the hook above; an error number it returns (ENOSPC, EIO, ...)
// makes the step fail with it as if the system had refused the call, 0 lets the
// step go ahead (empty function: none). Not thread-safe; set it before writing.
void setWriteErrorHookForTesting(std::function<int(WriteStep)> fail);

}  // namespace zoq::platform
