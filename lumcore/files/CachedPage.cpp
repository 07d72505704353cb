/*
 * Keeps a page's body in its file until something needs it, and tracks whether the page still
 * matches the file. CachedPageValue wraps an inner value: while unread, the inner value has the
 * page's size, dates and IDs, and read() swaps in a filled one and lets go of the file objects.
 * CachedPage finds that wrapper through a cast at each call, so its methods also work on plain
 * pages, with fixed answers. Copies can share one wrapper, and then a read or a change of place
 * through one copy shows in the others.
 */
#include "lumcore/files/CachedPage.h"

#include <ostream>
#include <string>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/base/Listener.h"
#include "lumcore/files/FileFormatHandler.h"

namespace Lumora {

CachedPageValue::CachedPageValue(Handle<PageValue> inner, FileFormatHandler* handler,
                                 AttributeDemarshaller* demarshaller, Handle<TakesHandle> owner,
                                 std::int32_t offset, std::int32_t size)
    : ForwardingPageValue(true),
      inner_(std::move(inner)),
      handler_(handler),
      demarshaller_(demarshaller),
      owner_(std::move(owner)) {
    place_.offset = offset;
    place_.size = size;
    // The date is remembered as the page starts out, so isDirty() answers false until something
    // changes.
    place_.rememberedModifyDate = inner_->getModifyDate();
}

CachedPageValue::CachedPageValue(Handle<PageValue> inner)
    : ForwardingPageValue(false), inner_(std::move(inner)) {
    place_.dirty = true;
    place_.rememberedModifyDate = inner_->getModifyDate();
}

CachedPageValue::~CachedPageValue() = default;

// Fills a new value from the file and puts it in place of inner_ only once everything has
// succeeded. Throws when the body cannot be read; a later call then tries again with the same
// handler and offset.
void CachedPageValue::read() {
    if (!unread_) {
        return;
    }
    // Cleared first, so that what the read itself asks of the page does not
    // start another read.
    unread_ = false;
    // The body goes into a fresh value: a read that fails part-way must not
    // leave half a page behind for the retry to add to.
    Handle<PageValue> fresh = makeHandle<SimplePageValue>(
        inner_->getPageSize(), inner_->getCreateDate(), inner_->getOriginID(), inner_->getPageID());
    // Taken before the read because filling the page may move its modify date. Put back unchanged
    // below, it still equals the remembered date, and the page stays clean.
    const std::int64_t modified = inner_->getModifyDate();
    try {
        if (!handler_) {
            throw FileFormatException("Cached page has no file to read from");
        }
        Page page(fresh);
        handler_->readPageAt(page, place_.offset, demarshaller_);
        // A body that ends before or after its place was read from damaged
        // bytes (zeros read as an empty page): it is not this page.
        const std::int64_t length = handler_->lastPageLength();
        // A negative length or a place without a size skips the check. With a size of 120 and 80
        // bytes read, the page is refused with "80 of 120 bytes read".
        if (length >= 0 && place_.size > 0 && length != place_.size) {
            throw FileFormatException("the page's ink does not fill its place in the file (" +
                                      std::to_string(length) + " of " +
                                      std::to_string(place_.size) + " bytes read)");
        }
    } catch (const Exception& e) {
        unread_ = true;
        damage_ = e.getMessage();
        throw;
    }
    damage_.clear();
    fresh->setModifyDate(modified);
    inner_ = fresh;
    // The file objects are dropped only after a good read, since a retry needs them. The owner
    // keeps both pointers valid, so they are cleared before it is released.
    handler_ = nullptr;
    demarshaller_ = nullptr;
    owner_.reset();
    // The listeners this value held while unread move to the read page; the
    // forwarding overrides would reach the read page itself.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): see above
    for (auto e = PageValue::getListenerEnumeration(); e.hasMore(); e.advance()) {
        const Handle<Listener> listener = e.getItem();
        PageValue::removeListener(listener);  // NOLINT(bugprone-parent-virtual-call): as above
        inner_->addListener(listener);
    }
}

// While unread, the wrapper must stay in the path, as it is what starts the read. Afterwards
// callers get the inner value and go round the wrapper.
Handle<PageValue> CachedPageValue::resolve() {
    if (unread_) {
        return Handle<PageValue>(this);
    }
    return inner_->resolve();
}

bool CachedPageValue::isDirty() const {
    if (inner_.isNull()) {
        return false;
    }
    // Two signs of a change are needed: the flag catches changes made through this wrapper, the
    // date those made directly on the inner value, for example by a holder of what resolve()
    // returned.
    return place_.dirty || inner_->getModifyDate() != place_.rememberedModifyDate;
}

void CachedPageValue::setDirty(bool dirty) {
    place_.dirty = dirty;
    // Without the new date, a page marked clean after an edit would still count as dirty.
    place_.rememberedModifyDate = inner_->getModifyDate();
}

void CachedPageValue::setOffsetAndSize(std::int32_t offset, std::int32_t size) {
    place_.offset = offset;
    place_.size = size;
}

CachedPage::CachedPage(const PageSize& size, std::int64_t time) : Page(size, time) {}

CachedPage::CachedPage(FileFormatHandler* handler, AttributeDemarshaller* demarshaller,
                       Handle<TakesHandle> owner, std::int32_t offset, std::int32_t size,
                       const PageSize& pageSize, std::int64_t created, std::int64_t modified,
                       const Bytes& originID, const Bytes& pageID)
    : Page([&] {
          // A creation time not above 0 would be taken as "now".
          auto inner =
              makeHandle<SimplePageValue>(pageSize, created > 0 ? created : 1, originID, pageID);
          // Must come before the wrapper is made, which remembers this date as the clean one.
          inner->setModifyDate(modified);
          return Handle<PageValue>(makeHandle<CachedPageValue>(
              std::move(inner), handler, demarshaller, std::move(owner), offset, size));
      }()) {}

namespace {

// The new wrappers hold the same inner value as the source, not a copy of its ink. Sharing the
// cached value keeps its file place and its unread state.
Handle<PageValue> copyValue(const Page& page, bool detach) {
    const Handle<PageValue>& value = page.getPageValue();
    const Handle<CachedPageValue> cached(value);
    if (cached.isNull()) {
        return makeHandle<CachedPageValue>(value);
    }
    if (!detach) {
        return value;
    }
    // A new wrapper has no handler to read with, so the body must be there first. For a damaged
    // page this throws and no copy is made.
    cached->read();
    return makeHandle<CachedPageValue>(cached->inner());
}

}  // namespace

CachedPage::CachedPage(const Page& page, bool detach) : Page(copyValue(page, detach)) {}

CachedPage::CachedPage(const CachedPage& other) = default;
CachedPage& CachedPage::operator=(const CachedPage& other) = default;
CachedPage::~CachedPage() = default;

CachedPageValue* CachedPage::cachedValue() const {
    return dynamic_cast<CachedPageValue*>(getPageValue().get());
}

// Const covers only the page's handle; the value behind it is changed, for every page that shares
// it.
void CachedPage::readFromStorage() const {
    if (CachedPageValue* value = cachedValue()) {
        value->read();
    }
}

std::int32_t CachedPage::getFileOffset() const {
    const CachedPageValue* value = cachedValue();
    return value ? value->place().offset : -1;
}

std::int32_t CachedPage::getFileSize() const {
    const CachedPageValue* value = cachedValue();
    return value ? value->place().size : 0;
}

void CachedPage::setOffsetAndSize(std::int32_t offset, std::int32_t size, bool clean) const {
    if (CachedPageValue* value = cachedValue()) {
        value->setOffsetAndSize(offset, size);
        if (clean) {
            value->setDirty(false);
        }
    }
}

bool CachedPage::isDirty() const {
    const CachedPageValue* value = cachedValue();
    // A plain page has no bytes in a file that it could match, so it always counts as dirty, even
    // after setDirty(false).
    return !value || value->isDirty();
}

void CachedPage::setDirty(bool dirty) const {
    if (CachedPageValue* value = cachedValue()) {
        value->setDirty(dirty);
    }
}

bool CachedPage::isUnread() const {
    const CachedPageValue* value = cachedValue();
    return value && value->isUnread();
}

bool CachedPage::isReferenced() const {
    // This page's own handle counts as one, so anything above 1 means another holder.
    return getPageValue()->getRefs() > 1;
}

// Tries the read anew at each call while the page is damaged. After a good read the page no longer
// depends on the file.
std::string pageDamage(const Page& page) {
    auto* value = dynamic_cast<CachedPageValue*>(page.getPageValue().get());
    if (value == nullptr || !value->isUnread()) {
        return {};
    }
    try {
        value->read();
    } catch (const Exception&) {
        return value->damage();
    }
    return {};
}

// An unread clean page at offset 420 with size 300 prints "unread at offset 1a4 with size 12c".
// The stream is set back to decimal for whatever is written next.
void writePageState(std::ostream& os, const CachedPage& page) {
    os << (page.isUnread() ? "unread" : "present");
    if (page.isDirty()) {
        os << ", dirty";
    }
    // Offsets print as their 32-bit pattern, so -1 reads ffffffff.
    os << " at offset " << std::hex << static_cast<std::uint32_t>(page.getFileOffset())
       << " with size " << static_cast<std::uint32_t>(page.getFileSize()) << std::dec << '\n';
}

void CachedPage::status(const char*, std::ostream& os) const {
    os << "\t\t& (Page) ";
    writePageState(os, *this);
}

// Prints nothing, and so does not cause an unread page to be read.
void CachedPage::statusOfScribbles(const char*, std::ostream&) const {}

}  // namespace Lumora
