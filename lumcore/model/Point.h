#pragma once

#include <iosfwd>

#include "lumcore/base/Handle.h"

namespace Lumora {

class PointValue : public TakesHandle {
public:
    PointValue(float x, float y) : x(x), y(y) {}
    ~PointValue() override;

    const float x;
    const float y;
};

// A point on the page in centimetres (y grows downwards). Copies share one
// value, which never changes.
class Point {
public:
    Point(float x, float y);

    float x() const { return value_->x; }
    float y() const { return value_->y; }

    Point add(const Point& p) const { return Point(x() + p.x(), y() + p.y()); }
    Point subtract(const Point& p) const { return Point(x() - p.x(), y() - p.y()); }
    Point scalarMultiply(float f) const { return Point(x() * f, y() * f); }
    // Exact float comparison of both coordinates.
    bool equals(const Point& p) const { return x() == p.x() && y() == p.y(); }

    void status(const char* prefix, std::ostream& os) const { value_.status(prefix, os); }

private:
    Handle<PointValue> value_;
};

inline Point operator+(const Point& a, const Point& b) {
    return a.add(b);
}
inline Point operator-(const Point& a, const Point& b) {
    return a.subtract(b);
}
inline Point operator-(const Point& p) {
    return Point(-p.x(), -p.y());
}
inline Point operator*(const Point& p, float f) {
    return p.scalarMultiply(f);
}
inline Point operator*(float f, const Point& p) {
    return p.scalarMultiply(f);
}
inline bool operator==(const Point& a, const Point& b) {
    return a.equals(b);
}
inline bool operator!=(const Point& a, const Point& b) {
    return !a.equals(b);
}

// Writes "(x, y)" with the stream's present float formatting.
std::ostream& operator<<(std::ostream& os, const Point& p);

}  // namespace Lumora
