/*
 * Collects an export's bytes in memory and passes them to an atomic file on commit. A failure to
 * make that file is kept by the constructor and thrown by stream() or commit().
 */
#include "export/formats/ExportFile.h"

#include <system_error>

#include "lumcore/base/Exception.h"
#include "platform/fs/AtomicFile.h"

// A null path becomes an empty one, since a std::string cannot be built from null.
ExportFile::ExportFile(const char* path)
    : path_(path != nullptr ? path : ""),
      bytes_(std::ios::out | std::ios::binary),
      stream_(&bytes_) {
    try {
        file_ = std::make_unique<zoq::platform::AtomicFile>(path_);
    } catch (const std::system_error& error) {
        openError_ = error.what();
        stream_.setstate(std::ios::badbit);
    }
}

ExportFile::~ExportFile() = default;

std::ostream& ExportFile::stream() {
    if (!file_) {
        throw Lumora::IOException(openError_);
    }
    return stream_;
}

void ExportFile::commit() {
    // The writers may have armed the stream to throw; failures here are ours
    // to report.
    stream_.exceptions(std::ios::goodbit);
    stream_.flush();
    if (!file_) {
        throw Lumora::IOException(openError_);
    }
    // Any write that failed earlier is still recorded in the stream, so a partial export never
    // replaces the target.
    if (!stream_) {
        throw Lumora::IOException("cannot write \"" + path_ + "\": the export was not completed");
    }
    try {
        file_->write(bytes_.view());
        file_->commit();
    } catch (const std::system_error& error) {
        throw Lumora::IOException(error.what());
    }
}
