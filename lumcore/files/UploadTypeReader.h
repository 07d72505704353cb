#pragma once

#include <cstdint>
#include <string>

#include "lumcore/base/Enumeration.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {

class UploadTypeReader;

// Walks the types of a reader in the order they were first found. It reads
// the reader's set as it is and must not outlive the reader.
class UploadedTypeEnumeration : public Enumeration<std::string> {
public:
    explicit UploadedTypeEnumeration(const UploadTypeReader& reader);
    UploadedTypeEnumeration(const UploadedTypeEnumeration&) = default;
    UploadedTypeEnumeration& operator=(const UploadedTypeEnumeration&) = default;
    ~UploadedTypeEnumeration() override;

    void advance() override;
    std::string getItem() const override;
    bool hasMore() const override;
    void restart() override;

private:
    const UploadTypeReader* reader_;
    HashTable<std::int32_t>::Enumeration current_;
};

// The ink types an upload's pages are filed under: the types of the
// right-menu items its pages use, in right-menu order. An upload that names
// none is of the default type.
class UploadTypeReader {
public:
    // Reads the file at once; its errors leave the constructor.
    explicit UploadTypeReader(const std::string& fileName);
    UploadTypeReader(const UploadTypeReader&) = delete;
    UploadTypeReader& operator=(const UploadTypeReader&) = delete;
    ~UploadTypeReader();

    UploadedTypeEnumeration getEnumeration() const { return UploadedTypeEnumeration(*this); }
    // Exact, case-sensitive comparison.
    bool containsType(const std::string& type) const { return types_.contains(type); }

    // For readers made afterwards; "Notebook" at start.
    static void setDefaultType(const std::string& type);
    static std::string getDefaultType();

private:
    friend class UploadedTypeEnumeration;
    friend class UploadTypeHandler;

    static constexpr std::int32_t bucketCount = 17;

    // Type to the right-menu position of the item that last named it.
    HashTable<std::int32_t> types_;
};

}  // namespace Lumora
