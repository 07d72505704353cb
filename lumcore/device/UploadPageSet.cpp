/*
 * Keeps an upload's pages either in a map keyed by page index, while sparse() holds, or in the
 * base class's full list. Slots are opened first, pages are put into them next, and finishReading
 * comes last, since it sets the page size that pending slots take. A slot with no map entry is
 * answered from the placeholder or from the time of its opening, and `reading_` decides which.
 */
#include "lumcore/device/UploadPageSet.h"

#include <vector>

namespace Lumora {

UploadPageSetValue::UploadPageSetValue(const Page& placeholder) : placeholder_(placeholder) {
    holdSparse(0);
}

UploadPageSetValue::~UploadPageSetValue() = default;

void UploadPageSetValue::openSlots(std::int32_t count, std::int64_t time) {
    const std::int32_t open = pageCount();
    if (count <= open) {
        return;
    }
    // The early return above keeps the keys rising, so each opening starts its own run of slots.
    openings_.emplace(open, time);
    if (sparse()) {
        holdSparse(count);
        return;
    }
    for (std::int32_t i = open; i < count; ++i) {
        addPage(placeholder_);
    }
}

void UploadPageSetValue::putPage(std::int32_t index, const Page& page) {
    if (sparse()) {
        pages_.insert_or_assign(index, page);
        return;
    }
    // An open slot already holds a page in the list, so that one is taken out first to keep the
    // count.
    deletePageAt(index);
    insertPageAt(page, index);
}

void UploadPageSetValue::finishReading(const PageSize& pageSize) {
    pageSize_ = pageSize;
    reading_ = false;
    if (sparse()) {
        return;
    }
    // The list was wanted while reading: its placeholders are replaced in
    // one pass, taking the pages off the end and putting them back, since
    // replacing them one by one in place shifts the rest of the list each
    // time.
    const std::int32_t count = pageCount();
    std::vector<Page> list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        list.push_back(pageAt(i));
    }
    for (std::int32_t i = count - 1; i >= 0; --i) {
        deletePageAt(i);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const Page& page = list[static_cast<std::size_t>(i)];
        addPage(page == placeholder_ ? pendingPage(i) : page);
    }
}

std::int32_t UploadPageSetValue::pagesBuilt() const {
    return static_cast<std::int32_t>(pages_.size());
}

Page UploadPageSetValue::sparsePageAt(std::int32_t number) {
    if (const auto found = pages_.find(number); found != pages_.end()) {
        return found->second;
    }
    // The placeholder is not stored, or the slot would still hold it after reading.
    if (reading_) {
        return placeholder_;
    }
    const Page made = pendingPage(number);
    pages_.emplace(number, made);
    return made;
}

std::int32_t UploadPageSetValue::sparseIndexOf(const Page& page) {
    for (const auto& [number, candidate] : pages_) {
        if (candidate == page) {
            return number;
        }
    }
    const std::int32_t count = pageCount();
    if (!reading_ || page != placeholder_) {
        return count;
    }
    // The placeholder stands in every pending slot; the first one answers.
    std::int32_t first = 0;
    while (first < count && pages_.contains(first)) {
        ++first;
    }
    return first;
}

Page UploadPageSetValue::pendingPage(std::int32_t index) const {
    // Steps back to the last opening at or before the index. With openings at 0 and 3, index 2
    // takes the time of 0 and index 4 that of 3.
    auto opening = openings_.upper_bound(index);
    const std::int64_t time = opening == openings_.begin() ? 0 : (--opening)->second;
    return Page(pageSize_, time);
}

UploadPageSet::UploadPageSet(const Handle<UploadPageSetValue>& value)
    : PageSet(Handle<PageSetValue>(value)) {}

}  // namespace Lumora
