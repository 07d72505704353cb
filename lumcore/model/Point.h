#pragma once

#include <iosfwd>

namespace Lumora {

// A point on the page in centimetres (y grows downwards). A plain value: it
// never changes after construction, so a copy is as good as a shared value
// and costs no allocation.
class Point {
public:
    Point(float x, float y) noexcept : x_(x), y_(y) {}

    float x() const { return x_; }
    float y() const { return y_; }

    Point add(const Point& p) const { return Point(x_ + p.x_, y_ + p.y_); }
    Point subtract(const Point& p) const { return Point(x_ - p.x_, y_ - p.y_); }
    Point scalarMultiply(float f) const { return Point(x_ * f, y_ * f); }
    // Exact float comparison of both coordinates.
    bool equals(const Point& p) const { return x_ == p.x_ && y_ == p.y_; }

    // The diagnostic line of the value classes; a point is its own value,
    // held once.
    void status(const char* prefix, std::ostream& os) const;

private:
    float x_;
    float y_;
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
