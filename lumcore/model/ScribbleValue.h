#pragma once

#include <cstdint>
#include <memory>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/base/Talker.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

class ScribbleWalker;

// The shared state behind Scribble handles. Geometry never changes after
// construction; the timestamp, attributes, listeners, sharing count and the
// caches do.
class ScribbleValue : public TakesHandle, public Talker {
public:
    ~ScribbleValue() override;

    virtual BoundingBox bound() = 0;
    virtual Handle<ScribbleValue> clone() = 0;
    virtual Handle<ScribbleValue> deepclone() = 0;
    virtual Handle<ScribbleValue> rotate(float angle, const Point& centre) = 0;
    virtual Handle<ScribbleValue> shift(const Point& p) = 0;
    virtual Stroke strokeAt(std::int32_t index) = 0;
    virtual std::int32_t strokeCount() = 0;
    virtual InkArray<Stroke> strokes() = 0;
    virtual void visitScribble(ScribbleWalker& walker) = 0;

    // A new set holding the same attribute objects.
    AttributeSet getAttributes() const;
    // The value's set becomes a new one holding the given attributes.
    void setAttributes(const AttributeSet& attributes);

    using Talker::addListener;
    using Talker::removeListener;

    // Empty until first computed.
    BoundingBox boundCache;
    std::int64_t timestamp;
    AttributeSet attributes;
    std::int32_t sharingCount = 0;

protected:
    explicit ScribbleValue(std::int64_t timestamp) : timestamp(timestamp) {}
    // Shares the source's listeners and attribute list; copies the bound;
    // starts with sharing count 0.
    ScribbleValue(const ScribbleValue& source);
    ScribbleValue& operator=(const ScribbleValue&) = delete;
};

// One stroke. Its points live only in that stroke's value, which the
// scribble hands out from strokeAt: reading a scribble's stroke copies
// nothing. The stroke count is always 1, also without points.
class SimpleScribbleValue final : public ScribbleValue {
public:
    // No points.
    SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp);
    // Keeps the stroke itself (shared with the caller).
    SimpleScribbleValue(std::int64_t timestamp, const Stroke& stroke);
    // Throws InkException for a negative count.
    SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp, const float* xs,
                        const float* ys, std::int32_t n);
    SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp,
                        const InkArray<Point>& points);
    // The clone: a new stroke value with copies of the points, shared
    // listeners and attribute list.
    SimpleScribbleValue(const SimpleScribbleValue& source);
    SimpleScribbleValue& operator=(const SimpleScribbleValue&) = delete;
    ~SimpleScribbleValue() override;

    BoundingBox bound() override;
    Handle<ScribbleValue> clone() override;
    Handle<ScribbleValue> deepclone() override;
    Handle<ScribbleValue> rotate(float angle, const Point& centre) override;
    Handle<ScribbleValue> shift(const Point& p) override;
    Stroke strokeAt(std::int32_t index) override;
    std::int32_t strokeCount() override { return 1; }
    InkArray<Stroke> strokes() override;
    void visitScribble(ScribbleWalker& walker) override;

    std::int64_t getStrokeTimestamp() const { return strokeTimestamp_; }

private:
    // A value of n points (timestamps both t) whose coordinates come from `at(i)`.
    template <class At>
    static Handle<ScribbleValue> transformed(std::int64_t timestamp, std::int32_t n, At&& at);

    std::int32_t pointCount() const { return stroke_.pointCount(); }
    float xAt(std::int32_t i) const { return stroke_.xAt(i); }
    float yAt(std::int32_t i) const { return stroke_.yAt(i); }

    std::int64_t strokeTimestamp_;
    // The null stroke while the scribble has no points (unless it was made
    // from a stroke without points, which it keeps).
    Stroke stroke_ = Stroke::nullStroke();
};

// Any number of strokes, shared with whoever else holds them.
class ComplexScribbleValue final : public ScribbleValue {
public:
    ComplexScribbleValue(std::int64_t timestamp, const InkArray<Stroke>& strokes);
    ~ComplexScribbleValue() override;

    BoundingBox bound() override;
    // The same value: cloning a complex scribble costs nothing.
    Handle<ScribbleValue> clone() override;
    Handle<ScribbleValue> deepclone() override;
    Handle<ScribbleValue> rotate(float angle, const Point& centre) override;
    Handle<ScribbleValue> shift(const Point& p) override;
    Stroke strokeAt(std::int32_t index) override { return strokes_.at(index); }
    std::int32_t strokeCount() override { return strokes_.size(); }
    InkArray<Stroke> strokes() override { return strokes_; }
    void visitScribble(ScribbleWalker& walker) override;

private:
    template <class Transform>
    Handle<ScribbleValue> transformed(Transform&& transform) const;

    InkArray<Stroke> strokes_;
};

}  // namespace Lumora
