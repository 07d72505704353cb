/*
 * Keeps an ordered list of pages in memory with the attributes and listeners of the set. The base
 * value looks after attributes and sharing; the in-memory value adds the page list and checks
 * insertion, lookup and move indexes before it touches the array. No method here tells listeners
 * of a change, so that is left to the caller.
 */
#include "lumcore/model/PageSetValue.h"

#include <ostream>
#include <utility>

#include "lumcore/base/ArrayIndex.h"
#include "lumcore/base/Exception.h"

namespace Lumora {
namespace {

// Failures inside a page set value name it as their source.
template <class Action>
auto prefixed(Action&& action) {
    // Exception and its derived types come out as InkException with a longer text: "bad" becomes
    // "PageSetValue:: bad". Anything else passes through unchanged.
    try {
        return std::forward<Action>(action)();
    } catch (const Exception& e) {
        throw InkException("PageSetValue:: " + e.getMessage());
    }
}

// The limit is the last index allowed, not the count: with 3 pages a lookup passes 2 and an
// insertion passes 3.
void checkIndex(std::int32_t index, std::int32_t limit) {
    prefixed([&] { detail::checkArrayIndex("InkArray<>", index, limit); });
}

}  // namespace

PageSetValue::~PageSetValue() = default;

void PageSetValue::replace(PageSetValue& other) {
    if (&other != this) {
        shareListenersAndAttributes(other);
    }
}

void PageSetValue::shareListenersAndAttributes(const PageSetValue& other) {
    Talker::operator=(other);
    attributes_ = other.attributes_;
}

AttributeSet PageSetValue::getAttributes() const {
    AttributeSet copy;
    for (auto e = attributes_.getEnumeration(); e.hasMore(); e.advance()) {
        copy.addAttribute(e.getItem());
    }
    return copy;
}

void PageSetValue::setAttributes(const AttributeSet& attributes) {
    // The new set is filled before it takes the member's place, so a failure part way leaves the
    // old attributes. Values that shared the old set keep it.
    AttributeSet replacement;
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
        replacement.addAttribute(e.getItem());
    }
    attributes_ = replacement;
}

SimplePageSetValue::~SimplePageSetValue() = default;

SimplePageSetValue& SimplePageSetValue::operator=(const SimplePageSetValue& other) {
    if (&other != this) {
        shareListenersAndAttributes(other);
        pages_ = other.pages_;
    }
    return *this;
}

void SimplePageSetValue::replace(PageSetValue& other) {
    // Without this test a value replaced by itself would add its own pages a second time.
    if (&other == this) {
        return;
    }
    PageSetValue::replace(other);
    prefixed([&] {
        // Counted first: the two values may hand pages to each other's lists.
        const InkArray<Page> taken = other.pages();
        for (std::int32_t i = 0; i < taken.size(); ++i) {
            addPage(taken.at(i));
        }
    });
}

void SimplePageSetValue::addPage(const Page& page) {
    pages_.add(page);
}

void SimplePageSetValue::deletePageAt(std::int32_t index) {
    pages_.removeAt(index);
}

void SimplePageSetValue::movePageAt(std::int32_t from, std::int32_t to) {
    // Both indexes are checked before the list changes, so a bad one leaves the order as it was.
    // With A B C D, moving 0 to 2 gives B C D and then B C A D.
    const Page page = pageAt(from);
    // After the removal the target may be anything up to the new count.
    checkIndex(to, pages_.size() - 1);
    pages_.removeAt(from);
    pages_.insertAt(page, to);
}

std::int32_t SimplePageSetValue::indexOf(const Bytes& pageID) {
    const std::int32_t count = pages_.size();
    for (std::int32_t i = 0; i < count; ++i) {
        if (pages_.at(i).getPageID() == pageID) {
            return i;
        }
    }
    return count;
}

std::int32_t SimplePageSetValue::indexOf(const Page& page) {
    const std::int32_t count = pages_.size();
    for (std::int32_t i = 0; i < count; ++i) {
        if (pages_.at(i) == page) {
            return i;
        }
    }
    return count;
}

void SimplePageSetValue::insertPageAt(const Page& page, std::int32_t index) {
    checkIndex(index, pages_.size());
    pages_.insertAt(page, index);
}

Page SimplePageSetValue::pageAt(std::int32_t index) {
    checkIndex(index, pages_.size() - 1);
    return pages_.at(index);
}

void SimplePageSetValue::statusOfPages(const char* prefix, std::ostream& os) {
    os << (prefix ? prefix : "") << "InkArray<>'s size == " << pages_.size() << '\n';
    for (std::int32_t i = 0; i < pages_.size(); ++i) {
        const Page page = pages_.at(i);
        os << "\t\t& (Pointer # " << i
           << ") == " << static_cast<const void*>(page.getPageValue().get()) << '\n';
        page.status("\t\tContents of Pointer: ", os);
    }
}

}  // namespace Lumora
