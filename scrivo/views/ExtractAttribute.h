#pragma once

#include "lumcore/model/Attribute.h"
#include "lumcore/model/BoundingBoxRegion.h"

namespace Lumora {
class Scribble;
}

// Marks ink of the separator's private page copies: the part of a manual
// marking a scribble belongs to. It is never written to a file (it has no
// marshalling) and is taken off before ink goes back to the document.
class ExtractAttribute : public Lumora::Attribute {
public:
    static constexpr const char* className = "Tamsen.Scrivo.ExtractAttribute";

    explicit ExtractAttribute(bool later = true) : later_(later) {}
    ~ExtractAttribute() override;

    // Both answer this very object: the mark has no state worth copying.
    Lumora::Handle<Lumora::Attribute> clone() override;
    Lumora::Handle<Lumora::Attribute> deepclone() override;
    const char* getAttributeName() const override { return className; }

    bool isLater() const { return later_; }

    // The mark on `scribble`, or null.
    static Lumora::Handle<ExtractAttribute> of(const Lumora::Scribble& scribble);
    // Puts `mark` on `scribble`, replacing a mark it has.
    static void set(Lumora::Scribble& scribble, const Lumora::Handle<ExtractAttribute>& mark);
    // Takes any mark off `scribble`.
    static void remove(Lumora::Scribble& scribble);

private:
    bool later_;
};

// The ink of a rubber band: a scribble belongs to it only when its whole
// bounding box lies inside the band's box.
class ExtractionRegion : public Lumora::BoundingBoxRegion {
public:
    ExtractionRegion(const Lumora::Page& page, const Lumora::BoundingBox& box);
    bool isWithinRegion(const Lumora::Scribble& scribble) const override;
};
