/*
 * Implements the two kinds of state a scribble can share: one stroke of its own, or a list of
 * strokes. Moving or rotating leaves the points alone and fills a new value, which starts without
 * attributes, listeners or a cached bound. Bounds are worked out when first asked for and kept,
 * which works because the geometry of a value stays fixed. Deep clones may therefore take the
 * cached bound over, while transforms must not.
 */
#include "lumcore/model/ScribbleValue.h"

#include <cmath>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/ScribbleWalker.h"

namespace Lumora {

ScribbleValue::~ScribbleValue() = default;

// Members must be listed here to be copied. The sharing count is left to its default of 0, because
// no page holds the new value yet.
ScribbleValue::ScribbleValue(const ScribbleValue& source)
    : TakesHandle(source),
      Talker(source),
      boundCache(source.boundCache),
      timestamp(source.timestamp),
      attributes(source.attributes) {}

AttributeSet ScribbleValue::getAttributes() const {
    // Filled item by item because a copied set would share its list with this value, and additions
    // made by the caller would then show up here.
    AttributeSet copy;
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
        copy.addAttribute(e.getItem());
    }
    return copy;
}

void ScribbleValue::setAttributes(const AttributeSet& given) {
    // Built in full before the old set is replaced, so a failure while adding leaves the value's
    // attributes as they were.
    AttributeSet replacement;
    for (auto e = given.getEnumeration(); e.hasMore(); e.advance()) {
        replacement.addAttribute(e.getItem());
    }
    attributes = replacement;
}

// --- simple values ---

namespace {

// Points of a simple scribble go into a stroke of their own, with the
// scribble's negative-count message.
template <class At>
Stroke strokeOf(std::int64_t timestamp, std::int32_t n, At&& at) {
    // A count of 0 passes: the loop below does not run and the coordinate source is never called.
    if (n < 0) {
        throw InkException("Attempt to construct negative-length SimpleScribble!");
    }
    StrokeBuilder builder(timestamp, n);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto [x, y] = at(i);
        builder.add(x, y);
    }
    return builder.finish();
}

}  // namespace

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp)
    : ScribbleValue(timestamp), strokeTimestamp_(strokeTimestamp) {}

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, const Stroke& stroke)
    : ScribbleValue(timestamp), strokeTimestamp_(stroke.getTimestamp()), stroke_(stroke) {
    // A bound the stroke already has saves bound() from scanning the points. An empty one is left
    // out, and bound() computes it on demand.
    if (BoundingBox cached = stroke.getBound(); !!cached) {
        boundCache = std::move(cached);
    }
}

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp,
                                         const float* xs, const float* ys, std::int32_t n)
    : ScribbleValue(timestamp),
      strokeTimestamp_(strokeTimestamp),
      stroke_(
          strokeOf(strokeTimestamp, n, [&](std::int32_t i) { return std::pair(xs[i], ys[i]); })) {}

SimpleScribbleValue::SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp,
                                         const InkArray<Point>& points)
    : ScribbleValue(timestamp),
      strokeTimestamp_(strokeTimestamp),
      stroke_(strokeOf(strokeTimestamp, points.size(), [&](std::int32_t i) {
          const Point p = points.at(i);
          return std::pair(p.x(), p.y());
      })) {}

// A stroke without points is not carried over: the clone builds its own
// (the null stroke), as it does for one with points.
SimpleScribbleValue::SimpleScribbleValue(const SimpleScribbleValue& source)
    : ScribbleValue(source),
      strokeTimestamp_(source.strokeTimestamp_),
      stroke_(strokeOf(source.strokeTimestamp_, source.pointCount(),
                       [&](std::int32_t i) { return std::pair(source.xAt(i), source.yAt(i)); })) {}

SimpleScribbleValue::~SimpleScribbleValue() = default;

template <class At>
Handle<ScribbleValue> SimpleScribbleValue::transformed(std::int64_t timestamp, std::int32_t n,
                                                       At&& at) {
    // The scribble's time also becomes the stroke's time: a scribble at 10 whose stroke was at 7
    // comes out with 10 for both. Setting the stroke afterwards is fine here, as nobody else holds
    // the new value yet.
    auto value = makeHandle<SimpleScribbleValue>(timestamp, timestamp);
    value->stroke_ = strokeOf(timestamp, n, std::forward<At>(at));
    return value;
}

BoundingBox SimpleScribbleValue::bound() {
    // Without points there is nothing to compute, and the empty cache itself is the answer.
    if (!boundCache && pointCount() > 0) {
        boundCache = BoundingBox::ofPoints(stroke_.value_->xs, stroke_.value_->ys, pointCount());
    }
    return boundCache;
}

Handle<ScribbleValue> SimpleScribbleValue::clone() {
    return makeHandle<SimpleScribbleValue>(*this);
}

Handle<ScribbleValue> SimpleScribbleValue::deepclone() {
    // Goes through the ordinary constructor rather than the copy constructor, so the listeners
    // stay behind. The attributes are cloned below instead of shared.
    auto value = makeHandle<SimpleScribbleValue>(timestamp, strokeAt(0).clone());
    value->boundCache = boundCache;
    value->attributes = attributes.deepclone();
    return value;
}

// The angle is in radians, as std::sin and std::cos take it. Turning (3, 1) by a quarter turn
// about (1, 1) gives dx 2 and dy 0, so the point lands at about (1, 3).
Handle<ScribbleValue> SimpleScribbleValue::rotate(float angle, const Point& centre) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float cx = centre.x();
    const float cy = centre.y();
    return transformed(timestamp, pointCount(), [&](std::int32_t i) {
        const float dx = xAt(i) - cx;
        const float dy = yAt(i) - cy;
        // Float addition is not associative, so regrouping these terms can change the last bits of
        // the result.
        return std::pair(cx + (dx * c - dy * s), (cy + c * dy) + dx * s);
    });
}

// Subtracts p: with p at (2, 3) the point (5, 5) moves to (3, 2).
Handle<ScribbleValue> SimpleScribbleValue::shift(const Point& p) {
    const float px = p.x();
    const float py = p.y();
    return transformed(timestamp, pointCount(),
                       [&](std::int32_t i) { return std::pair(xAt(i) - px, yAt(i) - py); });
}

Stroke SimpleScribbleValue::strokeAt(std::int32_t index) {
    // Index 0 is valid even without points, because the stroke count is 1 in that case too.
    if (index != 0) {
        throw InkException("Attempt to access invalid index in SimpleScribble::strokeAt()");
    }
    return stroke_;
}

InkArray<Stroke> SimpleScribbleValue::strokes() {
    InkArray<Stroke> result(1);
    result.add(strokeAt(0));
    return result;
}

void SimpleScribbleValue::visitScribble(ScribbleWalker& walker) {
    stroke_.visitStroke(walker);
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
    // Only the timestamp is carried over; deepclone adds the bound and the attributes itself.
    return makeHandle<ComplexScribbleValue>(timestamp, result);
}

BoundingBox ComplexScribbleValue::bound() {
    if (!!boundCache) {
        return boundCache;
    }
    BoundingBox box;
    for (std::int32_t i = 0; i < strokes_.size(); ++i) {
        // This is the union of bounding boxes, not the union of scribbles that shares its name.
        box = unionOf(box, strokes_.at(i).bound());
    }
    // An empty result is not cached, so a scribble without ink goes through its strokes again on
    // each call.
    if (!!box) {
        boundCache = box;
    }
    return box;
}

Handle<ScribbleValue> ComplexScribbleValue::clone() {
    // The reference count is part of the object, so a handle made from this joins the existing
    // owners instead of starting a second count. The value must already be owned by handles.
    return Handle<ScribbleValue>(this);
}

Handle<ScribbleValue> ComplexScribbleValue::deepclone() {
    auto value = transformed([](const Stroke& stroke) { return stroke.clone(); });
    // The cloned strokes have the same points, so the bound still holds.
    value->boundCache = boundCache;
    value->attributes = attributes.deepclone();
    return value;
}

// All strokes turn about the one given centre, which keeps their places relative to each other.
Handle<ScribbleValue> ComplexScribbleValue::rotate(float angle, const Point& centre) {
    return transformed([&](const Stroke& stroke) { return stroke.rotate(angle, centre); });
}

Handle<ScribbleValue> ComplexScribbleValue::shift(const Point& p) {
    return transformed([&](const Stroke& stroke) { return stroke.shift(p); });
}

void ComplexScribbleValue::visitScribble(ScribbleWalker& walker) {
    // The walker meets the strokes in list order, and an empty list makes no calls at all.
    for (std::int32_t i = 0; i < strokes_.size(); ++i) {
        strokes_.at(i).visitStroke(walker);
    }
}

}  // namespace Lumora
