#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lumcore/base/HandleVector.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/Attribute.h"

namespace Lumora {

class ScrivelloNotebookAttribute;
using ScrivelloNotebookAttributeFactory = AttributeFactoryOf<ScrivelloNotebookAttribute>;

// One named run of consecutive pages of a notebook; an empty section has
// first page -1 and no pages.
class ScrivelloNotebookAttributeSection : public TakesHandle {
public:
    ScrivelloNotebookAttributeSection(std::string name, std::int32_t firstPage,
                                      std::int32_t pageCount)
        : name(std::move(name)), firstPage(firstPage), pageCount(pageCount) {}
    ~ScrivelloNotebookAttributeSection() override;

    bool isEmpty() const { return firstPage == -1; }

    std::string name;
    std::int32_t firstPage;
    std::int32_t pageCount;
};

// A notebook's name and its sections, which in order cover the page set's
// pages in order. It follows pages added, deleted and moved in the page set
// through a listener, and moves pages itself (with its listening off) when
// sections are moved or removed.
class ScrivelloNotebookAttribute : public AggregatableAttribute {
public:
    using Section = ScrivelloNotebookAttributeSection;

    // Forwards the page set's changes to the attribute it keeps alive.
    class Listener : public PageSetListener {
    public:
        explicit Listener(Handle<ScrivelloNotebookAttribute> attribute)
            : attribute_(std::move(attribute)) {}
        ~Listener() override;

        void updateAttributeChanged(const PageSet&) override {}
        void updatePageAdded(const PageSet& pageSet, const Page& page) override;
        void updatePageDeleted(const PageSet& pageSet, const Page& page,
                               std::int32_t index) override;
        void updatePageMoved(const PageSet& pageSet, std::int32_t from, std::int32_t to) override;

    private:
        Handle<ScrivelloNotebookAttribute> attribute_;
    };

    static constexpr const char* className = "lumora.util.ScrivelloNotebookAttribute";
    static constexpr const char* defaultSectionName = "General";
    static ScrivelloNotebookAttributeFactory factory;

    // No name, no sections, not listening: as read from a file before its
    // payload.
    ScrivelloNotebookAttribute() = default;
    // Listens to the page set and puts all its pages into one section.
    ScrivelloNotebookAttribute(std::string name, PageSet& pageSet);
    ScrivelloNotebookAttribute& operator=(const ScrivelloNotebookAttribute&) = delete;
    ~ScrivelloNotebookAttribute() override;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    std::int32_t sectionCount() const { return sections_.size(); }
    // Throws Exception for a bad index.
    Handle<Section> sectionAt(std::int32_t index) const { return sections_.at(index); }
    // The position of this very record, or sectionCount().
    std::int32_t indexOfSection(const Handle<Section>& section) const {
        return sections_.indexOf(section.get());
    }
    // Throws Exception "page not contained in any section!".
    std::int32_t sectionIndexOf(std::int32_t page) const;
    Handle<Section> sectionOf(std::int32_t page) const { return sectionAt(sectionIndexOf(page)); }
    // The page index at which the section begins or would begin.
    std::int32_t locationOfSection(const Handle<Section>& section) const;
    std::int32_t locationOfSection(std::int32_t index) const;
    std::int32_t locationOfSection(const Handle<Section>& section, std::int32_t index) const;

    Handle<Section> addSection(const std::string& name);
    // The index may equal sectionCount() to append; others outside throw.
    Handle<Section> insertSectionAt(const std::string& name, std::int32_t index);
    // Deletes the section's pages from the page set and drops the section; a
    // notebook never has no section.
    void removeSection(const Handle<Section>& section, PageSet& pageSet);
    void removeSectionAt(std::int32_t index, PageSet& pageSet);
    // Moves the section and its pages to before the section at `to`.
    void moveSection(const Handle<Section>& section, std::int32_t to, PageSet& pageSet);
    void moveSectionAt(std::int32_t from, std::int32_t to, PageSet& pageSet);
    // Moves the page into the section at `toSection`, at `position` within
    // it (0 to its page count). A bad page, section or position throws before
    // anything changes.
    void movePageAt(std::int32_t page, std::int32_t toSection, std::int32_t position,
                    PageSet& pageSet);

    // Deletes the section's pages from the page set, last first, with updates
    // off, leaves the section empty and closes the gap in the later sections.
    // Section views use it as well.
    void removeAllPages(const Handle<Section>& section, PageSet& pageSet);

    void updatePageAdded(std::int32_t page);
    void updatePageDeleted(std::int32_t page);
    void updatePageMoved(std::int32_t from, std::int32_t to);
    void disableUpdates() { updatesEnabled_ = false; }
    void enableUpdates() { updatesEnabled_ = true; }
    bool updatesEnabled() const { return updatesEnabled_; }

    // New section records, updates on, listening to no page set.
    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page&) override { return Bytes(); }
    Bytes marshall(const PageSet& pageSet) override;
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    // Reads the sections and starts listening to the page set.
    void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) override;
    void interpretTail(const Bytes&, std::int32_t) override {}

private:
    ScrivelloNotebookAttribute(const ScrivelloNotebookAttribute& other);

    void listenTo(PageSet& pageSet);
    // The section of the page as the listener sees it: the last one when no
    // section holds the page.
    std::int32_t sectionForUpdate(std::int32_t page) const;
    // Adds delta to the first page of the non-empty sections from..to.
    void shiftSections(std::int32_t from, std::int32_t to, std::int32_t delta);
    // Takes one page from the section, emptying it at 0.
    void losePage(const Handle<Section>& section);

    std::string name_;
    HandleVector<Section> sections_;
    bool updatesEnabled_ = true;
};

}  // namespace Lumora
