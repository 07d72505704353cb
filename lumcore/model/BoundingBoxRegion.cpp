/*
 * Keeps the scribbles of a page that belong to a rectangle. The constructor collects those whose
 * bound meets the box, computeScribbles collects them anew while weighing rival boxes, and the
 * update methods follow single additions and deletions. Selection starts with the loose overlap
 * test of isWithinRegion; contains and isMoreWithin then decide who keeps a scribble that several
 * boxes touch.
 */
#include "lumcore/model/BoundingBoxRegion.h"

#include <ostream>

namespace Lumora {

BoundingBoxRegion::BoundingBoxRegion(const Page& page, const BoundingBox& box)
    : Region(page), box_(box) {
    for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
        const Scribble scribble = page.scribbleAt(i);
        // Still under construction: this class's own test is the one meant.
        if (BoundingBoxRegion::isWithinRegion(scribble)) {
            scribbles_.add(scribble);
        }
    }
}

BoundingBoxRegion::BoundingBoxRegion(const BoundingBoxRegion& other) = default;

BoundingBoxRegion& BoundingBoxRegion::operator=(const BoundingBoxRegion& other) {
    if (&other != this) {
        // A handwritten assignment has to copy the base part itself, or the region would keep its
        // old base state.
        Region::operator=(other);
        box_ = other.box_;
        scribbles_ = other.scribbles_;
    }
    return *this;
}

BoundingBoxRegion::~BoundingBoxRegion() = default;

Scribble BoundingBoxRegion::scribbleAt(std::int32_t index) const {
    return scribbles_.at(index);
}

void BoundingBoxRegion::status(const char* prefix, std::ostream& os) const {
    statusOfScribbles(prefix, os);
}

void BoundingBoxRegion::statusOfScribbles(const char* prefix, std::ostream& os) const {
    os << (prefix ? prefix : "") << "InkArray<>'s size == " << scribbles_.size() << '\n';
    for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
        const Scribble scribble = scribbles_.at(i);
        os << "\t\t& (Pointer # " << i << ") == " << scribble.identity() << '\n';
        scribble.status("\t\tContents of Pointer: ", os);
    }
}

bool BoundingBoxRegion::isWithinRegion(const Scribble& scribble) const {
    // An unset box on either side gives false, so a scribble without a bound is not collected.
    return intersect(box_, scribble.bound());
}

bool BoundingBoxRegion::contains(const Scribble& scribble) const {
    // An unset bound counts as contained here, but computeScribbles has already dropped such
    // scribbles through isWithinRegion.
    return scribble.bound().isWithin(box_);
}

bool BoundingBoxRegion::isMoreWithin(const Scribble& scribble, const BoundingBox& other) const {
    std::int32_t inside = 0;
    std::int32_t there = 0;
    for (auto strokes = scribble.getEnumeration(); strokes.hasMore(); strokes.advance()) {
        const Stroke stroke = strokes.getItem();
        for (auto points = stroke.getEnumeration(); points.hasMore(); points.advance()) {
            const Point p = points.getItem();
            // A point in both boxes counts for this one, and a point in neither counts for none.
            // With 3 shared points, 1 only here and 4 only in the other box, the result is 4 to 4.
            if (box_.includesPoint(p)) {
                ++inside;
            } else if (other.includesPoint(p)) {
                ++there;
            }
        }
    }
    // A tie keeps the scribble, also when no point lies in either box.
    return inside >= there;
}

void BoundingBoxRegion::computeScribbles(const InkArray<BoundingBox>& others) {
    scribbles_.removeAll();
    const Page page = pageOnWhich();
    for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
        const Scribble scribble = page.scribbleAt(i);
        if (!isWithinRegion(scribble)) {
            continue;
        }
        bool keep = true;
        // A scribble wholly inside the box stays, even if other boxes overlap it.
        if (!contains(scribble)) {
            const BoundingBox bound = scribble.bound();
            for (std::int32_t o = 0; o < others.size() && keep; ++o) {
                const BoundingBox other = others.at(o);
                // Points are counted only for a box that meets the bound. The first rival holding
                // more points ends the loop.
                keep = !intersect(bound, other) || isMoreWithin(scribble, other);
            }
        }
        if (keep) {
            scribbles_.add(scribble);
        }
    }
}

void BoundingBoxRegion::updateScribbleAdded(const Scribble& scribble) {
    // Judged by overlap alone; rival boxes are weighed only when computeScribbles runs.
    if (isWithinRegion(scribble)) {
        scribbles_.add(scribble);
    }
}

void BoundingBoxRegion::updateScribbleDeleted(const Scribble& scribble, std::int32_t /*index*/) {
    for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
        if (scribbles_.at(i) == scribble) {
            scribbles_.removeAt(i);
            // Leaves at once, so i is not used on the changed array. A scribble that was not
            // collected changes nothing.
            return;
        }
    }
}

}  // namespace Lumora
