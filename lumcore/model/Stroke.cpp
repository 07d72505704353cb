#include "lumcore/model/Stroke.h"

#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/ScribbleWalker.h"

namespace Lumora {
namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

Handle<StrokeValue> StrokeValue::make(std::int64_t timestamp, std::int32_t capacity) {
    const std::size_t bytes = 2 * static_cast<std::size_t>(capacity) * sizeof(float);
    return Handle<StrokeValue>(new (Coordinates{bytes}) StrokeValue(timestamp, capacity));
}

// The coordinates start right after the header, which keeps float alignment;
// they are left unset until the maker writes them.
StrokeValue::StrokeValue(std::int64_t timestamp, std::int32_t capacity)
    : pointCount(capacity),
      timestamp(timestamp),
      xs(capacity > 0 ? reinterpret_cast<float*>(this + 1) : nullptr),
      ys(capacity > 0 ? xs + capacity : nullptr) {}

StrokeValue::~StrokeValue() = default;

void PointEnumeration::advance() {
    if (position_ != stroke_->pointCount()) {
        ++position_;
    }
}

Point PointEnumeration::getItem() const {
    return Point(stroke_->xAt(position_), stroke_->yAt(position_));
}

bool PointEnumeration::hasMore() const {
    return position_ < stroke_->pointCount();
}

template <class At>
Stroke Stroke::build(std::int64_t timestamp, std::int32_t n, At&& at) {
    if (n < 0) {
        throw InkException("Attempt to construct negative-length Stroke!");
    }
    if (n == 0) {
        return nullStroke();
    }
    auto value = StrokeValue::make(timestamp, n);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto [x, y] = at(i);
        value->xs[i] = x;
        value->ys[i] = y;
    }
    return Stroke(std::move(value));
}

Stroke::Stroke() : value_(StrokeValue::make(0, 0)) {}

Stroke::Stroke(const float* xs, const float* ys, std::int32_t n) : Stroke(now(), xs, ys, n) {}

Stroke::Stroke(const std::int64_t& timestamp, const float* xs, const float* ys, std::int32_t n)
    : Stroke(build(timestamp, n, [&](std::int32_t i) { return std::pair(xs[i], ys[i]); })) {}

Stroke::Stroke(const InkArray<Point>& points) : Stroke(fromPoints(now(), points)) {}

Stroke::Stroke(const std::int64_t& timestamp, const InkArray<Point>& points)
    : Stroke(fromPoints(timestamp, points)) {}

Stroke Stroke::fromPoints(std::int64_t timestamp, const InkArray<Point>& points) {
    try {
        return build(timestamp, points.size(), [&](std::int32_t i) {
            const Point p = points.at(i);
            return std::pair(p.x(), p.y());
        });
    } catch (const Exception& e) {
        throw InkException("Stroke:: " + e.getMessage());
    }
}

const Stroke& Stroke::nullStroke() {
    static const Stroke null(StrokeValue::make(0, 0));
    return null;
}

void Stroke::throwBadIndex(std::int32_t index) {
    if (index < 0) {
        throw InkException("Attempt to access Stroke::pointAt(negative index)!");
    }
    throw InkException("Attempt to access Stroke::pointAt(too-large index)!");
}

InkArray<Point> Stroke::points() const {
    InkArray<Point> result(pointCount() > 0 ? pointCount() : 10);
    for (std::int32_t i = 0; i < pointCount(); ++i) {
        result.add(Point(xAt(i), yAt(i)));
    }
    return result;
}

Stroke Stroke::clone() const {
    return build(getTimestamp(), pointCount(),
                 [&](std::int32_t i) { return std::pair(xAt(i), yAt(i)); });
}

Stroke Stroke::shift(const Point& p) const {
    const float px = p.x();
    const float py = p.y();
    return build(getTimestamp(), pointCount(),
                 [&](std::int32_t i) { return std::pair(xAt(i) - px, yAt(i) - py); });
}

Stroke Stroke::rotate(float angle, const Point& centre) const {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float cx = centre.x();
    const float cy = centre.y();
    return build(getTimestamp(), pointCount(), [&](std::int32_t i) {
        const float dx = xAt(i) - cx;
        const float dy = yAt(i) - cy;
        return std::pair(cx + dx * c - dy * s, cy + dy * c + dx * s);
    });
}

StrokeBuilder::StrokeBuilder(std::int64_t timestamp, std::int32_t capacity) {
    if (capacity < 0) {
        throw InkException("Attempt to construct negative-length Stroke!");
    }
    value_ = StrokeValue::make(timestamp, capacity);
}

Stroke StrokeBuilder::finish() {
    if (size_ == 0) {
        value_.reset();
        return Stroke::nullStroke();
    }
    value_->pointCount = size_;
    return Stroke(std::exchange(value_, Handle<StrokeValue>()));
}

BoundingBox Stroke::bound() const {
    if (!!value_->bound || pointCount() == 0) {
        return value_->bound;
    }
    setBound(BoundingBox::ofPoints(value_->xs, value_->ys, pointCount()));
    return value_->bound;
}

void Stroke::visitStroke(ScribbleWalker& walker) const {
    walker.startStroke(pointCount());
    for (std::int32_t i = 0; i < pointCount(); ++i) {
        walker.thruPoint(xAt(i), yAt(i));
    }
    walker.endStroke();
}

}  // namespace Lumora
