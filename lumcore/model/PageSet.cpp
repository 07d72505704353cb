/*
 * Forwards operations on a set of pages to a shared value and tells the listeners registered on
 * it. Additions and moves are reported after the value has changed, but a deletion is reported
 * before it. Copies of a set share the value and its listeners, whereas clone() and deepclone()
 * build a set with a value of its own.
 */
#include "lumcore/model/PageSet.h"

#include <ostream>

#include "lumcore/base/Listener.h"
#include "lumcore/model/PageSetValue.h"

namespace Lumora {

PageSetWalker::~PageSetWalker() = default;

PageSet::PageSet() : value_(makeHandle<SimplePageSetValue>()) {}
PageSet::PageSet(const InkArray<Page>& pages) : value_(makeHandle<SimplePageSetValue>(pages)) {}
PageSet::PageSet(Handle<PageSetValue> value) : value_(std::move(value)) {}
PageSet::PageSet(const PageSet& other) = default;
PageSet& PageSet::operator=(const PageSet& other) = default;
PageSet::~PageSet() = default;

template <class Notify>
void PageSet::notifyListeners(Notify&& notify) const {
    for (auto e = value_->getListenerEnumeration(); e.hasMore(); e.advance()) {
        if (const Handle<PageSetListener> listener(e.getItem()); listener) {
            notify(*listener);
        }
    }
}

void PageSet::addPage(const Page& page) {
    value_->addPage(page);
    notifyListeners([&](PageSetListener& l) { l.updatePageAdded(*this, page); });
}

void PageSet::insertPageAt(const Page& page, std::int32_t index) {
    value_->insertPageAt(page, index);
    notifyListeners([&](PageSetListener& l) { l.updatePageAdded(*this, page); });
}

void PageSet::deletePageAt(std::int32_t index) {
    if (index < 0 || index >= pageCount()) {
        return;
    }
    const Page page = value_->pageAt(index);
    // Told before the deletion, the reverse of Page::deleteScribbleAt(): during the callback the
    // page still counts in pageCount() and still sits at this index.
    notifyListeners([&](PageSetListener& l) { l.updatePageDeleted(*this, page, index); });
    value_->deletePageAt(index);
}

void PageSet::remove(const Page& page) {
    deletePageAt(indexOf(page));
}

void PageSet::movePageAt(std::int32_t from, std::int32_t to) {
    const std::int32_t count = pageCount();
    // The target must be an existing position: with three pages, 0 to 2 are accepted and 3 is
    // refused rather than taken as the end. Equal positions pass the check and are still reported
    // as a move.
    if (from < 0 || from >= count || to < 0 || to >= count) {
        return;
    }
    value_->movePageAt(from, to);
    notifyListeners([&](PageSetListener& l) { l.updatePageMoved(*this, from, to); });
}

std::int32_t PageSet::indexOf(const Page& page) const {
    return value_->indexOf(page);
}

std::int32_t PageSet::indexOf(const Bytes& pageID) const {
    return value_->indexOf(pageID);
}

Page PageSet::pageAt(std::int32_t index) const {
    return value_->pageAt(index);
}

std::int32_t PageSet::pageCount() const {
    return value_->pageCount();
}

const InkArray<Page>& PageSet::pages() const {
    return value_->pages();
}

AttributeSet PageSet::getAttributes() const {
    return value_->getAttributes();
}

void PageSet::setAttributes(const AttributeSet& attributes) {
    value_->setAttributes(attributes);
    notifyAttributeChanged();
}

void PageSet::notifyAttributeChanged() {
    // Unlike the method of the same name in Page, it sets no modification date.
    notifyListeners([&](PageSetListener& l) { l.updateAttributeChanged(*this); });
}

void PageSet::addListener(const Handle<PageSetListener>& listener) {
    value_->addListener(listener);
}

void PageSet::removeListener(const Handle<PageSetListener>& listener) {
    value_->removeListener(listener);
}

PageEnumeration PageSet::getEnumeration() const {
    return PageEnumeration(*this);
}

void PageSet::visitPageSet(PageSetWalker& walker) {
    for (std::int32_t i = 0; i < pageCount(); ++i) {
        // The walker gets a local copy that shares its value with the page in the set. Ink it adds
        // shows up in the set, but assigning another page to the parameter replaces nothing.
        Page page = value_->pageAt(i);
        walker.thruPage(page);
    }
}

PageSet PageSet::clone() const {
    PageSet copy(pages());
    // Only the attributes are cloned. The pages are passed on as they are and share their values
    // with the originals, so a change to a page's ink shows in both sets.
    copy.value_->setAttributes(value_->getAttributes().clone());
    return copy;
}

PageSet PageSet::deepclone() const {
    PageSet copy;
    for (std::int32_t i = 0; i < pageCount(); ++i) {
        // Page::deepclone() gives each copy a new page ID and keeps the origin ID, so the two sets
        // have no page values in common.
        copy.addPage(pageAt(i).deepclone());
    }
    copy.value_->setAttributes(value_->getAttributes().deepclone());
    return copy;
}

void PageSet::replace(const PageSet& other) {
    // No listener is told from here, unlike the other methods that change the set.
    value_->replace(*other.value_);
}

void PageSet::status(const char* prefix, std::ostream& os) const {
    value_.status(prefix, os);
}

void PageSet::statusOfPages(const char* prefix, std::ostream& os) const {
    value_->statusOfPages(prefix, os);
}

void PageEnumeration::advance() {
    // The count is asked for on each call and the index stops there: with three pages it stays at
    // 3 however often this is called.
    if (index_ < set_->pageCount()) {
        ++index_;
    }
}

}  // namespace Lumora
