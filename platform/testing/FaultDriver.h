#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zoq::test {

// What goes wrong at a step of a durable write: the process dies there (a kill
// or a power cut: nothing unwinds, nothing is flushed), the disk is full, the
// disk fails, or memory runs out.
enum class Fault { Crash, DiskFull, IoError, NoMemory };

// How long a planted fault lasts: only at its step, or at that step and every
// one after it (a disk that stays full). A crash lasts by its nature.
enum class Lasting { Transient, Persistent };

const char* toString(Fault fault);

// One run of a case with its fault planted at `step` (counting from 0).
struct FaultRun {
    Fault fault = Fault::Crash;
    Lasting lasting = Lasting::Transient;
    int step = 0;
    bool met = false;   // the work came to that step; false for the clean run
    std::string where;  // the kind of step met ("rename", "flush folder" …)
    std::string error;  // what the work threw, empty when it did not (or crashed)

    // ENOSPC, EIO or ENOMEM; 0 for a crash.
    int errorNumber() const;
    std::string describe() const;
};

// A test of what a fault leaves behind: `setUp` makes the state each run starts
// from, `body` is the work faults are planted in, `check` sees each run's result
// once the work has crashed, thrown or finished. For a crash, `body` runs in a
// child process, so it must leave its effects on disk; `setUp` and `check`
// always run in the test's own process.
struct FaultCase {
    std::function<void()> setUp;
    std::function<void()> body;
    std::function<void(const FaultRun&)> check;
};

// The faults a case is run with, each planted as lasting as given. A lasting
// fault matters where the work goes on after the first failure (a rollback, a
// retry); every run fsyncs, so plans ask for it only there.
struct FaultPlan {
    std::vector<Fault> faults = {Fault::Crash, Fault::DiskFull, Fault::IoError, Fault::NoMemory};
    std::vector<Lasting> lastings = {Lasting::Transient};
};

inline const FaultPlan kCrashes{{Fault::Crash}};
inline const FaultPlan kWriteErrors{{Fault::DiskFull, Fault::IoError}};
inline const FaultPlan kFailures{{Fault::DiskFull, Fault::IoError, Fault::NoMemory}};

// Runs `faultCase` with each fault of `plan` planted at step 0, 1, 2 … until a
// run meets no fault, and calls `check` after every run, the clean one too.
// Returns the number of steps the work took.
int runWithFaults(const FaultCase& faultCase, const FaultPlan& plan = {});

enum class CrashOutcome { Crashed, Finished, Failed };

// Runs `work` in a child process that ends abruptly just before its step number
// `step` (counting from 0; -1: never), as a power cut or kill would leave it;
// `where`, when given, is told the kind of step it died at.
CrashOutcome crashAtStep(int step, const std::function<void()>& work, std::string* where = nullptr);

// Hard links are refused with `error` while this lives, as a file system
// without them refuses them (0: allowed).
class LinksRefused {
public:
    explicit LinksRefused(int error);
    ~LinksRefused();
    LinksRefused(const LinksRefused&) = delete;
    LinksRefused& operator=(const LinksRefused&) = delete;
};

// Whether an error message names the file (or, for the flush of its folder,
// that folder) and the system's reason.
bool namesFileAndReason(const std::string& message, const std::filesystem::path& file, int error);

// The same for a run: its error names the file and the planted reason; out of
// memory, that the work gave up with an error at all.
bool namesFileAndReason(const FaultRun& run, const std::filesystem::path& file);

}  // namespace zoq::test
