/*
 * Edits and saves a notebook whose pages lie in one flat page set, while a notebook attribute
 * stored with that set records where each section starts and how many pages it has. A section view
 * shares the attribute, its own record and the page set with the notebook. Adding or removing
 * single pages through a view turns the attribute's updates off, changes the page set, then
 * corrects the record and shifts the later sections. Clearing, moving or removing whole sections
 * is left to the attribute, which gets the page set to work on.
 */
#include "lumcore/files/ScrivelloNotebook.h"

#include <algorithm>

#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/Storage.h"
#include "lumcore/model/AttributeSet.h"

namespace Lumora {
namespace {

// The notebook attribute stops following the page set for the length of an
// edit that keeps the section records right by itself, failure included.
class UpdatesOff {
public:
    explicit UpdatesOff(ScrivelloNotebookAttribute& attribute) : attribute_(attribute) {
        attribute_.disableUpdates();
    }
    ~UpdatesOff() { attribute_.enableUpdates(); }
    // A copy would turn the updates on again as soon as the first of the two is destroyed, in the
    // middle of the edit.
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;

private:
    // Not owned; the view that makes this object holds a handle that keeps the attribute alive.
    ScrivelloNotebookAttribute& attribute_;
};

[[noreturn]] void notInSection() {
    throw Exception("page not in section");
}

// Gives a null handle when neither a description nor a colour has been stored yet, so callers test
// for null first.
Handle<NotebookPropertiesAttribute> propertiesOf(const PageSet& pageSet) {
    return Handle<NotebookPropertiesAttribute>(
        pageSet.getAttributes().getAttributeOfClass(NotebookPropertiesAttribute::className));
}

}  // namespace

ScrivelloSection::ScrivelloSection(Handle<ScrivelloNotebookAttribute> attribute,
                                   Handle<Section> section, const PageSet& pageSet)
    : attribute_(std::move(attribute)), section_(std::move(section)), pageSet_(pageSet) {}

ScrivelloSection::~ScrivelloSection() = default;

// The attribute answers sectionCount() for a record it does not hold, so any smaller index means
// the section is still there.
bool ScrivelloSection::inNotebook() const {
    return attribute_->indexOfSection(section_) < attribute_->sectionCount();
}

// Turns an index within the section into a page-set index: with firstPage 4 and 3 pages, index 2
// gives page 6 and index 3 throws. An empty section refuses every index, so its firstPage of -1 is
// not used.
Page ScrivelloSection::pageAt(std::int32_t index) const {
    if (index < 0 || index >= pageCount()) {
        notInSection();
    }
    return pageSet_.pageAt(firstPage() + index);
}

InkArray<Page> ScrivelloSection::getPages() const {
    // The argument is only room to grow into, at least 1; an empty section still gives an array of
    // size 0.
    InkArray<Page> pages(std::max(pageCount(), 1));
    for (std::int32_t i = 0; i < pageCount(); ++i) {
        pages.add(pageSet_.pageAt(firstPage() + i));
    }
    return pages;
}

void ScrivelloSection::addPage(const Page& page) {
    InkArray<Page> pages(1);
    pages.add(page);
    insertAt(pages, pageCount());
}

void ScrivelloSection::addPages(const InkArray<Page>& pages) {
    insertAt(pages, pageCount());
}

void ScrivelloSection::insertPageAt(const Page& page, std::int32_t index) {
    InkArray<Page> pages(1);
    pages.add(page);
    insertPagesAt(pages, index);
}

// The notebook test comes first, so a view that has left ignores even a bad index. An index equal
// to pageCount() appends.
void ScrivelloSection::insertPagesAt(const InkArray<Page>& pages, std::int32_t index) {
    if (!inNotebook()) {
        return;
    }
    if (index < 0 || index > pageCount()) {
        throw Exception("invalid page index");
    }
    insertAt(pages, index);
}

void ScrivelloSection::insertAt(const InkArray<Page>& pages, std::int32_t position) {
    if (!inNotebook() || pages.size() == 0) {
        return;
    }
    const UpdatesOff off(*attribute_);
    // An empty section has firstPage -1, so its place among the neighbours is worked out before
    // the first page goes in. The position is 0 here, as pageCount() is 0.
    if (section_->isEmpty()) {
        section_->firstPage = attribute_->locationOfSection(section_);
    }
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        // Adding i keeps the given order: with firstPage 4 and position 1, three pages land at 5,
        // 6 and 7.
        pageSet_.insertPageAt(pages.at(i), section_->firstPage + position + i);
        ++section_->pageCount;
    }
    shiftLaterSections(pages.size());
}

void ScrivelloSection::removePage(const Page& page) {
    const std::int32_t at = pageSet_.indexOf(page);
    // indexOf() gives a value of at least pageCount() for an unknown page. A page of another
    // section passes this test and is refused by removeAt(): with firstPage 3 and 2 pages, page 2
    // becomes position -1 and page 5 position 2.
    if (section_->isEmpty() || at >= pageSet_.pageCount()) {
        notInSection();
    }
    removeAt(at - firstPage(), 1);
}

void ScrivelloSection::removePageAt(std::int32_t index) {
    removeAt(index, 1);
}

void ScrivelloSection::removePagesAt(std::int32_t index, std::int32_t count) {
    if (count < 1) {
        return;
    }
    // Cuts the count to what is left, since removeAt() checks only the position: index 3 of 5
    // pages with count 10 removes 2. A bad index is left as it is for removeAt() to throw.
    if (index >= 0 && index < pageCount()) {
        count = std::min(count, pageCount() - index);
    }
    removeAt(index, count);
}

// Unlike the other removals, this one returns quietly when the section is empty or has left the
// notebook.
void ScrivelloSection::removeAllPages() {
    if (!inNotebook() || section_->isEmpty()) {
        return;
    }
    attribute_->removeAllPages(section_, pageSet_);
}

void ScrivelloSection::removeAt(std::int32_t position, std::int32_t count) {
    // A record that left the notebook may name pages that are now others'.
    if (!inNotebook() || position < 0 || position >= pageCount()) {
        notInSection();
    }
    const UpdatesOff off(*attribute_);
    // Deletes from the back, so the indices still to be deleted do not move: firstPage 4, position
    // 1 and count 2 delete page 6, then page 5.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        pageSet_.deletePageAt(section_->firstPage + position + i);
    }
    section_->pageCount -= count;
    // An emptied section names no page; insertAt() finds its place again when pages come back.
    if (section_->pageCount == 0) {
        section_->firstPage = -1;
    }
    shiftLaterSections(-count);
}

// Takes the pages added, or a negative number for pages removed. With sections at 0, -1 (empty)
// and 3, adding 2 pages to the first moves the third to 5 and leaves the empty one at -1.
void ScrivelloSection::shiftLaterSections(std::int32_t delta) {
    for (std::int32_t i = attribute_->indexOfSection(section_) + 1; i < attribute_->sectionCount();
         ++i) {
        const Handle<Section> later = attribute_->sectionAt(i);
        if (!later->isEmpty()) {
            later->firstPage += delta;
        }
    }
}

ScrivelloSection ScrivelloSection::copySectionTo(ScrivelloNotebook& target,
                                                 std::int32_t index) const {
    ScrivelloSection copy = target.insertSectionAt(sectionName(), index);
    InkArray<Page> clones(std::max(pageCount(), 1));
    // Every clone is made before any page is added, so the source is read in full first, even when
    // the target is this same notebook.
    for (std::int32_t i = 0; i < pageCount(); ++i) {
        clones.add(pageAt(i).deepclone());
    }
    copy.addPages(clones);
    return copy;
}

// The index is built on pageSet_, which must therefore stay declared before it in the class.
ScrivelloNotebook::ScrivelloNotebook(const std::string& name) : index_(pageSet_) {
    adoptAttribute(name);
}

ScrivelloNotebook::ScrivelloNotebook(const std::string& name, Storage& storage,
                                     IOListener* listener)
    : pageSet_(storage, listener), index_(pageSet_) {
    adoptAttribute(name);
}

ScrivelloNotebook::~ScrivelloNotebook() = default;

void ScrivelloNotebook::adoptAttribute(const std::string& name) {
    AttributeSet attributes = pageSet_.getAttributes();
    attribute_ = Handle<ScrivelloNotebookAttribute>(
        attributes.getAttributeOfClass(ScrivelloNotebookAttribute::className));
    // A file that already holds a notebook attribute keeps its section table and only takes the
    // new name. Otherwise a new attribute is made over the page set and stored with it.
    if (!attribute_.isNull()) {
        attribute_->setName(name);
        return;
    }
    attribute_ = makeHandle<ScrivelloNotebookAttribute>(name, pageSet_);
    attributes.addAttribute(attribute_);
    pageSet_.setAttributes(attributes);
}

std::string ScrivelloNotebook::getDescription() const {
    const Handle<NotebookPropertiesAttribute> properties = propertiesOf(pageSet_);
    return properties.isNull() ? std::string() : properties->getDescription();
}

void ScrivelloNotebook::setDescription(const std::string& description) {
    const Handle<NotebookPropertiesAttribute> properties = propertiesOf(pageSet_);
    if (!properties.isNull()) {
        properties->setDescription(description);
        return;
    }
    AttributeSet attributes = pageSet_.getAttributes();
    // The new attribute gets the default colour, which getColor() already reported, so setting a
    // description does not change the colour seen. setColor() likewise starts with an empty
    // description.
    attributes.addAttribute(makeHandle<NotebookPropertiesAttribute>(
        description, NotebookPropertiesAttribute::getDefaultColor()));
    pageSet_.setAttributes(attributes);
}

Color ScrivelloNotebook::getColor() const {
    const Handle<NotebookPropertiesAttribute> properties = propertiesOf(pageSet_);
    return properties.isNull() ? NotebookPropertiesAttribute::getDefaultColor()
                               : properties->getColor();
}

void ScrivelloNotebook::setColor(const Color& color) {
    const Handle<NotebookPropertiesAttribute> properties = propertiesOf(pageSet_);
    if (!properties.isNull()) {
        properties->setColor(color);
        return;
    }
    AttributeSet attributes = pageSet_.getAttributes();
    attributes.addAttribute(makeHandle<NotebookPropertiesAttribute>(std::string(), color));
    pageSet_.setAttributes(attributes);
}

ScrivelloSection ScrivelloNotebook::view(
    const Handle<ScrivelloNotebookAttribute::Section>& section) const {
    return ScrivelloSection(attribute_, section, pageSet_);
}

ScrivelloSection ScrivelloNotebook::sectionAt(std::int32_t index) const {
    return view(attribute_->sectionAt(index));
}

ScrivelloSection ScrivelloNotebook::sectionOf(std::int32_t pageIndex) const {
    return view(attribute_->sectionOf(pageIndex));
}

std::int32_t ScrivelloNotebook::sectionIndexOf(std::int32_t pageIndex) const {
    return attribute_->sectionIndexOf(pageIndex);
}

std::int32_t ScrivelloNotebook::indexOfSection(const ScrivelloSection& section) const {
    return attribute_->indexOfSection(section.section_);
}

ScrivelloSection ScrivelloNotebook::addSection(const std::string& name) {
    return view(attribute_->addSection(name));
}

ScrivelloSection ScrivelloNotebook::insertSectionAt(const std::string& name, std::int32_t index) {
    return view(attribute_->insertSectionAt(name, index));
}

void ScrivelloNotebook::removeSection(const ScrivelloSection& section) {
    // The attribute needs a page set it can change; this copy shares its pages with pageSet_, so
    // the edit reaches the notebook.
    PageSet pages = pageSet_;
    attribute_->removeSection(section.section_, pages);
}

void ScrivelloNotebook::removeSectionAt(std::int32_t index) {
    PageSet pages = pageSet_;
    attribute_->removeSectionAt(index, pages);
}

void ScrivelloNotebook::moveSection(const ScrivelloSection& section, std::int32_t index) {
    PageSet pages = pageSet_;
    attribute_->moveSection(section.section_, index, pages);
}

void ScrivelloNotebook::moveSectionAt(std::int32_t from, std::int32_t to) {
    PageSet pages = pageSet_;
    attribute_->moveSectionAt(from, to, pages);
}

void ScrivelloNotebook::movePageAt(std::int32_t pageIndex, std::int32_t sectionIndex,
                                   std::int32_t position) {
    PageSet pages = pageSet_;
    attribute_->movePageAt(pageIndex, sectionIndex, position, pages);
}

void ScrivelloNotebook::writeToStorage() {
    pageSet_.writeToStorage(nullptr);
}

void ScrivelloNotebook::writeToStorage(Storage& storage) const {
    // The written file is complete before it replaces anything, so a failed
    // write leaves the storage's old contents.
    CachedPageSet pages = pageSet_;
    pages.writeToStorage(storage, nullptr);
}

}  // namespace Lumora
