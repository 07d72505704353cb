/*
 * Carries page operations to the shared value and reports changes to the listeners registered on
 * it. Because the value keeps the listeners, a change made through one copy of a page also reaches
 * those added through another copy. Adding, inserting and deleting a scribble change the value
 * first and notify second. removeAttributedScribble() is built from those methods, so listeners
 * hear its steps one by one, while addAttributedScribble() and setModifyDate() go to the value
 * without notifying.
 */
#include "lumcore/model/Page.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "lumcore/base/Listener.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/PageValue.h"

namespace Lumora {
namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

Page::Page(const PageSize& size, std::int64_t creationTime)
    : value_(makeHandle<SimplePageValue>(size, creationTime, Bytes(), Bytes())) {}

Page::Page(const InkArray<Scribble>& scribbles, const PageSize& size, std::int64_t creationTime)
    : value_(makeHandle<SimplePageValue>(scribbles, size, creationTime, Bytes(), Bytes())) {}

Page::Page(Handle<PageValue> value) : value_(std::move(value)) {}
Page::Page(const Page& other) = default;
Page& Page::operator=(const Page& other) = default;
Page::~Page() = default;

template <class Notify>
void Page::notifyListeners(Notify&& notify) const {
    // The value's list holds general listener handles; an item that gives an empty PageListener
    // handle is skipped.
    for (auto e = value_->getListenerEnumeration(); e.hasMore(); e.advance()) {
        if (const Handle<PageListener> listener(e.getItem()); listener) {
            notify(*listener);
        }
    }
}

void Page::addScribble(const Scribble& scribble) {
    value_->addScribble(scribble);
    notifyListeners([&](PageListener& l) { l.updateScribbleAdded(*this, scribble); });
}

void Page::insertScribbleAt(const Scribble& scribble, std::int32_t index) {
    value_->insertScribbleAt(scribble, index);
    notifyListeners([&](PageListener& l) { l.updateScribbleAdded(*this, scribble); });
}

void Page::deleteScribbleAt(std::int32_t index) {
    if (index < 0 || index >= scribbleCount()) {
        return;
    }
    // Fetched before the deletion, because afterwards the index no longer names this scribble and
    // the listeners still have to be given it.
    const Scribble scribble = value_->scribbleAt(index);
    value_->deleteScribbleAt(index);
    notifyListeners([&](PageListener& l) { l.updateScribbleDeleted(*this, scribble, index); });
}

void Page::remove(const Scribble& scribble) {
    // An absent scribble gives scribbleCount() as its index, which deleteScribbleAt() ignores, so
    // removing it changes nothing and tells nobody.
    deleteScribbleAt(indexOf(scribble));
}

Scribble Page::addAttributedScribble(const InkArray<Scribble>& group,
                                     const Handle<Attribute>& attribute) {
    return addAttributedScribble(group, attribute, now());
}

Scribble Page::addAttributedScribble(const InkArray<Scribble>& group,
                                     const Handle<Attribute>& attribute,
                                     const std::int64_t& timestamp) {
    return value_->addAttributedScribble(group, attribute, timestamp);
}

// Listeners see one deletion followed by one addition for each stroke put back. The result lists
// the new scribbles in stroke order, and is empty when the scribble is not on the page.
InkArray<Scribble> Page::removeAttributedScribble(const Scribble& scribble) {
    InkArray<Scribble> result;
    std::int32_t index = indexOf(scribble);
    if (index >= scribbleCount()) {
        return result;
    }
    // Must be collected before the deletion: getSharedStrokes() walks only scribbles still on the
    // page, so later it could miss strokes of the one being removed.
    const InkArray<Stroke> shared = getSharedStrokes();
    const auto isShared = [&](const Stroke& stroke) {
        for (std::int32_t i = 0; i < shared.size(); ++i) {
            if (shared.at(i) == stroke) {
                return true;
            }
        }
        return false;
    };

    deleteScribbleAt(index);
    // A stroke still held elsewhere stays with its holders, unless the only
    // holder left is another page holding this very scribble.
    const std::int32_t holders = scribble.getSharingCount();
    for (auto e = scribble.getEnumeration(); e.hasMore(); e.advance()) {
        const Stroke stroke = e.getItem();
        const std::int32_t count = stroke.getSharingCount();
        // A stroke that was not in the shared list is put back whatever its count. For a listed
        // stroke with a count of 1, the sharing count of the scribble decides: with holders at 0
        // the stroke is left out, with holders at 1 it is put back. A listed stroke with a count
        // of 2 is left out either way.
        if (count != 0 && !(holders > 0 && count == 1) && isShared(stroke)) {
            continue;
        }
        const Scribble single(stroke.getTimestamp(), stroke);
        insertScribbleAt(single, index);
        // Moving on after each insertion keeps the strokes in order: for a scribble taken from
        // index 4, three returned strokes go in at 4, 5 and 6.
        ++index;
        result.add(single);
    }
    return result;
}

std::int32_t Page::indexOf(const Scribble& scribble) const {
    return value_->indexOf(scribble);
}

Scribble Page::scribbleAt(std::int32_t index) const {
    return value_->scribbleAt(index);
}

std::int32_t Page::scribbleCount() const {
    return value_->scribbleCount();
}

const InkArray<Scribble>& Page::scribbles() const {
    return value_->scribbles();
}

void Page::status(const char* prefix, std::ostream& os) const {
    value_.status(prefix, os);
}

void Page::statusOfScribbles(const char* prefix, std::ostream& os) const {
    value_->statusOfScribbles(prefix, os);
}

void Page::transferScribblesTo(Page& page) {
    // Counted once, so a transfer onto this very page ends.
    const std::int32_t count = scribbleCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // Nothing is taken off this page. Going through addScribble() lets the target's listeners
        // hear of each scribble.
        page.addScribble(scribbleAt(i));
    }
}

void Page::visitScribbleSet(ScribbleSetWalker& walker) {
    // The count is asked for again on each turn, so the loop stays in range when the walker
    // changes the page. If it deletes scribble 2, the former scribble 3 moves to 2 and the loop
    // continues at 3.
    for (std::int32_t i = 0; i < scribbleCount(); ++i) {
        Scribble scribble = scribbleAt(i);
        walker.thruScribble(scribble);
    }
}

AttributeSet Page::getAttributes() const {
    return value_->getAttributes();
}

void Page::setAttributes(const AttributeSet& attributes) {
    value_->setAttributes(attributes);
    notifyAttributeChanged();
}

void Page::notifyAttributeChanged() {
    // The date is set before the listeners run, so one that asks for the modification date gets
    // the new one.
    value_->setModifyDate(now());
    notifyListeners([&](PageListener& l) { l.updateAttributeChanged(*this); });
}

void Page::notifyScribbleAttributeChanged(const Scribble& scribble) {
    value_->setModifyDate(now());
    notifyListeners([&](PageListener& l) { l.updateScribbleAttributeChanged(*this, scribble); });
}

std::int64_t Page::getCreateDate() const {
    return value_->getCreateDate();
}

std::int64_t Page::getModifyDate() const {
    return value_->getModifyDate();
}

void Page::setModifyDate(std::int64_t time) {
    value_->setModifyDate(time);
}

PageSize Page::getPageSize() const {
    return value_->getPageSize();
}

void Page::setPageSize(const PageSize& size) {
    value_->setPageSize(size);
    notifyListeners([&](PageListener& l) { l.updatePageSizeChanged(*this, size); });
}

Bytes Page::getPageID() const {
    return value_->getPageID();
}

Bytes Page::getOriginID() const {
    return value_->getOriginID();
}

void Page::addListener(const Handle<PageListener>& listener) {
    value_->addListener(listener);
}

void Page::removeListener(const Handle<PageListener>& listener) {
    value_->removeListener(listener);
}

Page Page::clone() const {
    return Page(value_->clone());
}

Page Page::deepclone() const {
    return Page(value_->deepclone());
}

Page Page::rotate(Rotation rotation) const {
    return value_->rotate(rotation);
}

PageSize Page::getMinimumPageSize() const {
    // Starting from a box at the origin keeps (0, 0) inside every union. Ink from (2, 3) to (5, 7)
    // therefore gives 5 by 7, not 3 by 4, and a page without scribbles gives 0 by 0.
    BoundingBox extent(0.0f, 0.0f, 0.0f, 0.0f);
    for (std::int32_t i = 0; i < scribbleCount(); ++i) {
        extent = unionOf(extent, scribbleAt(i).bound());
    }
    return PageSize(extent.ux(), extent.uy());
}

InkArray<Stroke> Page::getSharedStrokes() const {
    InkArray<Stroke> shared;
    for (std::int32_t i = 0; i < scribbleCount(); ++i) {
        const Scribble scribble = scribbleAt(i);
        for (auto e = scribble.getEnumeration(); e.hasMore(); e.advance()) {
            if (const Stroke stroke = e.getItem(); stroke.getSharingCount() > 1) {
                shared.add(stroke);
            }
        }
    }
    return shared;
}

std::int32_t Page::upperLeftScribble() const {
    const PageSize size = getPageSize();
    // Squared distances are compared throughout, which gives the same order without square roots.
    // A page of 10 by 20 starts with a limit of 500, and a corner at (3, 4) lowers it to 25.
    float best = size.width() * size.width() + size.height() * size.height();
    std::int32_t bestIndex = 0;
    for (std::int32_t i = 0; i < scribbleCount(); ++i) {
        const BoundingBox box = scribbleAt(i).bound();
        const float distance = box.lx() * box.lx() + box.ly() * box.ly();
        // The strict comparison keeps the earlier scribble on a tie: after (3, 4), a corner at (5,
        // 0) also gives 25 and does not win.
        if (distance < best) {
            best = distance;
            bestIndex = i;
        }
    }
    // An empty page gives 0 too, so callers must check the count before using the index.
    return bestIndex;
}

bool operator==(const Page& a, const Page& b) {
    // Compares the addresses of the resolved values, not their contents: two pages with equal ink
    // but separate resolved values are different.
    return a.value_->resolve().get() == b.value_->resolve().get();
}

}  // namespace Lumora
