#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/model/Attribute.h"

namespace Lumora {

class UnknownAttribute;
using UnknownAttributeFactory = AttributeFactoryOf<UnknownAttribute>;

// Keeps the payload of an attribute whose class has no registered factory, so
// that a file can be read and written again without losing it. It remembers
// the class key and version it was read under and answers them as its own, so
// it is written back under its own class. Whether that class allowed several
// attributes on one holder is not known, so a set keeps every one read.
class UnknownAttribute : public AggregatableAttribute {
public:
    static constexpr const char* className = "UnknownAttribute";
    // Used by the aggregator directly; never registered.
    static UnknownAttributeFactory factory;

    UnknownAttribute() = default;
    UnknownAttribute(const char* data, std::uint32_t length);
    ~UnknownAttribute() override;

    // Replaces the stored bytes by a copy of these.
    void init(const char* data, std::uint32_t length);
    // The class key and payload version the payload was stored under.
    void setOriginalClass(const std::string& className, std::int32_t version);
    std::uint32_t length() const { return static_cast<std::uint32_t>(data_.size()); }
    Bytes data() const;

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override;
    const char* getAttributeName() const override { return className_.c_str(); }
    bool mustBeUnique() const override { return false; }

    std::int32_t version() const override { return version_; }
    Bytes marshall(const Scribble&) override { return data(); }
    Bytes marshall(const Page&) override { return data(); }
    Bytes marshall(const PageSet&) override { return data(); }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes& payload, std::int32_t, Scribble&) override { store(payload); }
    void demarshall(const Bytes& payload, std::int32_t, Page&) override { store(payload); }
    void demarshall(const Bytes& payload, std::int32_t, PageSet&) override { store(payload); }
    void interpretTail(const Bytes&, std::int32_t) override {}

private:
    void store(const Bytes& payload);

    std::vector<char> data_;
    std::string className_ = className;
    std::int32_t version_ = 0;
};

}  // namespace Lumora
