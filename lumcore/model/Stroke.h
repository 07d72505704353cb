#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>

#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"

namespace Lumora {

class ScribbleWalker;
class Stroke;

// The header and both coordinate arrays of a stroke live in one block; the
// coordinates are written only before the value is first shared and never
// change after.
class StrokeValue : public TakesHandle {
public:
    // Room for `capacity` points (0 or more), pointCount set to it.
    static Handle<StrokeValue> make(std::int64_t timestamp, std::int32_t capacity);
    ~StrokeValue() override;

    // The block is one allocation: the header followed by the coordinates.
    static void operator delete(void* block) noexcept { ::operator delete(block); }

    // At most the capacity it was made with; lowered only before sharing.
    std::int32_t pointCount;
    BoundingBox bound;
    const std::int64_t timestamp;
    // Both null when the capacity is 0.
    float* const xs;
    float* const ys;
    // How many scribbles on pages hold this stroke; kept by the scribbles.
    std::int32_t sharingCount = 0;

private:
    struct Coordinates {
        std::size_t bytes;
    };

    StrokeValue(std::int64_t timestamp, std::int32_t capacity);
    static void* operator new(std::size_t size, Coordinates coordinates) {
        return ::operator new(size + coordinates.bytes);
    }
    // Frees the block should the constructor throw.
    static void operator delete(void* block, Coordinates) noexcept { ::operator delete(block); }
};

// Walks the points of a stroke, which must outlive the enumeration.
class PointEnumeration : public Enumeration<Point> {
public:
    explicit PointEnumeration(const Stroke& stroke) : stroke_(&stroke) {}

    void advance() override;
    // Only while hasMore() is true.
    Point getItem() const override;
    bool hasMore() const override;
    void restart() override { position_ = 0; }

private:
    const Stroke* stroke_;
    std::int32_t position_ = 0;
};

// One trace of the pen: points in centimetres and the time (seconds since
// 1970) it was written. Copies share one value whose points never change;
// equality is identity of that value. Every stroke made from no points shares
// the process-wide null stroke.
class Stroke {
public:
    // Zero points, timestamp 0, and a value of its own (not the null stroke).
    Stroke();
    // Stamped with the current time; n == 0 gives the null stroke. Throws
    // InkException for a negative n.
    Stroke(const float* xs, const float* ys, std::int32_t n);
    // As above with the given time, which the null stroke drops.
    Stroke(const std::int64_t& timestamp, const float* xs, const float* ys, std::int32_t n);
    explicit Stroke(const InkArray<Point>& points);
    Stroke(const std::int64_t& timestamp, const InkArray<Point>& points);

    std::int32_t pointCount() const { return value_->pointCount; }
    // Throws InkException for an index out of range. Inline: renderers and
    // writers take every point through it.
    Point pointAt(std::int32_t index) const {
        if (index < 0 || index >= pointCount()) [[unlikely]] {
            throwBadIndex(index);
        }
        return Point(xAt(index), yAt(index));
    }
    InkArray<Point> points() const;
    PointEnumeration getEnumeration() const { return PointEnumeration(*this); }
    std::int64_t getTimestamp() const { return value_->timestamp; }

    // A new value with copies of the points and the same timestamp.
    Stroke clone() const;
    // Every point moved by minus p.
    Stroke shift(const Point& p) const;
    // Every point turned by the angle (radians) about the centre.
    Stroke rotate(float angle, const Point& centre) const;

    // Computed on first use and cached in the shared value; unset for a
    // stroke without points.
    BoundingBox bound() const;
    // The cached box as it stands.
    BoundingBox getBound() const { return value_->bound; }

    std::int32_t getSharingCount() const { return value_->sharingCount; }
    void increaseSharingCount() const { ++value_->sharingCount; }
    void decreaseSharingCount() const { --value_->sharingCount; }

    void visitStroke(ScribbleWalker& walker) const;

    static const Stroke& nullStroke();

    void status(const char* prefix, std::ostream& os) const { value_.status(prefix, os); }

    friend bool operator==(const Stroke& a, const Stroke& b) {
        return a.value_.get() == b.value_.get();
    }

private:
    friend class PointEnumeration;
    friend class SimpleScribbleValue;
    friend class StrokeBuilder;

    explicit Stroke(Handle<StrokeValue> value) : value_(std::move(value)) {}
    // A stroke of n points whose coordinates come from `at(i)`.
    template <class At>
    static Stroke build(std::int64_t timestamp, std::int32_t n, At&& at);
    static Stroke fromPoints(std::int64_t timestamp, const InkArray<Point>& points);

    [[noreturn]] static void throwBadIndex(std::int32_t index);
    float xAt(std::int32_t index) const { return value_->xs[index]; }
    float yAt(std::int32_t index) const { return value_->ys[index]; }
    void setBound(const BoundingBox& box) const { value_->bound = box; }

    Handle<StrokeValue> value_;
};

inline bool operator!=(const Stroke& a, const Stroke& b) {
    return !(a == b);
}

// Writes the points of a new stroke straight into its arrays, for readers
// that decode coordinates: no array of points in between.
class StrokeBuilder {
public:
    // Room for `capacity` points; throws InkException for a negative one.
    StrokeBuilder(std::int64_t timestamp, std::int32_t capacity);

    // Only while size() < capacity.
    void add(float x, float y) {
        value_->xs[size_] = x;
        value_->ys[size_] = y;
        ++size_;
    }
    std::int32_t size() const { return size_; }
    std::int32_t capacity() const { return value_->pointCount; }

    // The stroke of the points added (the null stroke for none). The
    // builder is spent.
    Stroke finish();

private:
    Handle<StrokeValue> value_;
    std::int32_t size_ = 0;
};

}  // namespace Lumora
