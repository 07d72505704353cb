#pragma once

#include <cstdint>
#include <string>

#include "lumcore/attributes/ScrivelloNotebookAttribute.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/Color.h"
#include "lumcore/model/Page.h"

namespace Lumora {

class IOListener;
class ScrivelloNotebook;
class Storage;

// A view of one section of a notebook. Pages added, inserted or removed
// through it keep the later sections in step. A view whose section has left
// the notebook ignores additions and refuses removals.
class ScrivelloSection {
public:
    ScrivelloSection(const ScrivelloSection&) = default;
    ScrivelloSection& operator=(const ScrivelloSection&) = default;
    ~ScrivelloSection();

    std::string sectionName() const { return section_->name; }
    void setName(const std::string& name) { section_->name = name; }
    // The page-set index of the first page, -1 while the section is empty.
    std::int32_t firstPage() const { return section_->firstPage; }
    std::int32_t pageCount() const { return section_->pageCount; }

    // Throws Exception "page not in section" outside 0 to pageCount() - 1.
    Page pageAt(std::int32_t index) const;
    InkArray<Page> getPages() const;

    void addPage(const Page& page);
    void addPages(const InkArray<Page>& pages);
    // Before the section's page at `index`, 0 to pageCount(); others throw
    // Exception "invalid page index".
    void insertPageAt(const Page& page, std::int32_t index);
    void insertPagesAt(const InkArray<Page>& pages, std::int32_t index);

    // These throw Exception "page not in section" for a page or position
    // outside the section.
    void removePage(const Page& page);
    void removePageAt(std::int32_t index);
    // Below 1 page nothing happens; more than there are is cut to the rest.
    void removePagesAt(std::int32_t index, std::int32_t count);
    void removeAllPages();

    // A new section of the same name before `index` in the target, holding
    // deep clones (new page IDs) of this section's pages.
    ScrivelloSection copySectionTo(ScrivelloNotebook& target, std::int32_t index) const;

private:
    friend class ScrivelloNotebook;
    using Section = ScrivelloNotebookAttributeSection;

    ScrivelloSection(Handle<ScrivelloNotebookAttribute> attribute, Handle<Section> section,
                     const PageSet& pageSet);

    bool inNotebook() const;
    void insertAt(const InkArray<Page>& pages, std::int32_t position);
    void removeAt(std::int32_t position, std::int32_t count);
    // Moves the first page of every non-empty section after this one.
    void shiftLaterSections(std::int32_t delta);

    Handle<ScrivelloNotebookAttribute> attribute_;
    Handle<Section> section_;
    PageSet pageSet_;
};

// A named notebook of sections over a page set kept in memory or read on
// demand from a storage, with its description, colour and label index.
// Copies share everything.
class ScrivelloNotebook {
public:
    // An empty in-memory notebook with the one default section.
    explicit ScrivelloNotebook(const std::string& name);
    // Opens the notebook file on the storage; its own section table is kept
    // under the new name.
    ScrivelloNotebook(const std::string& name, Storage& storage, IOListener* listener);
    ScrivelloNotebook(const ScrivelloNotebook&) = default;
    ScrivelloNotebook& operator=(const ScrivelloNotebook&) = default;
    ~ScrivelloNotebook();

    std::string getName() const { return attribute_->getName(); }
    void setName(const std::string& name) { attribute_->setName(name); }
    std::string getDescription() const;
    void setDescription(const std::string& description);
    Color getColor() const;
    void setColor(const Color& color);

    std::int32_t pageCount() const { return pageSet_.pageCount(); }
    Page pageAt(std::int32_t index) const { return pageSet_.pageAt(index); }
    std::int32_t indexOf(const Page& page) const { return pageSet_.indexOf(page); }
    PageSet getPageSet() const { return pageSet_; }
    ScribbleAttributeIndex getScribbleAttributeIndex() const { return index_; }

    std::int32_t sectionCount() const { return attribute_->sectionCount(); }
    ScrivelloSection sectionAt(std::int32_t index) const;
    ScrivelloSection sectionOf(std::int32_t pageIndex) const;
    std::int32_t sectionIndexOf(std::int32_t pageIndex) const;
    // sectionCount() for a section not in this notebook.
    std::int32_t indexOfSection(const ScrivelloSection& section) const;
    ScrivelloSection addSection(const std::string& name);
    ScrivelloSection insertSectionAt(const std::string& name, std::int32_t index);
    void removeSection(const ScrivelloSection& section);
    void removeSectionAt(std::int32_t index);
    void moveSection(const ScrivelloSection& section, std::int32_t index);
    void moveSectionAt(std::int32_t from, std::int32_t to);
    void movePageAt(std::int32_t pageIndex, std::int32_t sectionIndex, std::int32_t position);

    // Saves to the notebook's own storage; an in-memory notebook has none.
    void writeToStorage();
    // Writes the whole notebook as an ink file of version 11; throws
    // IOException "bad output stream" when the storage cannot be written.
    void writeToStorage(Storage& storage) const;

private:
    ScrivelloSection view(const Handle<ScrivelloNotebookAttribute::Section>& section) const;
    void adoptAttribute(const std::string& name);

    CachedPageSet pageSet_;
    Handle<ScrivelloNotebookAttribute> attribute_;
    ScribbleAttributeIndex index_;
};

}  // namespace Lumora
