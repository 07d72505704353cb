/*
 * Builds rectangles and computes containment, shifts, intersections and unions on them. Each set
 * box owns a separate BoxValue, and computed boxes go through the four-float constructor, which
 * checks the order of their edges. An unset box has no value and its coordinates read as zero, so
 * the operations on two boxes must test for it before comparing.
 */
#include "lumcore/model/BoundingBox.h"

#include <algorithm>

#include "lumcore/base/Exception.h"

namespace Lumora {

BoxValue::~BoxValue() = default;

BoundingBox::BoundingBox(float lx, float ly, float ux, float uy)
    : value_(makeHandle<BoxValue>(ly, uy, lx, ux)) {
    assertValidBox();
}

BoundingBox::BoundingBox(const Point& ul, const Point& lr)
    : BoundingBox(ul.x(), ul.y(), lr.x(), lr.y()) {}

BoundingBox::BoundingBox(const BoundingBox& other) {
    if (other.value_) {
        value_ = makeHandle<BoxValue>(*other.value_);
    }
}

BoundingBox& BoundingBox::operator=(const BoundingBox& other) {
    if (this != &other) {
        value_ = other.value_ ? makeHandle<BoxValue>(*other.value_) : Handle<BoxValue>();
    }
    return *this;
}

BoundingBox::~BoundingBox() = default;

void BoundingBox::assertValidBox() const {
    // Equal edges pass, so a single point or a straight line has a valid box.
    if (value_->uy < value_->ly) {
        throw InkException("BoundingBox in invalid state (y-values)");
    }
    if (value_->ux < value_->lx) {
        throw InkException("BoundingBox in invalid state (x-values)");
    }
}

bool BoundingBox::includesPoint(const Point& p) const {
    return lx() <= p.x() && p.x() <= ux() && ly() <= p.y() && p.y() <= uy();
}

bool BoundingBox::isWithin(const BoundingBox& o) const {
    if (!*this) {
        return true;
    }
    if (!o) {
        return false;
    }
    return o.lx() <= lx() && ux() <= o.ux() && o.ly() <= ly() && uy() <= o.uy();
}

BoundingBox BoundingBox::shift(const Point& p) const {
    // Moving nothing gives nothing, not a point box at minus p.
    if (!*this) {
        return BoundingBox();
    }
    // The box from (2, 3) to (5, 7) shifted by (1, 1) runs from (1, 2) to (4, 6).
    return BoundingBox(ul() - p, lr() - p);
}

BoundingBox BoundingBox::ofPoints(const float* xs, const float* ys, std::int32_t n) {
    // Starts from the first point, which is why n must be positive. Starting from zero would pull
    // the origin into every box.
    float lx = xs[0];
    float ux = xs[0];
    float ly = ys[0];
    float uy = ys[0];
    for (std::int32_t i = 1; i < n; ++i) {
        lx = xs[i] < lx ? xs[i] : lx;
        ux = xs[i] > ux ? xs[i] : ux;
        ly = ys[i] < ly ? ys[i] : ly;
        uy = ys[i] > uy ? ys[i] : uy;
    }
    return BoundingBox(lx, ly, ux, uy);
}

bool intersect(const BoundingBox& a, const BoundingBox& b) {
    if (!a || !b) {
        return false;
    }
    return a.ly() <= b.uy() && a.uy() >= b.ly() && a.lx() <= b.ux() && a.ux() >= b.lx();
}

BoundingBox intersectionOf(const BoundingBox& a, const BoundingBox& b) {
    if (!intersect(a, b)) {
        return BoundingBox();
    }
    // The larger of the lower edges and the smaller of the upper ones: x ranges 0 to 4 and 3 to 9
    // give 3 to 4. Without the test above, boxes lying apart would give inverted edges and the
    // constructor would throw.
    return BoundingBox(std::max(a.lx(), b.lx()), std::max(a.ly(), b.ly()), std::min(a.ux(), b.ux()),
                       std::min(a.uy(), b.uy()));
}

BoundingBox unionOf(const BoundingBox& a, const BoundingBox& b) {
    // The zeros read from an unset box would otherwise stretch the union to the origin. When both
    // are unset, the result is unset too.
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return BoundingBox(std::min(a.lx(), b.lx()), std::min(a.ly(), b.ly()), std::max(a.ux(), b.ux()),
                       std::max(a.uy(), b.uy()));
}

}  // namespace Lumora
