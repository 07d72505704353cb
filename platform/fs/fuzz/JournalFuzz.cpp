// Plays arbitrary bytes as a leftover journal over a small file: recovery must
// end in an error or a file no longer than before, never a crash.
#include "platform/fs/RollbackJournal.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/testing/TempDir.h"

namespace {

// One folder per process for the files under test, removed at exit.
const std::filesystem::path& folder() {
    static const zoq::test::TempDir dir;
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = folder() / "book.nbk";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(256, 'x');
    std::ofstream(zoq::platform::RollbackJournal::journalPath(file),
                  std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        zoq::platform::RollbackJournal::recover(file);
    } catch (const std::system_error&) {
    }
    if (std::filesystem::file_size(file) > 256) {
        std::abort();  // a journal may only give back bytes the file had
    }
    return 0;
}
