/*
 * Reads an upload once, inside the constructor, and keeps the ink types found there for later
 * lookup and enumeration. While the file is read, the handler marks the identifiers found in page
 * tables, and the first right-menu list turns the marked ones into entries of the reader's table.
 * The marks are consulted just that once, so page tables have to arrive before the list. An
 * exception then cuts the reading short; a file read to its end without a list gets the default
 * type.
 */
#include "lumcore/files/UploadTypeReader.h"

#include <array>
#include <fstream>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/files/DeviceFormatHandlers.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TextTrim.h"

namespace Lumora {
namespace {

// One string for the whole process, built on first use; the setter writes through the returned
// reference.
std::string& defaultType() {
    static std::string type = "Notebook";
    return type;
}

// Thrown out of the handler to stop reading once the types are known; it
// belongs to no exception family the readers catch on their way.
struct GotUploadTypesIndicator {};

}  // namespace

// Collects the right-menu identifiers the page tables use and turns the
// first right-menu list into types.
class UploadTypeHandler : public AttributeHandler, public TrivialDevice20FormatAttributeHandler {
public:
    explicit UploadTypeHandler(UploadTypeReader& reader) : reader_(reader) {}

    AttributeDemarshaller* getDemarshaller() override { return &aggregator_; }
    DeviceFormatAttributeHandler* getDeviceFormatHandler() override { return nullptr; }
    Device20FormatAttributeHandler* getDevice20FormatHandler() override { return this; }
    ScrivoFormatAttributeHandler* getScrivoFormatHandler() override { return nullptr; }

    void handlePageTable(const unsigned char* table, std::int32_t) override {
        // One identifier per device page.
        for (std::size_t i = 0; i < DeviceEvents::pageTableLength; ++i) {
            // An unsigned byte cannot leave the 256 entries, so no range check is needed.
            used_[table[i]] = true;
        }
    }

    void handleRightMenuList(std::int32_t count, const std::int32_t* identifiers,
                             const std::string*, const std::string* types) override {
        for (std::int32_t i = 0; i < count; ++i) {
            // Identifiers come as signed bytes, page tables as unsigned ones.
            if (used_[static_cast<std::uint8_t>(identifiers[i])]) {
                // An identifier of -56 was looked up as 200, the form a page table holds it in.
                // Two used items of one type share an entry, which keeps the later position.
                reader_.types_.put(trimWhiteSpace(types[i]), i);
            }
        }
        // Leaves from inside the reader's call, so later lists are not seen.
        throw GotUploadTypesIndicator();
    }

private:
    UploadTypeReader& reader_;
    AttributesAggregator aggregator_;
    std::array<bool, 256> used_{};
};

UploadTypeReader::UploadTypeReader(const std::string& fileName) : types_(bucketCount) {
    std::ifstream file(fileName, std::ios::binary);
    UploadTypeHandler handler(*this);
    try {
        Reader reader(file, nullptr);
        reader.readPageSet(static_cast<AttributeHandler&>(handler));
    } catch (const GotUploadTypesIndicator&) {
        return;
    }
    if (!types_.contains(defaultType())) {
        types_.put(defaultType(), 0);
    }
}

UploadTypeReader::~UploadTypeReader() = default;

void UploadTypeReader::setDefaultType(const std::string& type) {
    defaultType() = type;
}

std::string UploadTypeReader::getDefaultType() {
    return defaultType();
}

UploadedTypeEnumeration::UploadedTypeEnumeration(const UploadTypeReader& reader)
    : reader_(&reader), current_(reader.types_.getEnumeration()) {}

UploadedTypeEnumeration::~UploadedTypeEnumeration() = default;

void UploadedTypeEnumeration::advance() {
    current_.advance();
}

std::string UploadedTypeEnumeration::getItem() const {
    return current_.key();
}

bool UploadedTypeEnumeration::hasMore() const {
    return current_.hasMore();
}

void UploadedTypeEnumeration::restart() {
    // The table is asked again through the kept pointer, which is why the reader has to outlive
    // this object.
    current_ = reader_->types_.getEnumeration();
}

}  // namespace Lumora
