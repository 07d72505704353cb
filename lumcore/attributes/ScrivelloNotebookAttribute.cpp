/*
 * Keeps a table of named page sections in step with a page set, in both directions. Changes made
 * on the page set arrive through the listener and adjust counts and first pages. Changes asked for
 * here, such as moving a section or a page, update both the table and the page set, with listening
 * off so that they are not counted twice. The non-empty sections lie one after another, so when a
 * page or section changes place, the sections it passes must shift. Loading reads the table first
 * and only then starts listening.
 */
#include "lumcore/attributes/ScrivelloNotebookAttribute.h"

#include <algorithm>
#include <vector>

#include "lumcore/attributes/Payload.h"
#include "lumcore/base/ArrayIndex.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {

namespace {

// Switches a notebook attribute's listening off for a scope and back on
// after it, also when a page set operation throws.
class UpdatesOff {
public:
    explicit UpdatesOff(ScrivelloNotebookAttribute& attribute) : attribute_(attribute) {
        attribute_.disableUpdates();
    }
    // A copy's destructor would switch listening back on while the first object's scope is still
    // running.
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;
    ~UpdatesOff() { attribute_.enableUpdates(); }

private:
    ScrivelloNotebookAttribute& attribute_;
};

// One past the section's last page, without overflow for damaged counts.
std::int64_t endOf(const ScrivelloNotebookAttributeSection& section) {
    return static_cast<std::int64_t>(section.firstPage) + section.pageCount;
}

// Page indexes and counts a page set can have, with room for the edits that
// follow; a damaged payload must not make the section arithmetic overflow.
bool isPlausible(std::int32_t firstPage, std::int32_t pageCount) {
    // Both values stay below 1073741824, so their sum is at most 2147483646 and still fits 32
    // bits. A first page of -1 is let through because it marks an empty section.
    constexpr std::int32_t limit = 1 << 30;
    return firstPage >= -1 && firstPage < limit && pageCount >= 0 && pageCount < limit;
}

}  // namespace

constinit ScrivelloNotebookAttributeFactory ScrivelloNotebookAttribute::factory;

ScrivelloNotebookAttributeSection::~ScrivelloNotebookAttributeSection() = default;

ScrivelloNotebookAttribute::Listener::~Listener() = default;

void ScrivelloNotebookAttribute::Listener::updatePageAdded(const PageSet& pageSet,
                                                           const Page& page) {
    // The attribute works with indexes, so the page is looked up in the page set, where it must
    // already have its new place.
    attribute_->updatePageAdded(pageSet.indexOf(page));
}

void ScrivelloNotebookAttribute::Listener::updatePageDeleted(const PageSet&, const Page&,
                                                             std::int32_t index) {
    attribute_->updatePageDeleted(index);
}

void ScrivelloNotebookAttribute::Listener::updatePageMoved(const PageSet&, std::int32_t from,
                                                           std::int32_t to) {
    attribute_->updatePageMoved(from, to);
}

ScrivelloNotebookAttribute::ScrivelloNotebookAttribute(std::string name, PageSet& pageSet)
    : name_(std::move(name)) {
    const std::int32_t pages = pageSet.pageCount();
    // Five pages give a section with first page 0 and count 5; a page set without pages gives -1
    // and 0, the mark of an empty section.
    sections_.add(makeHandle<Section>(defaultSectionName, pages > 0 ? 0 : -1, pages));
    listenTo(pageSet);
}

ScrivelloNotebookAttribute::ScrivelloNotebookAttribute(const ScrivelloNotebookAttribute& other)
    : AggregatableAttribute(other), name_(other.name_) {
    for (std::int32_t i = 0; i < other.sections_.size(); ++i) {
        const Handle<Section> section = other.sections_.at(i);
        // The table holds handles, so sharing the records would let an edit of the copy change the
        // original. The copy is not registered as a listener, and its updates flag takes its
        // default, on.
        sections_.add(makeHandle<Section>(section->name, section->firstPage, section->pageCount));
    }
}

ScrivelloNotebookAttribute::~ScrivelloNotebookAttribute() = default;

void ScrivelloNotebookAttribute::listenTo(PageSet& pageSet) {
    // Each call registers a new listener, whose handle keeps this attribute alive for as long as
    // the listener exists.
    pageSet.addListener(makeHandle<Listener>(Handle<ScrivelloNotebookAttribute>(this)));
}

std::int32_t ScrivelloNotebookAttribute::sectionIndexOf(std::int32_t page) const {
    // The non-empty sections' ranges rise with their order; empty ones are
    // stepped over.
    std::int32_t low = 0;
    std::int32_t high = sections_.size() - 1;
    while (low <= high) {
        const std::int32_t middle = low + (high - low) / 2;
        // An empty section has no range to compare with, so the probe moves right to the next one
        // that has. With A at pages 0-1, B empty and C at 2-4, page 3 starts at B, moves on to C
        // and returns 2.
        std::int32_t probe = middle;
        while (probe <= high && sections_.at(probe)->isEmpty()) {
            ++probe;
        }
        if (probe > high) {
            // Everything from middle to high is empty, so only the left part can hold the page.
            high = middle - 1;
            continue;
        }
        const Handle<Section> section = sections_.at(probe);
        if (page < section->firstPage) {
            // The sections from middle up to the probe are empty, so they can be dropped together
            // with the probed one.
            high = middle - 1;
        } else if (page >= endOf(*section)) {
            low = probe + 1;
        } else {
            return probe;
        }
    }
    throw Exception("page not contained in any section!");
}

std::int32_t ScrivelloNotebookAttribute::locationOfSection(const Handle<Section>& section) const {
    return locationOfSection(section, indexOfSection(section));
}

std::int32_t ScrivelloNotebookAttribute::locationOfSection(std::int32_t index) const {
    return locationOfSection(sectionAt(index), index);
}

std::int32_t ScrivelloNotebookAttribute::locationOfSection(const Handle<Section>&,
                                                           std::int32_t index) const {
    // The nearest non-empty section before the index decides where this one begins: after A at
    // pages 0-1 and an empty B, the section at index 2 begins at page 2. The index is capped at
    // the section count, so a section not in the table gets the place after the last page.
    for (std::int32_t i = std::min(index, sections_.size()) - 1; i >= 0; --i) {
        const Handle<Section> before = sections_.at(i);
        if (!before->isEmpty()) {
            return before->firstPage + before->pageCount;
        }
    }
    return 0;
}

Handle<ScrivelloNotebookAttribute::Section> ScrivelloNotebookAttribute::addSection(
    const std::string& name) {
    auto section = makeHandle<Section>(name, -1, 0);
    sections_.add(section);
    return section;
}

Handle<ScrivelloNotebookAttribute::Section> ScrivelloNotebookAttribute::insertSectionAt(
    const std::string& name, std::int32_t index) {
    // A new section starts empty wherever it is put, so no other section has to shift.
    auto section = makeHandle<Section>(name, -1, 0);
    sections_.insertAt(section, index);
    return section;
}

void ScrivelloNotebookAttribute::shiftSections(std::int32_t from, std::int32_t to,
                                               std::int32_t delta) {
    for (std::int32_t i = std::max(from, 0); i <= to && i < sections_.size(); ++i) {
        const Handle<Section> section = sections_.at(i);
        // Adding to the -1 of an empty section would make it look like one with pages.
        if (!section->isEmpty()) {
            section->firstPage += delta;
        }
    }
}

void ScrivelloNotebookAttribute::losePage(const Handle<Section>& section) {
    if (section->pageCount <= 0) {
        return;
    }
    // The first page stays as it is here; a caller that took the page from the front of a moved
    // range corrects it. At 0 pages it must become -1, since isEmpty looks only at the first page.
    if (--section->pageCount == 0) {
        section->firstPage = -1;
    }
}

void ScrivelloNotebookAttribute::removeAllPages(const Handle<Section>& section, PageSet& pageSet) {
    if (!section || section->isEmpty() || section->pageCount <= 0) {
        return;
    }
    // Saved now because the count is set to 0 before the later sections are shifted by it.
    const std::int32_t deleted = section->pageCount;
    {
        // With listening on, each deletion would also come back through updatePageDeleted and
        // change the table a second time.
        UpdatesOff off(*this);
        // Bounded by the page set, so a damaged count cannot spin.
        const std::int64_t end = std::min<std::int64_t>(endOf(*section), pageSet.pageCount());
        // Going from last to first keeps the indexes still to be deleted valid: first page 2 and
        // count 3 delete 4, 3 and 2.
        for (std::int64_t page = end - 1; page >= std::max(section->firstPage, 0); --page) {
            pageSet.deletePageAt(static_cast<std::int32_t>(page));
        }
    }
    const std::int32_t index = indexOfSection(section);
    section->firstPage = -1;
    section->pageCount = 0;
    shiftSections(index + 1, sections_.size() - 1, -deleted);
}

void ScrivelloNotebookAttribute::removeSection(const Handle<Section>& section, PageSet& pageSet) {
    // A record of another notebook must not delete pages of this one.
    if (indexOfSection(section) >= sectionCount()) {
        return;
    }
    removeAllPages(section, pageSet);
    sections_.remove(section.get());
    if (sections_.size() == 0) {
        addSection(defaultSectionName);
    }
}

void ScrivelloNotebookAttribute::removeSectionAt(std::int32_t index, PageSet& pageSet) {
    removeSection(sectionAt(index), pageSet);
}

void ScrivelloNotebookAttribute::moveSection(const Handle<Section>& section, std::int32_t to,
                                             PageSet& pageSet) {
    const std::int32_t from = indexOfSection(section);
    if (from >= sectionCount()) {
        return;
    }
    // The target is checked against the table without the section before the
    // record is taken out, so a bad one loses nothing.
    detail::checkArrayIndex("HandleVector<>", to, sectionCount() - 1);
    const std::int32_t moved = section->pageCount;
    // An empty section has no pages to move, and at an unchanged place none need to, so only the
    // record is put in its place.
    if (section->isEmpty() || moved <= 0 || from == to) {
        sections_.removeAt(from);
        sections_.insertAt(section, to);
        return;
    }
    const std::int32_t first = section->firstPage;
    UpdatesOff off(*this);
    // Only the sections between the old and the new place shift, each by the number of pages that
    // pass over them. This must happen before the record is taken out, while from and to still fit
    // the table.
    if (from < to) {
        shiftSections(from + 1, to, -moved);
    } else {
        shiftSections(to, from - 1, moved);
    }
    sections_.removeAt(from);
    sections_.insertAt(section, to);
    // Worked out after the shift and the reinsertion, because it reads the section that now stands
    // before this one.
    const std::int32_t target = locationOfSection(section, to);
    section->firstPage = target;
    const std::int32_t repeats = std::min(moved, pageSet.pageCount());
    for (std::int32_t i = 0; i < repeats; ++i) {
        if (from < to) {
            // Taking the first page each time and putting it at the block's last place keeps the
            // pages in order. With A at 0-1 and B at 2-4, moving A behind B gives target 3, and
            // page 0 goes to 4 twice.
            pageSet.movePageAt(first, target + moved - 1);
        } else {
            // Backwards the last page is taken each time: with A at 0-1 and B at 2-4, moving B to
            // the front sends page 4 to 0 three times.
            pageSet.movePageAt(first + moved - 1, target);
        }
    }
}

void ScrivelloNotebookAttribute::moveSectionAt(std::int32_t from, std::int32_t to,
                                               PageSet& pageSet) {
    moveSection(sectionAt(from), to, pageSet);
}

void ScrivelloNotebookAttribute::movePageAt(std::int32_t page, std::int32_t toSection,
                                            std::int32_t position, PageSet& pageSet) {
    const std::int32_t from = sectionIndexOf(page);
    const Handle<Section> destination = sectionAt(toSection);
    // Within its own section the page keeps one of the section's places;
    // elsewhere it may also go after the last page.
    const std::int32_t lastPosition = destination->pageCount - (from == toSection ? 1 : 0);
    if (position < 0 || position > lastPosition) {
        throw Exception("position not within the section!");
    }
    // The destination shifts too when it lies behind the source, since the page leaves a place in
    // front of it. With A at 0-1 and B at 2-4, moving page 0 to position 0 of B makes B start at 1
    // with four pages, and the page goes to index 1.
    if (from < toSection) {
        shiftSections(from + 1, toSection, -1);
    } else if (toSection < from) {
        // The source itself is shifted here, because the page now comes in before it.
        shiftSections(toSection + 1, from, 1);
    }
    losePage(sections_.at(from));
    // This also covers moving the only page of a section within that section: losePage has just
    // emptied it, and its place is found again here.
    if (destination->isEmpty()) {
        destination->firstPage = locationOfSection(destination, toSection);
    }
    ++destination->pageCount;
    UpdatesOff off(*this);
    pageSet.movePageAt(page, destination->firstPage + position);
}

std::int32_t ScrivelloNotebookAttribute::sectionForUpdate(std::int32_t page) const {
    try {
        return sectionIndexOf(page);
    } catch (const Exception&) {
        // A page appended after the last one lies in no section's range yet, so it goes to the
        // last section.
        return sectionCount() - 1;
    }
}

void ScrivelloNotebookAttribute::updatePageAdded(std::int32_t page) {
    if (!updatesEnabled_ || sectionCount() == 0) {
        return;
    }
    std::int32_t index = sectionForUpdate(page);
    // A page inserted at the start of a section joins the section before.
    if (index > 0 && page == sections_.at(index)->firstPage) {
        --index;
    }
    const Handle<Section> section = sections_.at(index);
    if (section->isEmpty()) {
        section->firstPage = page;
    }
    ++section->pageCount;
    shiftSections(index + 1, sectionCount() - 1, 1);
}

void ScrivelloNotebookAttribute::updatePageDeleted(std::int32_t page) {
    if (!updatesEnabled_ || sectionCount() == 0) {
        return;
    }
    // The table still describes the pages before the deletion, so the old index finds the section
    // that had the page.
    const std::int32_t index = sectionForUpdate(page);
    losePage(sections_.at(index));
    shiftSections(index + 1, sectionCount() - 1, -1);
}

void ScrivelloNotebookAttribute::updatePageMoved(std::int32_t from, std::int32_t to) {
    if (!updatesEnabled_ || sectionCount() == 0) {
        return;
    }
    const std::int32_t left = sectionForUpdate(from);
    const std::int32_t entered = sectionForUpdate(to);
    if (left == entered) {
        return;
    }
    const Handle<Section> source = sections_.at(left);
    const Handle<Section> target = sections_.at(entered);
    // Moving forward, the page leaves a gap that the sections in between close. With A at 0-1 and
    // B at 2-4, moving page 0 to 2 leaves A one page and makes B start at 1 with four.
    if (left < entered) {
        losePage(source);
        shiftSections(left + 1, entered - 1, -1);
        if (target->isEmpty()) {
            target->firstPage = to;
        } else {
            --target->firstPage;
        }
        ++target->pageCount;
        return;
    }
    // As with added pages, a page that arrives at a section's start joins the section before. With
    // A at 0-1, B at 2-4 and C at 5-6, moving page 6 to 2 gives A three pages, starts B at 3 and
    // leaves C one page at 6.
    if (entered > 0 && to == target->firstPage) {
        const Handle<Section> before = sections_.at(entered - 1);
        if (before->isEmpty()) {
            before->firstPage = to;
        }
        ++before->pageCount;
        ++target->firstPage;
    } else {
        ++target->pageCount;
    }
    shiftSections(entered + 1, left - 1, 1);
    if (source->pageCount > 1) {
        ++source->firstPage;
    }
    losePage(source);
}

Bytes ScrivelloNotebookAttribute::marshall(const PageSet&) {
    return payload::write([this](InkOutputStream& out) {
        // The count comes first, then name, first page and page count for each section; demarshall
        // reads them in this same order.
        out.writeInt(sections_.size());
        for (std::int32_t i = 0; i < sections_.size(); ++i) {
            const Handle<Section> section = sections_.at(i);
            out.writeUTF(section->name);
            out.writeInt(section->firstPage);
            out.writeInt(section->pageCount);
        }
    });
}

void ScrivelloNotebookAttribute::demarshall(const Bytes& bytes, std::int32_t, PageSet& pageSet) {
    // Read whole before anything changes; the count comes from the file, so
    // nothing is reserved by it.
    std::vector<Handle<Section>> read;
    try {
        InkInputStream in(bytes, 0);
        const std::int32_t count = in.readInt();
        for (std::int32_t i = 0; i < count; ++i) {
            std::string name = in.readUTF();
            const std::int32_t firstPage = in.readInt();
            const std::int32_t pageCount = in.readInt();
            if (!isPlausible(firstPage, pageCount)) {
                throw IOException("invalid section");
            }
            read.push_back(makeHandle<Section>(std::move(name), firstPage, pageCount));
        }
    } catch (const IOException& e) {
        throw payload::readError(className, e);
    }
    // Reached only when the whole payload was read, so a failed read leaves the table unchanged
    // and no listener registered.
    for (const Handle<Section>& section : read) {
        sections_.add(section);
    }
    // A notebook always has a section for its pages to go to.
    if (sections_.size() == 0) {
        addSection(defaultSectionName);
    }
    listenTo(pageSet);
}

Handle<Attribute> ScrivelloNotebookAttribute::clone() {
    // The copy constructor is private, so the copy is created here inside the class and not
    // through makeHandle.
    return Handle<Attribute>(new ScrivelloNotebookAttribute(*this));
}

}  // namespace Lumora
