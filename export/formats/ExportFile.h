#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace zoq::platform {
class AtomicFile;
}

// The output of one export: a new file beside the target that replaces it
// only on commit(). Destroyed without commit() (a writer threw), the new file
// is removed and whatever had the target's name is left as it was.
//
// The bytes are gathered in memory, because the notebook writer goes back to
// fill in offsets, and written out whole on commit().
class ExportFile {
public:
    // Never throws: a file that cannot be made is reported by stream().
    explicit ExportFile(const char* path);
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // The stream the writer writes to. Throws the library's IOException,
    // naming the file and the system's reason, when the file could not be
    // made.
    std::ostream& stream();

    // Writes the bytes and renames the new file over the target; throws
    // IOException naming the file and the system's reason.
    void commit();

private:
    std::string path_;
    std::string openError_;
    std::unique_ptr<zoq::platform::AtomicFile> file_;
    std::stringbuf bytes_;
    std::ostream stream_;
};
