#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lumcore/model/Attribute.h"
#include "lumcore/model/AttributeSet.h"

namespace Lumora {

class BookmarkAttribute;
using BookmarkAttributeFactory = AttributeFactoryOf<BookmarkAttribute>;

// A mark on a page: a user's bookmark or a page number from the device. A
// page keeps every bookmark added to it.
class BookmarkAttribute : public AggregatableAttribute {
public:
    static constexpr const char* className = "lumora.util.BookmarkAttribute";
    static BookmarkAttributeFactory factory;

    // "-bookmark-", stamped now.
    BookmarkAttribute();
    // "-page N-" with N = pageIndex + 1.
    BookmarkAttribute(std::int64_t timestamp, std::int32_t pageIndex);
    BookmarkAttribute(std::int64_t timestamp, std::string text)
        : text_(std::move(text)), timestamp_(timestamp) {}
    ~BookmarkAttribute() override;

    const std::string& text() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    std::int64_t timestamp() const { return timestamp_; }
    void setTimestamp(std::int64_t timestamp) { timestamp_ = timestamp; }

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }
    bool mustBeUnique() const override { return false; }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page& page) override;
    Bytes marshall(const PageSet&) override { return Bytes(); }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes& payload, std::int32_t version, Page& page) override;
    void demarshall(const Bytes&, std::int32_t, PageSet&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}

    // A new set of the page's bookmarks, in order.
    static AttributeSet getBookmarks(const Page& page);

private:
    std::string text_;
    std::int64_t timestamp_;
};

}  // namespace Lumora
