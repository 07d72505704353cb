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

// One stroke kept as two flat coordinate arrays; the Stroke object is built
// on first demand. Its stroke count is always 1, also without points.
class SimpleScribbleValue final : public ScribbleValue {
public:
    // No points.
    SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp);
    // Copies the stroke's points and keeps the stroke itself (shared).
    SimpleScribbleValue(std::int64_t timestamp, const Stroke& stroke);
    // Throws InkException for a negative count.
    SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp, const float* xs,
                        const float* ys, std::int32_t n);
    SimpleScribbleValue(std::int64_t timestamp, std::int64_t strokeTimestamp,
                        const InkArray<Point>& points);
    // The clone: new arrays, shared listeners and attribute list, the
    // stroke built afresh.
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
    void allocate(std::int32_t n);

    std::int64_t strokeTimestamp_;
    std::int32_t pointCount_ = 0;
    std::unique_ptr<float[]> xs_;
    std::unique_ptr<float[]> ys_;
    Stroke strokeCache_ = Stroke::nullStroke();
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
