#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/base/Talker.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"

namespace Lumora {

// The store behind a page set.
class PageSetValue : public TakesHandle, public Talker {
public:
    ~PageSetValue() override;

    // Shares the other value's listener set and attribute set; derived
    // values then take over its pages.
    virtual void replace(PageSetValue& other);
    virtual void addPage(const Page& page) = 0;
    virtual void deletePageAt(std::int32_t index) = 0;
    virtual void movePageAt(std::int32_t from, std::int32_t to) = 0;
    virtual const InkArray<Page>& pages() = 0;
    virtual std::int32_t indexOf(const Bytes& pageID) = 0;
    virtual std::int32_t indexOf(const Page& page) = 0;
    virtual void insertPageAt(const Page& page, std::int32_t index) = 0;
    virtual Page pageAt(std::int32_t index) = 0;
    virtual std::int32_t pageCount() = 0;
    virtual void statusOfPages(const char* prefix, std::ostream& os) = 0;

    // A new set holding the value's attribute objects.
    AttributeSet getAttributes() const;
    // The value's set becomes a new one holding the given attributes.
    void setAttributes(const AttributeSet& attributes);

    using Talker::addListener;
    using Talker::removeListener;

protected:
    PageSetValue() = default;
    PageSetValue(const PageSetValue&) = delete;
    PageSetValue& operator=(const PageSetValue&) = delete;

    // The shared part of replace and of assignment.
    void shareListenersAndAttributes(const PageSetValue& other);

private:
    AttributeSet attributes_;
};

// A page set held in memory.
class SimplePageSetValue : public PageSetValue {
public:
    SimplePageSetValue() = default;
    explicit SimplePageSetValue(const InkArray<Page>& pages) : pages_(pages) {}
    ~SimplePageSetValue() override;

    // Shares listeners and attributes, then drops its own pages for copies
    // of the other's handles.
    SimplePageSetValue& operator=(const SimplePageSetValue& other);

    void replace(PageSetValue& other) override;
    void addPage(const Page& page) override;
    void deletePageAt(std::int32_t index) override;
    void movePageAt(std::int32_t from, std::int32_t to) override;
    const InkArray<Page>& pages() override { return pages_; }
    std::int32_t indexOf(const Bytes& pageID) override;
    std::int32_t indexOf(const Page& page) override;
    void insertPageAt(const Page& page, std::int32_t index) override;
    Page pageAt(std::int32_t index) override;
    std::int32_t pageCount() override { return pages_.size(); }
    void statusOfPages(const char* prefix, std::ostream& os) override;

private:
    InkArray<Page> pages_;
};

}  // namespace Lumora
