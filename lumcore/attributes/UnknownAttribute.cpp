/*
 * Holds payload bytes uninterpreted and hands them back unchanged, together with the class key and
 * version they were read under.
 */
#include "lumcore/attributes/UnknownAttribute.h"

namespace Lumora {

constinit UnknownAttributeFactory UnknownAttribute::factory;

UnknownAttribute::UnknownAttribute(const char* data, std::uint32_t length) {
    init(data, length);
}

UnknownAttribute::~UnknownAttribute() = default;

void UnknownAttribute::init(const char* data, std::uint32_t length) {
    // Null data counts as empty whatever length is given, so no range is formed from a null
    // pointer.
    if (!data) {
        length = 0;
    }
    data_.assign(data, data + length);
}

void UnknownAttribute::setOriginalClass(const std::string& className, std::int32_t version) {
    className_ = className;
    version_ = version;
}

Bytes UnknownAttribute::data() const {
    return Bytes(data_.data(), length());
}

void UnknownAttribute::store(const Bytes& payload) {
    init(payload.data(), payload.length());
}

Handle<Attribute> UnknownAttribute::clone() {
    // The constructor copies just the bytes; without the next call the copy would answer the
    // default key and version 0.
    auto copy = makeHandle<UnknownAttribute>(data_.data(), length());
    copy->setOriginalClass(className_, version_);
    return copy;
}

Handle<Attribute> UnknownAttribute::deepclone() {
    return clone();
}

}  // namespace Lumora
