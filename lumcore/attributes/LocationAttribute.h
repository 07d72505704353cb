#pragma once

#include <string>
#include <utility>

#include "lumcore/model/Attribute.h"

namespace Lumora {

class LocationAttribute;
using LocationAttributeFactory = AttributeFactoryOf<LocationAttribute>;

// Where a page set (a notebook or a pad) lives, as the programs name it.
class LocationAttribute : public AggregatableAttribute {
public:
    static constexpr const char* className = "lumora.scrivo.LocationAttribute";
    static LocationAttributeFactory factory;

    LocationAttribute() = default;
    explicit LocationAttribute(std::string location) : location_(std::move(location)) {}
    ~LocationAttribute() override;

    const std::string& getLocation() const { return location_; }
    void setLocation(const std::string& location) { location_ = location; }

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page&) override { return Bytes(); }
    Bytes marshall(const PageSet& pageSet) override;
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    // Passes the stream's IOException on for a payload that ends early.
    void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) override;
    void interpretTail(const Bytes&, std::int32_t) override {}

    static bool hasLocation(const PageSet& pageSet);
    // Empty when the page set has no location.
    static std::string getLocation(const PageSet& pageSet);
    // Changes the page set's location attribute in place, or adds one.
    static void setLocation(PageSet& pageSet, const std::string& location);

private:
    std::string location_;
};

}  // namespace Lumora
