#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

class AttributeSet;
class Scribble;
class ScribbleListener;
class ScribbleValue;
class ScribbleWalker;

// Walks the strokes of a scribble, which must outlive the enumeration.
class StrokeEnumeration : public Enumeration<Stroke> {
public:
    explicit StrokeEnumeration(const Scribble& scribble) : scribble_(&scribble) {}

    void advance() override;
    Stroke getItem() const override;
    bool hasMore() const override;
    void restart() override { index_ = 0; }

private:
    const Scribble* scribble_;
    std::int32_t index_ = 0;
};

// The unit of ink a page holds: strokes written as one piece, with their
// time, attributes, listeners and a sharing count. Copies share one value;
// equality is identity of that value. Transforms return new scribbles.
//
// Constructors given no ink and a zero timestamp share the process-wide null
// scribble's value, so changing the timestamp, attributes or listeners of
// such a scribble changes them for every such scribble.
class Scribble {
public:
    // A new value of its own: no points, timestamps 0.
    Scribble();
    explicit Scribble(const std::int64_t& timestamp);
    explicit Scribble(const Stroke& stroke);
    Scribble(const std::int64_t& timestamp, const Stroke& stroke);
    Scribble(const std::int64_t& timestamp, const InkArray<Point>& points);
    Scribble(const std::int64_t& timestamp, const std::int64_t& strokeTimestamp,
             const InkArray<Point>& points);
    // The same from coordinate arrays of n points, which are copied.
    Scribble(const std::int64_t& timestamp, const std::int64_t& strokeTimestamp, const float* xs,
             const float* ys, std::int32_t n);
    // One stroke gives a simple scribble, any other count a complex one.
    Scribble(const std::int64_t& timestamp, const InkArray<Stroke>& strokes);
    Scribble(const Scribble& other) noexcept;
    Scribble& operator=(const Scribble& other);
    ~Scribble();

    static const Scribble& nullScribble();

    std::int64_t getTimestamp() const;
    void setTimestamp(std::int64_t timestamp);

    BoundingBox bound() const;
    Scribble clone() const;
    Scribble deepclone() const;
    // Every point moved by minus p.
    Scribble shift(const Point& p) const;
    // Transform several scribbles at once; strokes shared between them (on a
    // page) stay shared, each transformed once. The results carry no
    // attributes and no listeners.
    static InkArray<Scribble> rotate(const InkArray<Scribble>& scribbles, float angle,
                                     const Point& centre);
    static InkArray<Scribble> shift(const InkArray<Scribble>& scribbles, const Point& p);

    Stroke strokeAt(std::int32_t index) const;
    std::int32_t strokeCount() const;
    InkArray<Stroke> strokes() const;
    StrokeEnumeration getEnumeration() const { return StrokeEnumeration(*this); }
    void visitScribble(ScribbleWalker& walker) const;

    // A new set holding the scribble's attribute objects.
    AttributeSet getAttributes() const;
    // Replaces the attributes, then tells the listeners.
    void setAttributes(const AttributeSet& attributes);
    void notifyAttributeChanged() const;
    void addListener(const Handle<ScribbleListener>& listener);
    void removeListener(const Handle<ScribbleListener>& listener);

    // How many pages hold the scribble. The strokes' counts follow only when
    // the scribble's count goes between 0 and 1.
    std::int32_t getSharingCount() const;
    void increaseSharingCount() const;
    void decreaseSharingCount() const;

    void status(const char* prefix, std::ostream& os) const;
    // The shared value's address, for diagnostic listings.
    const void* identity() const { return value_.get(); }

    friend bool operator==(const Scribble& a, const Scribble& b) {
        return a.value_.get() == b.value_.get();
    }

private:
    explicit Scribble(Handle<ScribbleValue> value);

    template <class Transform>
    static InkArray<Scribble> transformAll(const InkArray<Scribble>& scribbles,
                                           Transform&& transform);

    Handle<ScribbleValue> value_;
};

inline bool operator!=(const Scribble& a, const Scribble& b) {
    return !(a == b);
}

// One scribble of the strokes of all given ones, a stroke shared between
// them taken once. Every sharing count is as before afterwards.
Scribble unionOf(const std::int64_t& timestamp, const InkArray<Scribble>& scribbles);

}  // namespace Lumora
