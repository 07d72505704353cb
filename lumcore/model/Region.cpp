/*
 * Keeps a region in touch with the page it lies on. Each region registers a listener of its own
 * with the page; the listener checks that news is about that page and passes it to the region's
 * update methods. The listener points back to the region without owning it, so the link is cut
 * when the region is destroyed or assigned.
 */
#include "lumcore/model/Region.h"

namespace Lumora {

RegionValue::~RegionValue() = default;

// Returns null once the region has let go of the listener, or when the news is about another page;
// the update methods then do nothing.
Region* RegionValue::regionFor(const Page& page) const {
    if (region_ == nullptr || page != region_->pageOnWhich()) {
        return nullptr;
    }
    return region_;
}

void RegionValue::updateAttributeChanged(const Page& page) {
    if (Region* region = regionFor(page)) {
        region->updateAttributeChanged();
    }
}

void RegionValue::updateScribbleAdded(const Page& page, const Scribble& scribble) {
    if (Region* region = regionFor(page)) {
        region->updateScribbleAdded(scribble);
    }
}

void RegionValue::updateScribbleDeleted(const Page& page, const Scribble& scribble,
                                        std::int32_t index) {
    if (Region* region = regionFor(page)) {
        region->updateScribbleDeleted(scribble, index);
    }
}

void RegionValue::updatePageSizeChanged(const Page& page, const PageSize& size) {
    if (Region* region = regionFor(page)) {
        region->updatePageSizeChanged(size);
    }
}

void RegionValue::updateScribbleAttributeChanged(const Page& page, const Scribble& scribble) {
    if (Region* region = regionFor(page)) {
        region->updateScribbleAttributeChanged(scribble);
    }
}

Region::Region(const Page& page) : page_(page), listener_(makeHandle<RegionValue>(this)) {
    attach();
}

// The copy makes a new listener, because a listener can point back to one region only.
Region::Region(const Region& other)
    : ScribbleSet(other), page_(other.page_), listener_(makeHandle<RegionValue>(this)) {
    attach();
}

Region& Region::operator=(const Region& other) {
    if (&other == this) {
        return *this;
    }
    // The listener must leave the old page before page_ changes, since release works on the
    // present page_. Clearing region_ silences it should another handle still hold it.
    release();
    listener_->region_ = nullptr;
    page_ = other.page_;
    listener_ = makeHandle<RegionValue>(this);
    attach();
    return *this;
}

Region::~Region() {
    release();
    listener_->region_ = nullptr;
}

void Region::attach() {
    page_.addListener(listener_);
}

void Region::release() {
    page_.removeListener(listener_);
}

bool Region::isWithinRegion(const Scribble& /*scribble*/) const {
    return true;
}

void Region::status(const char* /*prefix*/, std::ostream& /*os*/) const {}

void Region::statusOfScribbles(const char* /*prefix*/, std::ostream& /*os*/) const {}

void Region::transferScribblesTo(Page& page) {
    // The count is read once, so the loop ends even if adding to the page makes this region grow.
    const std::int32_t count = scribbleCount();
    for (std::int32_t i = 0; i < count; ++i) {
        page.addScribble(scribbleAt(i));
    }
}

void Region::visitScribbleSet(ScribbleSetWalker& walker) {
    // The count is read afresh on each pass, so a walker that shrinks the set does not send the
    // loop past its end.
    for (std::int32_t i = 0; i < scribbleCount(); ++i) {
        Scribble scribble = scribbleAt(i);
        walker.thruScribble(scribble);
    }
}

void Region::updatePageSizeChanged(const PageSize& /*size*/) {}

void Region::updateScribbleAttributeChanged(const Scribble& /*scribble*/) {}

}  // namespace Lumora
