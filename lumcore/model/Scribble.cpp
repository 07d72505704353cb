/*
 * Passes a scribble's calls on to the value it shares with its copies, and builds that value from
 * strokes, points or coordinates. The public constructors that take ink or a time end in the
 * private handle constructor, which puts the null scribble's value in place of an empty handle.
 * Batch transforms and the union find common strokes through the sharing counts, which must
 * therefore be up to date before either runs.
 */
#include "lumcore/model/Scribble.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/ScribbleListener.h"
#include "lumcore/model/ScribbleValue.h"

namespace Lumora {
namespace {

// Failures while building from given ink name the scribble as their source.
template <class Build>
auto prefixed(Build&& build) {
    // Only the message is carried over: whatever kind of Exception was caught, callers see an
    // InkException. Other exception types pass through unchanged.
    try {
        return std::forward<Build>(build)();
    } catch (const Exception& e) {
        throw InkException("Scribble:: " + e.getMessage());
    }
}

Handle<ScribbleValue> emptyValue(std::int64_t timestamp, std::int64_t strokeTimestamp) {
    // An empty handle stands for the null scribble here. Times 0 and 0 give the shared value,
    // while 0 and 5 give a value of their own, since that time has to be stored somewhere.
    if (timestamp == 0 && strokeTimestamp == 0) {
        return Handle<ScribbleValue>();
    }
    return makeHandle<SimpleScribbleValue>(timestamp, strokeTimestamp);
}

}  // namespace

void StrokeEnumeration::advance() {
    // The index stops at the stroke count, so extra calls at the end do nothing and hasMore stays
    // false.
    if (index_ < scribble_->strokeCount()) {
        ++index_;
    }
}

Stroke StrokeEnumeration::getItem() const {
    return scribble_->strokeAt(index_);
}

bool StrokeEnumeration::hasMore() const {
    return index_ < scribble_->strokeCount();
}

// Makes its value directly instead of going through the handle constructor. That constructor calls
// nullScribble, whose static object is built right here, so the static's initialisation would
// re-enter itself.
Scribble::Scribble() : value_(makeHandle<SimpleScribbleValue>(0, 0)) {}

Scribble::Scribble(Handle<ScribbleValue> value) : value_(std::move(value)) {
    // Keeps value_ from ever being empty; the methods below dereference it without a check.
    if (!value_) {
        value_ = nullScribble().value_;
    }
}

Scribble::Scribble(const std::int64_t& timestamp) : Scribble(emptyValue(timestamp, timestamp)) {}

Scribble::Scribble(const Stroke& stroke) : Scribble(stroke.getTimestamp(), stroke) {}

// A stroke without points is not kept: the result has no ink and uses the scribble's timestamp for
// both times.
Scribble::Scribble(const std::int64_t& timestamp, const Stroke& stroke)
    : Scribble(stroke.pointCount() > 0
                   ? Handle<ScribbleValue>(makeHandle<SimpleScribbleValue>(timestamp, stroke))
                   : emptyValue(timestamp, timestamp)) {}

Scribble::Scribble(const std::int64_t& timestamp, const InkArray<Point>& points)
    : Scribble(timestamp, timestamp, points) {}

Scribble::Scribble(const std::int64_t& timestamp, const std::int64_t& strokeTimestamp,
                   const InkArray<Point>& points)
    : Scribble(points.size() > 0 ? prefixed([&] {
          return Handle<ScribbleValue>(
              makeHandle<SimpleScribbleValue>(timestamp, strokeTimestamp, points));
      })
                                 : emptyValue(timestamp, strokeTimestamp)) {}

// With n of 0 or less the arrays are not read, so they may then be null.
Scribble::Scribble(const std::int64_t& timestamp, const std::int64_t& strokeTimestamp,
                   const float* xs, const float* ys, std::int32_t n)
    : Scribble(n > 0 ? prefixed([&] {
          return Handle<ScribbleValue>(
              makeHandle<SimpleScribbleValue>(timestamp, strokeTimestamp, xs, ys, n));
      })
                     : emptyValue(timestamp, strokeTimestamp)) {}

// An empty array takes the complex branch and gets a new value with no strokes, even for timestamp
// 0, so it does not share the null scribble's value.
Scribble::Scribble(const std::int64_t& timestamp, const InkArray<Stroke>& strokes)
    : Scribble(strokes.size() == 1 ? prefixed([&] {
          return Handle<ScribbleValue>(makeHandle<SimpleScribbleValue>(timestamp, strokes.at(0)));
      })
                                   : Handle<ScribbleValue>(
                                         makeHandle<ComplexScribbleValue>(timestamp, strokes))) {}

// Declaring the copy operations leaves the class without move operations, so std::move on a
// scribble copies the handle and the source keeps its value.
Scribble::Scribble(const Scribble& other) noexcept = default;
Scribble& Scribble::operator=(const Scribble& other) = default;
Scribble::~Scribble() = default;

const Scribble& Scribble::nullScribble() {
    static const Scribble null;
    return null;
}

std::int64_t Scribble::getTimestamp() const {
    return value_->timestamp;
}

void Scribble::setTimestamp(std::int64_t timestamp) {
    value_->timestamp = timestamp;
}

BoundingBox Scribble::bound() const {
    return value_->bound();
}

// A complex value returns itself as its clone, so the result then equals this scribble and shares
// its timestamp, attributes and listeners. A simple value gives a distinct one.
Scribble Scribble::clone() const {
    return Scribble(value_->clone());
}

Scribble Scribble::deepclone() const {
    return Scribble(value_->deepclone());
}

Scribble Scribble::shift(const Point& p) const {
    return Scribble(value_->shift(p));
}

template <class Transform>
InkArray<Scribble> Scribble::transformAll(const InkArray<Scribble>& scribbles,
                                          Transform&& transform) {
    return prefixed([&] {
        InkArray<Scribble> result(scribbles.size());
        // Strokes held by two or more scribbles on pages, and their copies.
        std::vector<Stroke> sharedSources;
        std::vector<Stroke> sharedCopies;
        for (std::int32_t i = 0; i < scribbles.size(); ++i) {
            const Scribble scribble = scribbles.at(i);
            InkArray<Stroke> strokes(scribble.strokeCount());
            for (auto e = scribble.getEnumeration(); e.hasMore(); e.advance()) {
                const Stroke stroke = e.getItem();
                // A count below 2 means that no second counted scribble holds the stroke, so the
                // search can be skipped.
                if (stroke.getSharingCount() < 2) {
                    strokes.add(transform(stroke));
                    continue;
                }
                const auto at = std::find(sharedSources.begin(), sharedSources.end(), stroke);
                // Worked out before the push, which may reallocate the vector and invalidate the
                // iterator. For a new stroke it equals the old size, which is the index its copy
                // is about to get: with two sources known, position is 2 and the copy lands at 2.
                const auto position = at - sharedSources.begin();
                if (at == sharedSources.end()) {
                    sharedSources.push_back(stroke);
                    sharedCopies.push_back(transform(stroke));
                }
                strokes.add(sharedCopies[static_cast<std::size_t>(position)]);
            }
            result.add(Scribble(scribble.getTimestamp(), strokes));
        }
        return result;
    });
}

InkArray<Scribble> Scribble::rotate(const InkArray<Scribble>& scribbles, float angle,
                                    const Point& centre) {
    return transformAll(scribbles,
                        [&](const Stroke& stroke) { return stroke.rotate(angle, centre); });
}

InkArray<Scribble> Scribble::shift(const InkArray<Scribble>& scribbles, const Point& p) {
    return transformAll(scribbles, [&](const Stroke& stroke) { return stroke.shift(p); });
}

Stroke Scribble::strokeAt(std::int32_t index) const {
    return value_->strokeAt(index);
}

std::int32_t Scribble::strokeCount() const {
    return value_->strokeCount();
}

InkArray<Stroke> Scribble::strokes() const {
    return value_->strokes();
}

void Scribble::visitScribble(ScribbleWalker& walker) const {
    value_->visitScribble(walker);
}

AttributeSet Scribble::getAttributes() const {
    return value_->getAttributes();
}

void Scribble::setAttributes(const AttributeSet& attributes) {
    // Stored before the listeners are told, so a listener that reads the attributes back sees the
    // new ones.
    value_->setAttributes(attributes);
    notifyAttributeChanged();
}

void Scribble::notifyAttributeChanged() const {
    for (auto e = value_->getListenerEnumeration(); e.hasMore(); e.advance()) {
        // Entries that give an empty handle are skipped. The local handle holds on to the listener
        // during its call.
        if (const Handle<ScribbleListener> listener(e.getItem()); listener) {
            listener->updateAttributeChanged(*this);
        }
    }
}

void Scribble::addListener(const Handle<ScribbleListener>& listener) {
    value_->addListener(listener);
}

void Scribble::removeListener(const Handle<ScribbleListener>& listener) {
    value_->removeListener(listener);
}

void Scribble::status(const char* prefix, std::ostream& os) const {
    // Asks the handle, not the value behind it, to write the listing.
    value_.status(prefix, os);
}

std::int32_t Scribble::getSharingCount() const {
    return value_->sharingCount;
}

void Scribble::increaseSharingCount() const {
    // The count lives in the shared value, so a const scribble can change it and its copies see
    // the change. Only the step from 0 to 1 reaches the strokes: a scribble on two pages counts 2
    // but adds just 1 to its stroke.
    if (++value_->sharingCount != 1) {
        return;
    }
    for (auto e = getEnumeration(); e.hasMore(); e.advance()) {
        e.getItem().increaseSharingCount();
    }
}

void Scribble::decreaseSharingCount() const {
    // Mirrors the increase: going from 2 to 1 leaves the strokes alone, going from 1 to 0 lowers
    // them. Each call must match an earlier increase, or the strokes' counts drift.
    if (--value_->sharingCount != 0) {
        return;
    }
    for (auto e = getEnumeration(); e.hasMore(); e.advance()) {
        e.getItem().decreaseSharingCount();
    }
}

namespace {

// Raises the count of each given scribble that no page holds, so strokes
// shared between them count 2 or more, and lowers them again when it goes.
class TemporarySharing {
public:
    explicit TemporarySharing(const InkArray<Scribble>& scribbles) {
        for (std::int32_t i = 0; i < scribbles.size(); ++i) {
            const Scribble scribble = scribbles.at(i);
            // A scribble with a count above 0 has already raised its strokes' counts, so it needs
            // no help.
            if (scribble.getSharingCount() == 0) {
                scribble.increaseSharingCount();
                raised_.push_back(scribble);
            }
        }
    }
    // A copy would lower the same counts a second time when destroyed.
    TemporarySharing(const TemporarySharing&) = delete;
    TemporarySharing& operator=(const TemporarySharing&) = delete;
    ~TemporarySharing() {
        for (const Scribble& scribble : raised_) {
            scribble.decreaseSharingCount();
        }
    }

private:
    std::vector<Scribble> raised_;
};

}  // namespace

Scribble unionOf(const std::int64_t& timestamp, const InkArray<Scribble>& scribbles) {
    return prefixed([&] {
        // A single scribble has nothing to be merged with, so its strokes are taken as they stand,
        // without touching any count.
        if (scribbles.size() == 1) {
            return Scribble(timestamp, scribbles.at(0).strokes());
        }
        InkArray<Stroke> strokes;
        {
            // Lives only for this block, so the counts are lowered again before the result is
            // built, and also when an exception caught by prefixed leaves the loop.
            const TemporarySharing sharing(scribbles);
            std::vector<Stroke> sharedTaken;
            for (std::int32_t i = 0; i < scribbles.size(); ++i) {
                const Scribble scribble = scribbles.at(i);
                for (auto e = scribble.getEnumeration(); e.hasMore(); e.advance()) {
                    const Stroke stroke = e.getItem();
                    // Example: one scribble holds strokes s and t, another t and u, and neither is
                    // on a page. Raised, t counts 2 and s and u count 1, so only t is looked up;
                    // its second appearance is skipped and the result is s, t, u. A stroke shared
                    // with a scribble outside the given ones also counts 2, which only costs a
                    // search.
                    if (stroke.getSharingCount() >= 2) {
                        if (std::find(sharedTaken.begin(), sharedTaken.end(), stroke) !=
                            sharedTaken.end()) {
                            continue;
                        }
                        sharedTaken.push_back(stroke);
                    }
                    strokes.add(stroke);
                }
            }
        }
        return Scribble(timestamp, strokes);
    });
}

}  // namespace Lumora
