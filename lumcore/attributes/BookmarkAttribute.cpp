/*
 * Stores a page bookmark as a time followed by a UTF text and reads it back in that order. Only
 * the page overloads carry data; those for scribbles and page sets give empty payloads.
 */
#include "lumcore/attributes/BookmarkAttribute.h"

#include <ctime>

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Page.h"

namespace Lumora {

constinit BookmarkAttributeFactory BookmarkAttribute::factory;

BookmarkAttribute::BookmarkAttribute()
    : text_("-bookmark-"), timestamp_(static_cast<std::int64_t>(std::time(nullptr))) {}

// The index is widened before 1 is added, so index 0 gives "-page 1-" and the largest 32-bit index
// gives "-page 2147483648-" without overflow.
BookmarkAttribute::BookmarkAttribute(std::int64_t timestamp, std::int32_t pageIndex)
    : text_("-page " + std::to_string(static_cast<std::int64_t>(pageIndex) + 1) + "-"),
      timestamp_(timestamp) {}

BookmarkAttribute::~BookmarkAttribute() = default;

Handle<Attribute> BookmarkAttribute::clone() {
    return makeHandle<BookmarkAttribute>(timestamp_, text_);
}

Bytes BookmarkAttribute::marshall(const Page&) {
    return payload::write([this](InkOutputStream& out) {
        out.writeSDKTime(timestamp_);
        out.writeUTF(text_);
    });
}

void BookmarkAttribute::demarshall(const Bytes& bytes, std::int32_t, Page&) {
    try {
        InkInputStream in(bytes, 0);
        // The stream hands over a short time without complaint.
        if (in.available() < 8) {
            throw IOException("end of file");
        }
        const std::int64_t timestamp = in.readSDKTime();
        text_ = in.readUTF();
        // Assigned last, after the text has been read, so a payload that fails part-way leaves
        // both old values in place.
        timestamp_ = timestamp;
    } catch (const IOException& e) {
        throw payload::readError(className, e);
    }
}

AttributeSet BookmarkAttribute::getBookmarks(const Page& page) {
    return page.getAttributes().getAttributeSetOfClass(className);
}

}  // namespace Lumora
