#include "export/formats/ExportFile.h"

#include <system_error>

#include "lumcore/base/Exception.h"
#include "platform/fs/AtomicFile.h"

ExportFile::ExportFile(const char* path)
    : bytes_(std::ios::out | std::ios::binary), stream_(&bytes_) {
    try {
        file_ = std::make_unique<zoq::platform::AtomicFile>(path != nullptr ? path : "");
    } catch (const std::system_error&) {
        stream_.setstate(std::ios::badbit);
    }
}

ExportFile::~ExportFile() = default;

void ExportFile::commit() {
    // The writers may have armed the stream to throw; failures here are ours
    // to report.
    stream_.exceptions(std::ios::goodbit);
    stream_.flush();
    if (!stream_ || !file_) {
        throw Lumora::IOException("the export file could not be written");
    }
    try {
        file_->write(bytes_.view());
        file_->commit();
    } catch (const std::system_error& error) {
        throw Lumora::IOException(error.what());
    }
}
