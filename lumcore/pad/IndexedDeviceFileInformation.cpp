#include "lumcore/pad/IndexedDeviceFileInformation.h"

#include <algorithm>
#include <fstream>
#include <istream>

namespace Lumora {

IndexedDeviceFileInformation::IndexedDeviceFileInformation(const std::string& fileName,
                                                           std::int64_t readMarker, bool pageFlag)
    : fileName_(fileName),
      owned_(std::make_unique<std::ifstream>(fileName, std::ios::in | std::ios::binary)),
      readMarker_(readMarker),
      pageFlag_(pageFlag) {
    attach(*owned_, 0);
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(std::unique_ptr<std::istream> stream,
                                                           std::int64_t readMarker, bool pageFlag)
    : owned_(std::move(stream)), readMarker_(readMarker), pageFlag_(pageFlag) {
    if (owned_) {
        attach(*owned_, 0);
    } else {
        codec_.setTransform(true);
    }
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(std::istream& stream,
                                                           std::int64_t readMarker, bool pageFlag)
    : readMarker_(readMarker), pageFlag_(pageFlag) {
    attach(stream, 0);
}

IndexedDeviceFileInformation::IndexedDeviceFileInformation(std::istream& stream, const char*,
                                                           std::uint32_t count,
                                                           std::int64_t readMarker, bool pageFlag)
    : readMarker_(readMarker), pageFlag_(pageFlag) {
    // The bytes taken are still in the file; reading goes back to them.
    attach(stream, count);
}

IndexedDeviceFileInformation::~IndexedDeviceFileInformation() = default;

void IndexedDeviceFileInformation::attach(std::istream& stream, std::uint32_t alreadyTaken) {
    stream_ = &stream;
    codec_.setTransform(true);
    if (!stream) {
        return;
    }
    opened_ = true;
    const std::streamoff here = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (here < 0 || end < 0 || here < static_cast<std::streamoff>(alreadyTaken)) {
        stream.clear();
        return;
    }
    stream.seekg(here);
    base_ = here - alreadyTaken;
    length_ = end - base_;
}

Bytes IndexedDeviceFileInformation::readAt(std::int64_t offset, std::uint32_t count) const {
    if (!stream_ || offset < 0 || offset >= length_) {
        return {};
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, length_ - offset));
    std::istream& in = *stream_;
    in.clear();
    const std::streamoff kept = in.tellg();
    in.seekg(base_ + offset);
    Bytes bytes(n);
    in.read(bytes.data(), n);
    bytes.setLength(static_cast<std::uint32_t>(std::max<std::streamsize>(0, in.gcount())));
    in.clear();
    if (kept >= 0) {
        in.seekg(kept);
    }
    return bytes;
}

std::int32_t IndexedDeviceFileInformation::firstBlockAtOrAfter(std::int64_t time) const {
    std::int32_t low = 0;
    std::int32_t high = blocks_.size();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (blocks_.at(middle)->time < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::int32_t IndexedDeviceFileInformation::blockAtOffset(std::int64_t position) const {
    std::int32_t low = 0;
    std::int32_t high = blocks_.size();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const Handle<IndexedDeviceFileBlock> block = blocks_.at(middle);
        if (position < block->offset) {
            high = middle;
        } else if (position >= std::int64_t{block->offset} + block->length) {
            low = middle + 1;
        } else {
            return middle;
        }
    }
    return blocks_.size();
}

Bytes IndexedDeviceFileInformation::readBlockBytes(std::int32_t index) const {
    if (index < 0 || index >= blocks_.size()) {
        return {};
    }
    const Handle<IndexedDeviceFileBlock> block = blocks_.at(index);
    if (block->length <= 0) {
        return {};
    }
    return readAt(block->offset, static_cast<std::uint32_t>(block->length));
}

bool IndexedDeviceFileInformation::addName(std::vector<NameMapping>& names, std::int32_t identifier,
                                           const std::string& longName,
                                           const std::string& shortName) {
    const auto at =
        std::lower_bound(names.begin(), names.end(), identifier,
                         [](const NameMapping& m, std::int32_t id) { return m.identifier < id; });
    if (at != names.end() && at->identifier == identifier) {
        return false;
    }
    names.insert(at, NameMapping{identifier, longName, shortName});
    return true;
}

bool IndexedDeviceFileInformation::addRightMenuName(std::int32_t identifier,
                                                    const std::string& longName,
                                                    const std::string& shortName) {
    return addName(rightMenu_, identifier, longName, shortName);
}

bool IndexedDeviceFileInformation::addLeftMenuName(std::int32_t identifier,
                                                   const std::string& longName,
                                                   const std::string& shortName) {
    return addName(leftMenu_, identifier, longName, shortName);
}

const IndexedDeviceFileInformation::NameMapping* IndexedDeviceFileInformation::findRight(
    std::int32_t identifier) const {
    const auto at =
        std::lower_bound(rightMenu_.begin(), rightMenu_.end(), identifier,
                         [](const NameMapping& m, std::int32_t id) { return m.identifier < id; });
    return at != rightMenu_.end() && at->identifier == identifier ? &*at : nullptr;
}

std::string IndexedDeviceFileInformation::rightMenuLongName(std::int32_t identifier) const {
    const NameMapping* mapping = findRight(identifier);
    return mapping ? mapping->longName : std::string();
}

std::string IndexedDeviceFileInformation::rightMenuShortName(std::int32_t identifier) const {
    const NameMapping* mapping = findRight(identifier);
    return mapping ? mapping->shortName : std::string();
}

}  // namespace Lumora
