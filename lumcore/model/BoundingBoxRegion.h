#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Region.h"

namespace Lumora {

// The ink of a page inside one box, kept up to date as scribbles come and
// go. A scribble that touches the box belongs to the region.
class BoundingBoxRegion : public Region {
public:
    BoundingBoxRegion(const Page& page, const BoundingBox& box);
    BoundingBoxRegion(const BoundingBoxRegion& other);
    BoundingBoxRegion& operator=(const BoundingBoxRegion& other);
    ~BoundingBoxRegion() override;

    Scribble scribbleAt(std::int32_t index) const override;
    std::int32_t scribbleCount() const override { return scribbles_.size(); }
    const InkArray<Scribble>& scribbles() const override { return scribbles_; }
    void status(const char* prefix, std::ostream& os) const override;
    void statusOfScribbles(const char* prefix, std::ostream& os) const override;
    bool isWithinRegion(const Scribble& scribble) const override;
    // Whether the box holds at least as many of the scribble's points as
    // the other box holds of those left over.
    virtual bool isMoreWithin(const Scribble& scribble, const BoundingBox& other) const;

    // A region on the same page and box with the same list, not recomputed.
    BoundingBoxRegion clone() const { return *this; }
    // Whether the scribble lies entirely inside the box.
    bool contains(const Scribble& scribble) const;
    // Rebuilds the list; a scribble straddling this box and some of the
    // others stays only if this box holds at least as much of it as each.
    void computeScribbles(const InkArray<BoundingBox>& others);

    const BoundingBox& box() const { return box_; }

protected:
    void updateAttributeChanged() override {}
    void updateScribbleAdded(const Scribble& scribble) override;
    void updateScribbleDeleted(const Scribble& scribble, std::int32_t index) override;

private:
    BoundingBox box_;
    InkArray<Scribble> scribbles_;
};

}  // namespace Lumora
