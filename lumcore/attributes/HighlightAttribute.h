#pragma once

#include <cstdint>

#include "lumcore/base/HandleVector.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Color.h"

namespace Lumora {

class HighlightAttribute;
using HighlightAttributeFactory = AttributeFactoryOf<HighlightAttribute>;

// A coloured rectangle, in page centimetres, painted under a page's ink.
class HighlightRegion : public TakesHandle {
public:
    // Yellow, as the attribute's.
    static constexpr Color defaultColor{255, 255, 0};

    // An unset box in the default colour.
    HighlightRegion();
    HighlightRegion(const BoundingBox& box, const Color& color) : box_(box), color_(color) {}
    // A copy is a new object: it starts with a reference count of its own.
    // NOLINTNEXTLINE(bugprone-copy-constructor-init)
    HighlightRegion(const HighlightRegion& other)
        : TakesHandle(), box_(other.box_), color_(other.color_) {}
    HighlightRegion& operator=(const HighlightRegion&) = delete;
    ~HighlightRegion() override;

    BoundingBox bound() const { return box_; }
    void setBound(const BoundingBox& box) { box_ = box; }
    const Color& getColor() const { return color_; }
    void setColor(const Color& color) { color_ = color; }
    void setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        color_.setColor(red, green, blue);
    }

private:
    BoundingBox box_;
    Color color_;
};

// The highlights of a page, in painting order. A clone shares the region
// objects; a deep clone copies them.
class HighlightAttribute : public AggregatableAttribute {
public:
    static constexpr const char* className = "lumora.util.HighlightAttribute";
    static constexpr Color defaultColor = HighlightRegion::defaultColor;
    static HighlightAttributeFactory factory;

    HighlightAttribute() : highlights_(1) {}
    ~HighlightAttribute() override;

    const HandleVector<HighlightRegion>& getHighlights() const { return highlights_; }
    std::int32_t highlightCount() const { return highlights_.size(); }
    // Throws Exception for an index outside 0 to count - 1.
    Handle<HighlightRegion> highlightAt(std::int32_t index) const { return highlights_.at(index); }
    void addHighlight(const Handle<HighlightRegion>& region) { highlights_.add(region); }
    // The index may equal the count to append; others outside the regions throw.
    void insertHighlightAt(const Handle<HighlightRegion>& region, std::int32_t index) {
        highlights_.insertAt(region, index);
    }
    // A bad index does nothing.
    void deleteHighlightAt(std::int32_t index) { highlights_.removeAt(index); }
    // Removes this very region, if present.
    void removeHighlight(const Handle<HighlightRegion>& region) {
        highlights_.remove(region.get());
    }
    void removeHighlightsWithin(const BoundingBox& box);

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override;
    const char* getAttributeName() const override { return className; }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page& page) override;
    Bytes marshall(const PageSet&) override { return Bytes(); }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    // Throws AttributeCreationException for a payload that ends early.
    void demarshall(const Bytes& payload, std::int32_t version, Page& page) override;
    void demarshall(const Bytes&, std::int32_t, PageSet&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}

    // The page's highlight attribute, or a null handle.
    static Handle<HighlightAttribute> getHighlightAttribute(const Page& page);

private:
    HandleVector<HighlightRegion> highlights_;
};

}  // namespace Lumora
