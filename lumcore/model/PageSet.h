#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"

namespace Lumora {

class PageEnumeration;
class PageSetListener;
class PageSetValue;

// Receives the pages of a set one by one, in order.
class PageSetWalker {
public:
    PageSetWalker() = default;
    PageSetWalker(const PageSetWalker&) = default;
    PageSetWalker& operator=(const PageSetWalker&) = default;
    virtual ~PageSetWalker();

    virtual void thruPage(Page& page) = 0;
};

// An ordered list of pages with attributes and listeners: a notebook, a pad,
// an upload, a search result. Copies share one value. Listeners are told
// after pages are added or moved and after the attributes change, but
// before a page is deleted.
class PageSet {
public:
    PageSet();
    explicit PageSet(const InkArray<Page>& pages);
    PageSet(const PageSet& other);
    PageSet& operator=(const PageSet& other);
    ~PageSet();

    void addPage(const Page& page);
    // Listeners are told of the addition, not of the index.
    void insertPageAt(const Page& page, std::int32_t index);
    // Bad indexes, and pages not in the set, do nothing.
    void deletePageAt(std::int32_t index);
    void remove(const Page& page);
    void movePageAt(std::int32_t from, std::int32_t to);

    // The first equal page, or pageCount() when there is none.
    std::int32_t indexOf(const Page& page) const;
    // The first page with this ID (compared byte for byte), or pageCount().
    std::int32_t indexOf(const Bytes& pageID) const;
    Page pageAt(std::int32_t index) const;
    std::int32_t pageCount() const;
    const InkArray<Page>& pages() const;

    AttributeSet getAttributes() const;
    void setAttributes(const AttributeSet& attributes);
    void notifyAttributeChanged();

    void addListener(const Handle<PageSetListener>& listener);
    void removeListener(const Handle<PageSetListener>& listener);

    PageEnumeration getEnumeration() const;
    void visitPageSet(PageSetWalker& walker);

    // The same pages in a new set, without listeners.
    PageSet clone() const;
    // Deep copies of the pages: new page IDs, the same origin IDs.
    PageSet deepclone() const;

    void status(const char* prefix, std::ostream& os) const;
    void statusOfPages(const char* prefix, std::ostream& os) const;

    const Handle<PageSetValue>& getPageSetValue() const { return value_; }

    friend bool operator==(const PageSet& a, const PageSet& b) {
        return a.value_.get() == b.value_.get();
    }

protected:
    explicit PageSet(Handle<PageSetValue> value);
    // Takes over the other set's contents and shares its listeners.
    void replace(const PageSet& other);

private:
    template <class Notify>
    void notifyListeners(Notify&& notify) const;

    Handle<PageSetValue> value_;
};

inline bool operator!=(const PageSet& a, const PageSet& b) {
    return !(a == b);
}

// Walks a page set, which must outlive the enumeration.
class PageEnumeration : public Enumeration<Page> {
public:
    explicit PageEnumeration(const PageSet& set) : set_(&set) {}

    void advance() override;
    Page getItem() const override { return set_->pageAt(index_); }
    bool hasMore() const override { return index_ < set_->pageCount(); }
    void restart() override { index_ = 0; }

private:
    const PageSet* set_;
    std::int32_t index_ = 0;
};

}  // namespace Lumora
