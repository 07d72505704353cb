#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/model/ForwardingPageValue.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageValue.h"

namespace Lumora {

class AttributeDemarshaller;
class FileFormatHandler;

// The value of a page that lives in an ink file: its size, dates and IDs are
// known from the page table, its body is read the first time anything needs
// it. Reading does not make the page dirty; every change made through the
// value does, even one within the second of the last save.
class CachedPageValue : public ForwardingPageValue {
public:
    // Where the body lies in the file and whether it still matches it.
    struct Place {
        std::int32_t offset = -1;
        std::int32_t size = 0;
        bool dirty = false;
        std::int64_t rememberedModifyDate = 0;
    };

    // An unread page; owner keeps handler and demarshaller alive until read.
    CachedPageValue(Handle<PageValue> inner, FileFormatHandler* handler,
                    AttributeDemarshaller* demarshaller, Handle<TakesHandle> owner,
                    std::int32_t offset, std::int32_t size);
    // A page held in memory, new and dirty.
    explicit CachedPageValue(Handle<PageValue> inner);
    ~CachedPageValue() override;

    Handle<PageValue> resolve() override;

    // Reads the body now when it has not been read. A failed read leaves the
    // page unread and without any of the partly read ink, and keeps why.
    void read();
    // Why the last read failed; empty once the page has been read.
    const std::string& damage() const { return damage_; }
    bool isDirty() const;
    void setDirty(bool dirty);
    const Place& place() const { return place_; }
    void setPlace(const Place& place) { place_ = place; }
    void setOffsetAndSize(std::int32_t offset, std::int32_t size);
    const Handle<PageValue>& inner() const { return inner_; }

private:
    PageValue& held() const override { return *inner_; }
    void readContent() override { read(); }
    void changed() override { place_.dirty = true; }

    Handle<PageValue> inner_;
    FileFormatHandler* handler_ = nullptr;
    AttributeDemarshaller* demarshaller_ = nullptr;
    Handle<TakesHandle> owner_;
    Place place_;
    std::string damage_;
};

// A page whose value may be a cached one, with access to its file place.
class CachedPage : public Page {
public:
    // A plain page in memory.
    explicit CachedPage(const PageSize& size = PageSize::_letterSize, std::int64_t time = 0);
    // A page that lives in a file, unread and clean.
    CachedPage(FileFormatHandler* handler, AttributeDemarshaller* demarshaller,
               Handle<TakesHandle> owner, std::int32_t offset, std::int32_t size,
               const PageSize& pageSize, std::int64_t created, std::int64_t modified,
               const Bytes& originID, const Bytes& pageID);
    // A copy of any page. A page that is not cached, or one copied with
    // detach, gets a new cached value without file place: new and dirty.
    // Otherwise the copy shares the cached value.
    CachedPage(const Page& page, bool detach);
    CachedPage(const CachedPage& other);
    CachedPage& operator=(const CachedPage& other);
    ~CachedPage() override;

    void readFromStorage() const;
    std::int32_t getFileOffset() const;
    std::int32_t getFileSize() const;
    // Nothing happens to a page that is not cached.
    void setOffsetAndSize(std::int32_t offset, std::int32_t size, bool clean) const;
    bool isDirty() const;
    void setDirty(bool dirty) const;
    bool isUnread() const;
    bool isReferenced() const;
    // The cached value, or null for a plain page.
    CachedPageValue* cachedValue() const;

    void status(const char* prefix, std::ostream& os) const override;
    void statusOfScribbles(const char* prefix, std::ostream& os) const override;
};

// Reads `page` when it is an unread page of a file and answers what keeps it
// from being read: empty for a page that reads, or that lives in memory. A
// damaged page stays unread, so that nothing is written from it.
std::string pageDamage(const Page& page);

// One status line of a page's state: read, dirty, offset and size in hex.
void writePageState(std::ostream& os, const CachedPage& page);

}  // namespace Lumora
