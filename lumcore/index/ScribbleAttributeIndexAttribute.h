#pragma once

#include <cstdint>

#include "lumcore/base/BackLink.h"
#include "lumcore/base/Listener.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

class ScribbleAttributeIndexFactory;
class Storage;

// The label index of a notebook, kept as an attribute of its page set so that
// it is written into ink files with it. It follows its page set and pages
// through listeners and updates its entries at once. The entries of a deleted
// page are kept, so that the same page put back unchanged (an undo, a cut and
// insert) gets them back without indexing its scribbles again.
class ScribbleAttributeIndexAttribute : public ScribbleAttributeIndexValue {
public:
    static constexpr const char* className = "Lumora.util.ScribbleAttributeIndex";
    static ScribbleAttributeIndexFactory factory;

    // The entries of one deleted page, last entry first, with the page's
    // modify date when it was deleted. Records live until released or taken
    // back, and hold their page and entries until then.
    class RemovedEntries : public TakesHandle {
    public:
        RemovedEntries(const Page& page, std::int64_t modifyDate)
            : page(page), modifyDate(modifyDate) {}

        Page page;
        std::int64_t modifyDate;
        HandleVector<ScribbleAttributeIndexEntry> entries{10};

    private:
        ~RemovedEntries() override;
    };

    // An empty index following nothing.
    ScribbleAttributeIndexAttribute();
    // The index of every page of the set; it follows the set from now on but
    // is not attached by this.
    explicit ScribbleAttributeIndexAttribute(PageSet& pageSet);
    // Empty until first attached; shares the source's removed-page records
    // and follows nothing.
    ScribbleAttributeIndexAttribute(const ScribbleAttributeIndexAttribute& other);
    ScribbleAttributeIndexAttribute& operator=(const ScribbleAttributeIndexAttribute&) = delete;

    // Told after the page set gained or moved a page, before it loses one.
    void updatePageAdded(const PageSet& pageSet, const Page& page);
    void updatePageDeleted(const PageSet& pageSet, const Page& page, std::int32_t position);
    void updatePageMoved(const PageSet& pageSet, std::int32_t from, std::int32_t to);
    // Told after the page changed.
    void updateScribbleAdded(const Page& page, const Scribble& scribble);
    void updateScribbleDeleted(const Page& page, const Scribble& scribble, std::int32_t position);
    void updateScribbleAttributeChanged(const Page& page, const Scribble& scribble);

    // Drops every entry from the page on, telling the listeners.
    void invalidatePages(std::int32_t pageNumber);
    void releaseRemovedPage(const Page& page);
    void releaseAllRemovedPages();
    std::int32_t removedPageCount() const { return removedPages_.size(); }

    // An int length, then the index form. Throws IOException when the storage
    // gives no stream or the stream fails.
    void writeToStorage(Storage& storage);
    // What could be read before the data ended or went bad; an index that
    // follows nothing.
    static Handle<ScribbleAttributeIndexAttribute> readFromStorage(Storage& storage);

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }
    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page&) override { return Bytes(); }
    // The type map, the entry count and every entry record in index order.
    Bytes marshall(const PageSet& pageSet) override;
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    // Reads the index form and follows the page set unless it is the empty
    // page set. Throws IOException when the data ends inside a record's fixed
    // fields; the entries read before stay.
    void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) override;
    void interpretTail(const Bytes&, std::int32_t) override {}

    // These bring the entries in line with the page set before they pass its
    // or the page's InkException on.
    Page pageFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    Scribble scribbleFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    std::int32_t scribbleNumberFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    // Empty, after dropping the scribble's stale entries, when the scribble
    // no longer carries the label.
    Handle<Attribute> attributeFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    std::int32_t getScribbleLocation(const Page&, std::int32_t scribbleNumber) const override {
        return scribbleNumber;
    }

private:
    class IndexPageListener;
    class IndexPageSetListener;

    ~ScribbleAttributeIndexAttribute() override;

    // The page set and its pages get listeners that reach back to this
    // attribute without holding it: its owners keep it, and the pages it
    // keeps (pending or removed) must not keep it in turn.
    void follow(PageSet& pageSet);
    void deletePageEntries(const Page& page, std::int32_t lastPosition, std::int32_t pageNumber);
    bool reinsertPageEntries(const Page& page, std::int32_t position, std::int32_t pageNumber);
    void addPending(const Page& page);
    // The page's position in the attached page set, or -1.
    std::int32_t attachedPageNumber(const Page& page) const;
    std::int32_t findRemovedPage(const Page& page) const;
    void removeRemovedPageAt(std::int32_t index);

    InkArray<Page> removedPages_{10};
    HandleVector<RemovedEntries> removedEntries_{10};
    // The listeners' way back; cut when the attribute goes.
    BackLink<ScribbleAttributeIndexAttribute> backLink_{this};
};

class ScribbleAttributeIndexFactory : public AggregatableAttributeFactory {
public:
    constexpr ScribbleAttributeIndexFactory() = default;
    const char* getAttributeName() const override {
        return ScribbleAttributeIndexAttribute::className;
    }
    Handle<AggregatableAttribute> createAttribute() override;
};

}  // namespace Lumora
