#include "lumcore/model/ScribbleValue.h"

#include <cmath>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/ScribbleWalker.h"

namespace Lumora {

ScribbleValue::~ScribbleValue() = default;

ScribbleValue::ScribbleValue(const ScribbleValue& source)
    : TakesHandle(source),
      Talker(source),
      boundCache(source.boundCache),
      timestamp(source.timestamp),
      attributes(source.attributes) {}

AttributeSet ScribbleValue::getAttributes() const {
    AttributeSet copy;
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
        copy.addAttribute(e.getItem());
    }
    return copy;
}

void ScribbleValue::setAttributes(const AttributeSet& given) {
    AttributeSet replacement;
    for (auto e = given.getEnumeration(); e.hasMore(); e.advance()) {
        replacement.addAttribute(e.getItem());
    }
    attributes = replacement;
}

// --- simple values ---

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp)
    : ScribbleValue(timestamp), strokeTimestamp_(strokeTimestamp) {}

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, const Stroke& stroke)
    : ScribbleValue(timestamp), strokeTimestamp_(stroke.getTimestamp()), strokeCache_(stroke) {
    allocate(stroke.pointCount());
    for (std::int32_t i = 0; i < pointCount_; ++i) {
        xs_[i] = stroke.xAt(i);
        ys_[i] = stroke.yAt(i);
    }
    if (BoundingBox cached = stroke.getBound(); !!cached) {
        boundCache = std::move(cached);
    }
}

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp,
                                         const float* xs, const float* ys, std::int32_t n)
    : ScribbleValue(timestamp), strokeTimestamp_(strokeTimestamp) {
    allocate(n);
    for (std::int32_t i = 0; i < n; ++i) {
        xs_[i] = xs[i];
        ys_[i] = ys[i];
    }
}

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp,
                                         const InkArray<Point>& points)
    : ScribbleValue(timestamp), strokeTimestamp_(strokeTimestamp) {
    allocate(points.size());
    for (std::int32_t i = 0; i < pointCount_; ++i) {
        const Point p = points.at(i);
        xs_[i] = p.x();
        ys_[i] = p.y();
    }
}

SimpleScribbleValue::SimpleScribbleValue(const SimpleScribbleValue& source)
    : ScribbleValue(source), strokeTimestamp_(source.strokeTimestamp_) {
    allocate(source.pointCount_);
    for (std::int32_t i = 0; i < pointCount_; ++i) {
        xs_[i] = source.xs_[i];
        ys_[i] = source.ys_[i];
    }
}

SimpleScribbleValue::~SimpleScribbleValue() = default;

void SimpleScribbleValue::allocate(std::int32_t n) {
    if (n < 0) {
        throw InkException("Attempt to construct negative-length SimpleScribble!");
    }
    if (n == 0) {
        return;
    }
    // Left unset: every constructor writes all n points.
    xs_ = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(n));
    ys_ = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(n));
    pointCount_ = n;
}

template <class At>
Handle<ScribbleValue> SimpleScribbleValue::transformed(std::int64_t timestamp, std::int32_t n,
                                                       At&& at) {
    auto value = makeHandle<SimpleScribbleValue>(timestamp, timestamp);
    value->allocate(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto [x, y] = at(i);
        value->xs_[i] = x;
        value->ys_[i] = y;
    }
    return value;
}

BoundingBox SimpleScribbleValue::bound() {
    if (!boundCache && pointCount_ > 0) {
        boundCache = BoundingBox::ofPoints(xs_.get(), ys_.get(), pointCount_);
    }
    return boundCache;
}

Handle<ScribbleValue> SimpleScribbleValue::clone() {
    return makeHandle<SimpleScribbleValue>(*this);
}

Handle<ScribbleValue> SimpleScribbleValue::deepclone() {
    auto value = makeHandle<SimpleScribbleValue>(timestamp, strokeAt(0).clone());
    value->boundCache = boundCache;
    value->attributes = attributes.deepclone();
    return value;
}

Handle<ScribbleValue> SimpleScribbleValue::rotate(float angle, const Point& centre) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float cx = centre.x();
    const float cy = centre.y();
    return transformed(timestamp, pointCount_, [&](std::int32_t i) {
        const float dx = xs_[i] - cx;
        const float dy = ys_[i] - cy;
        return std::pair(cx + (dx * c - dy * s), (cy + c * dy) + dx * s);
    });
}

Handle<ScribbleValue> SimpleScribbleValue::shift(const Point& p) {
    const float px = p.x();
    const float py = p.y();
    return transformed(timestamp, pointCount_,
                       [&](std::int32_t i) { return std::pair(xs_[i] - px, ys_[i] - py); });
}

Stroke SimpleScribbleValue::strokeAt(std::int32_t index) {
    if (index != 0) {
        throw InkException("Attempt to access invalid index in SimpleScribble::strokeAt()");
    }
    if (strokeCache_ == Stroke::nullStroke()) {
        strokeCache_ = Stroke(strokeTimestamp_, xs_.get(), ys_.get(), pointCount_);
    }
    return strokeCache_;
}

InkArray<Stroke> SimpleScribbleValue::strokes() {
    InkArray<Stroke> result(1);
    result.add(strokeAt(0));
    return result;
}

void SimpleScribbleValue::visitScribble(ScribbleWalker& walker) {
    walker.startStroke(pointCount_);
    for (std::int32_t i = 0; i < pointCount_; ++i) {
        walker.thruPoint(xs_[i], ys_[i]);
    }
    walker.endStroke();
}

// --- complex values ---

ComplexScribbleValue::ComplexScribbleValue(std::int64_t timestamp, const InkArray<Stroke>& strokes)
    : ScribbleValue(timestamp), strokes_(strokes) {}

ComplexScribbleValue::~ComplexScribbleValue() = default;

template <class Transform>
Handle<ScribbleValue> ComplexScribbleValue::transformed(Transform&& transform) const {
    InkArray<Stroke> result(strokes_.size());
    for (std::int32_t i = 0; i < strokes_.size(); ++i) {
        result.add(transform(strokes_.at(i)));
    }
    return makeHandle<ComplexScribbleValue>(timestamp, result);
}

BoundingBox ComplexScribbleValue::bound() {
    if (!!boundCache) {
        return boundCache;
    }
    BoundingBox box;
    for (std::int32_t i = 0; i < strokes_.size(); ++i) {
        box = unionOf(box, strokes_.at(i).bound());
    }
    if (!!box) {
        boundCache = box;
    }
    return box;
}

Handle<ScribbleValue> ComplexScribbleValue::clone() {
    return Handle<ScribbleValue>(this);
}

Handle<ScribbleValue> ComplexScribbleValue::deepclone() {
    auto value = transformed([](const Stroke& stroke) { return stroke.clone(); });
    value->boundCache = boundCache;
    value->attributes = attributes.deepclone();
    return value;
}

Handle<ScribbleValue> ComplexScribbleValue::rotate(float angle, const Point& centre) {
    return transformed([&](const Stroke& stroke) { return stroke.rotate(angle, centre); });
}

Handle<ScribbleValue> ComplexScribbleValue::shift(const Point& p) {
    return transformed([&](const Stroke& stroke) { return stroke.shift(p); });
}

void ComplexScribbleValue::visitScribble(ScribbleWalker& walker) {
    for (std::int32_t i = 0; i < strokes_.size(); ++i) {
        strokes_.at(i).visitStroke(walker);
    }
}

}  // namespace Lumora
