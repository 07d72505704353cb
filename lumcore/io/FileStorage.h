#pragma once

#include <string>

#include "lumcore/io/Storage.h"

namespace Lumora {

// A named file as storage. It keeps only the name: every stream it hands out
// belongs to the caller and outlives the storage.
class FileStorage : public Storage {
public:
    explicit FileStorage(std::string name);
    FileStorage(const FileStorage&) = default;
    FileStorage& operator=(const FileStorage&) = default;
    ~FileStorage() override;

    const std::string& getName() const { return name_; }
    // Replaces the kept name only; nothing on disk is touched.
    virtual bool rename(const std::string& name);

    // In the failed state when the file cannot be opened.
    std::unique_ptr<std::istream> createInputStream() override;
    // Null when no file can be created in the file's folder. An existing file
    // is opened for update without truncation; a missing one is created.
    std::unique_ptr<std::ostream> createOutputStream() override;
    bool supportsIncrementalUpdate() const override { return true; }

private:
    std::string name_;
};

}  // namespace Lumora
