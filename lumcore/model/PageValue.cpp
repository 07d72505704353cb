/*
 * Holds a page in memory: its scribbles, size, attributes, dates and two 16-byte IDs. After
 * construction the scribble list changes through insertScribbleAt and deleteScribbleAt, which keep
 * the sharing counts in step with it and stamp the modification date. Clones and rotated pages are
 * new values built through the constructor, which settles the IDs from what it is given. Attribute
 * sets are copied on the way in and out, so a caller's set stays separate from the stored one.
 */
#include "lumcore/model/PageValue.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <ostream>
#include <vector>

#include "lumcore/base/ArrayIndex.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/PageID.h"

namespace Lumora {
namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Failures inside a page value name it as their source.
template <class Action>
auto prefixed(Action&& action) {
    try {
        return std::forward<Action>(action)();
    } catch (const Exception& e) {
        throw InkException("PageValue:: " + e.getMessage());
    }
}

// The limit is the last index allowed. Lookups pass the count less one, so an empty page refuses
// index 0; insertions pass the count itself.
void checkIndex(std::int32_t index, std::int32_t limit) {
    prefixed([&] { detail::checkArrayIndex("InkArray<>", index, limit); });
}

bool isID(const Bytes& bytes) {
    return bytes.length() == 16;
}

// The caller must have checked the length with isID, because 16 bytes are read whatever the length
// is.
void copyID(std::array<std::uint8_t, 16>& id, const Bytes& bytes) {
    std::memcpy(id.data(), bytes.data(), id.size());
}

AttributeSet copyOf(const AttributeSet& source) {
    AttributeSet copy;
    for (auto e = source.getEnumeration(); e.hasMore(); e.advance()) {
        copy.addAttribute(e.getItem());
    }
    return copy;
}

}  // namespace

PageValue::~PageValue() = default;

Handle<PageValue> PageValue::resolve() {
    return Handle<PageValue>(this);
}

SimplePageValue::SimplePageValue(const PageSize& size, std::int64_t creationTime,
                                 const Bytes& originID, const Bytes& pageID)
    : SimplePageValue(InkArray<Scribble>(), size, creationTime, originID, pageID) {}

// modifyDate_ is set from createDate_, so createDate_ must stay declared before it in the class. A
// new value thus starts with both dates equal.
SimplePageValue::SimplePageValue(const InkArray<Scribble>& scribbles, const PageSize& size,
                                 std::int64_t creationTime, const Bytes& originID,
                                 const Bytes& pageID)
    : scribbles_(scribbles),
      pageSize_(size),
      createDate_(creationTime > 0 ? creationTime : now()),
      modifyDate_(createDate_) {
    // The page ID counts only beside a usable origin ID. With a 5-byte origin ID, even a 16-byte
    // page ID is dropped and one new ID is used for both.
    if (isID(originID)) {
        copyID(originID_, originID);
        if (isID(pageID)) {
            copyID(pageID_, pageID);
        } else {
            generatePageID(pageID_.data());
        }
    } else {
        generatePageID(pageID_.data());
        originID_ = pageID_;
    }
    // Each list entry is counted once here and released once in the destructor, so a scribble
    // listed twice is raised and lowered twice.
    for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
        scribbles_.at(i).increaseSharingCount();
    }
}

SimplePageValue::~SimplePageValue() {
    for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
        scribbles_.at(i).decreaseSharingCount();
    }
}

void SimplePageValue::stamp() {
    modifyDate_ = now();
}

Bytes SimplePageValue::getOriginID() {
    return Bytes(reinterpret_cast<const char*>(originID_.data()), 16);
}

Bytes SimplePageValue::getPageID() {
    return Bytes(reinterpret_cast<const char*>(pageID_.data()), 16);
}

void SimplePageValue::addScribble(const Scribble& scribble) {
    insertScribbleAt(scribble, scribbles_.size());
}

void SimplePageValue::insertScribbleAt(const Scribble& scribble, std::int32_t index) {
    // The check comes first, so a bad index changes neither the list, the count nor the date. The
    // present count is a valid index, which is how addScribble appends.
    checkIndex(index, scribbles_.size());
    scribbles_.insertAt(scribble, index);
    scribble.increaseSharingCount();
    stamp();
}

void SimplePageValue::deleteScribbleAt(std::int32_t index) {
    // Fetching the scribble checks the index before its sharing count is lowered, and the local
    // copy keeps it at hand for that call.
    const Scribble scribble = scribbleAt(index);
    scribble.decreaseSharingCount();
    scribbles_.removeAt(index);
    stamp();
}

Scribble SimplePageValue::scribbleAt(std::int32_t index) {
    checkIndex(index, scribbles_.size() - 1);
    return scribbles_.at(index);
}

std::int32_t SimplePageValue::indexOf(const Scribble& scribble) {
    const std::int32_t count = scribbles_.size();
    for (std::int32_t i = 0; i < count; ++i) {
        if (scribbles_.at(i) == scribble) {
            return i;
        }
    }
    return count;
}

AttributeSet SimplePageValue::getAttributes() {
    return copyOf(attributes_);
}

void SimplePageValue::setAttributes(const AttributeSet& attributes) {
    // Copying here means that later changes to the caller's set cannot alter the page without a
    // stamp.
    attributes_ = copyOf(attributes);
    stamp();
}

void SimplePageValue::setPageSize(const PageSize& size) {
    pageSize_ = size;
    stamp();
}

Handle<PageValue> SimplePageValue::clone() {
    // Both IDs are passed on, so the copy has the same identity and holds the same scribbles,
    // whose sharing counts the constructor raises again. setAttributes then stamps the copy, so
    // its modification date is the time of cloning.
    auto copy =
        makeHandle<SimplePageValue>(scribbles_, pageSize_, createDate_, getOriginID(), getPageID());
    copy->setAttributes(attributes_.clone());
    return copy;
}

Handle<PageValue> SimplePageValue::deepclone() {
    return prefixed([&] {
        // No page ID is passed on, so the constructor makes a new one while the origin ID is kept.
        // The deep copies go in through addScribble, which counts them.
        auto copy = makeHandle<SimplePageValue>(pageSize_, createDate_, getOriginID(), Bytes());
        for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
            copy->addScribble(scribbles_.at(i).deepclone());
        }
        copy->setAttributes(attributes_.deepclone());
        return Handle<PageValue>(copy);
    });
}

Scribble SimplePageValue::addAttributedScribble(const InkArray<Scribble>& group,
                                                const Handle<Attribute>& attribute,
                                                const std::int64_t& timestamp) {
    // The group goes in at the lowest index found, and each index is taken from the list as
    // earlier deletions left it. With A B C D and plain one-stroke B and D, B gives 1, D then
    // gives 2, and the result is A, group, C. An empty group leaves the count, so the new scribble
    // goes last.
    std::int32_t position = scribbles_.size();
    for (std::int32_t g = 0; g < group.size(); ++g) {
        const Scribble scribble = group.at(g);
        // A plain one-stroke scribble must be on this page: if not, the index is the count, which
        // deleteScribbleAt refuses.
        const std::int32_t index = indexOf(scribble);
        position = std::min(position, index);
        // Plain one-stroke scribbles dissolve into the group; others stay.
        if (scribble.strokeCount() == 1 && scribble.getAttributes().isEmpty()) {
            deleteScribbleAt(index);
        }
    }

    InkArray<Stroke> strokes;
    std::vector<Stroke> sharedTaken;
    for (std::int32_t g = 0; g < group.size(); ++g) {
        const Scribble scribble = group.at(g);
        for (auto e = scribble.getEnumeration(); e.hasMore(); e.advance()) {
            const Stroke stroke = e.getItem();
            // A stroke with a count of 2 or more may turn up again in another scribble of the
            // group, so it is remembered and taken once. Strokes with lower counts are added
            // without a search.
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

    Scribble grouped(timestamp, strokes);
    AttributeSet attributes;
    attributes.addAttribute(attribute);
    grouped.setAttributes(attributes);
    insertScribbleAt(grouped, position);
    return grouped;
}

Page SimplePageValue::rotate(Page::Rotation rotation) {
    const float width = pageSize_.width();
    const float height = pageSize_.height();
    const Point centre(width / 2, height / 2);
    // Turning by a quarter swaps the sides; the shift puts the turned page's
    // corner back at (0, 0).
    const Point swapShift(centre.x() - centre.y(), centre.y() - centre.x());

    InkArray<Scribble> turned;
    PageSize size = PageSize::_letterSize;
    switch (rotation) {
        case Page::threeQuarterTurn:
        // Both turns swap the sides, so 20 x 30 becomes 30 x 20; they differ in the angle, given
        // in radians.
        case Page::quarterTurn: {
            const float angle = rotation == Page::threeQuarterTurn ? 4.712389f : 1.5707964f;
            const InkArray<Scribble> rotated = Scribble::rotate(scribbles_, angle, centre);
            // Strokes shared between the rotated scribbles must stay shared
            // through the shift, which recognises them by their counts.
            for (std::int32_t i = 0; i < rotated.size(); ++i) {
                rotated.at(i).increaseSharingCount();
            }
            turned = Scribble::shift(rotated, swapShift);
            for (std::int32_t i = 0; i < rotated.size(); ++i) {
                rotated.at(i).decreaseSharingCount();
            }
            size = PageSize(height, width);
            break;
        }
        case Page::halfTurn:
            // A half turn about the centre keeps the page on its own area, so no shift is needed:
            // on 20 x 30, (2, 3) goes to (18, 27).
            turned = Scribble::rotate(scribbles_, 3.1415927f, centre);
            size = pageSize_;
            break;
        default:
            break;
    }
    // Attributes are matched by position, so the turned list must keep the order of scribbles_.
    // Deep copies keep the two pages' attributes apart.
    for (std::int32_t i = 0; i < turned.size(); ++i) {
        turned.at(i).setAttributes(scribbles_.at(i).getAttributes().deepclone());
    }

    auto value = makeHandle<SimplePageValue>(turned, size, createDate_, getOriginID(), Bytes());
    value->setAttributes(attributes_.deepclone());
    return Page(Handle<PageValue>(value));
}

void SimplePageValue::statusOfScribbles(const char* prefix, std::ostream& os) {
    os << (prefix ? prefix : "") << "InkArray<>'s size == " << scribbles_.size() << '\n';
    for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
        const Scribble scribble = scribbles_.at(i);
        os << "\t\t& (Pointer # " << i << ") == " << scribble.identity() << '\n';
        scribble.status("\t\tContents of Pointer: ", os);
    }
}

}  // namespace Lumora
