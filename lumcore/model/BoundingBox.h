#pragma once

#include <cstdint>

#include "lumcore/base/Handle.h"
#include "lumcore/model/Point.h"

namespace Lumora {

class BoxValue : public TakesHandle {
public:
    BoxValue(float ly, float uy, float lx, float ux) : ly(ly), uy(uy), lx(lx), ux(ux) {}
    ~BoxValue() override;

    float ly;
    float uy;
    float lx;
    float ux;
};

// An axis-parallel rectangle in page centimetres, or unset. Unlike the other
// value classes a copy is deep: two boxes never share a value, so equality
// (identity of the value) holds only for a box with itself or two unset boxes.
class BoundingBox {
public:
    BoundingBox() = default;
    // Throws InkException when ux < lx or uy < ly (y is tested first).
    BoundingBox(float lx, float ly, float ux, float uy);
    BoundingBox(const Point& ul, const Point& lr);
    BoundingBox(const BoundingBox& other);
    BoundingBox& operator=(const BoundingBox& other);
    // A moved-from box is unset.
    BoundingBox(BoundingBox&&) noexcept = default;
    BoundingBox& operator=(BoundingBox&&) noexcept = default;
    ~BoundingBox();

    bool operator!() const { return value_.isNull(); }

    float lx() const { return value_ ? value_->lx : 0.0f; }
    float ly() const { return value_ ? value_->ly : 0.0f; }
    float ux() const { return value_ ? value_->ux : 0.0f; }
    float uy() const { return value_ ? value_->uy : 0.0f; }
    float width() const { return ux() - lx(); }
    float height() const { return uy() - ly(); }
    Point ul() const { return Point(lx(), ly()); }
    Point lr() const { return Point(ux(), uy()); }

    // Edges included.
    bool includesPoint(const Point& p) const;
    // An unset box is within every box; no box is within an unset one.
    bool isWithin(const BoundingBox& o) const;
    // Every coordinate minus p; an unset box stays unset.
    BoundingBox shift(const Point& p) const;

    // The box of n points given as coordinate arrays (n > 0).
    static BoundingBox ofPoints(const float* xs, const float* ys, std::int32_t n);

    friend bool operator==(const BoundingBox& a, const BoundingBox& b) {
        return a.value_.get() == b.value_.get();
    }

private:
    void assertValidBox() const;

    Handle<BoxValue> value_;
};

inline bool operator!=(const BoundingBox& a, const BoundingBox& b) {
    return !(a == b);
}

// False when either box is unset; boxes that only touch intersect.
bool intersect(const BoundingBox& a, const BoundingBox& b);
// The common part, or an unset box when they do not intersect.
BoundingBox intersectionOf(const BoundingBox& a, const BoundingBox& b);
// The smallest box holding both; an unset box takes no part.
BoundingBox unionOf(const BoundingBox& a, const BoundingBox& b);

}  // namespace Lumora
