#pragma once

#include <cstdint>

#include "lumcore/base/BackLink.h"
#include "lumcore/base/Listener.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

class PadPageSet;
class ScribbleAttributeIndexStorage;

// The label index of a pad. A pad's pages are rebuilt from the pad file on
// every read and may be numbered differently each time, so entries name
// their scribble by its location in the pad file; an entry's page number is
// a cached value, corrected against the pad page set on use. The index lives
// in the pad's own storage, never in the pad or an ink file.
class PadScribbleAttributeIndexAttribute : public ScribbleAttributeIndexValue {
public:
    static constexpr const char* className = "Lumora.util.PadScribbleAttributeIndex";

    // Passes label changes on a followed page to the index. It reaches back
    // to the index without holding it (the index keeps pages that keep their
    // listeners); the index cuts it loose when it goes.
    class IndexPageListener : public PageListener {
    public:
        explicit IndexPageListener(BackLink<PadScribbleAttributeIndexAttribute> index)
            : index_(std::move(index)) {}
        ~IndexPageListener() override;
        void updateAttributeChanged(const Page&) override {}
        void updateScribbleAdded(const Page& page, const Scribble& scribble) override;
        void updateScribbleDeleted(const Page& page, const Scribble& scribble,
                                   std::int32_t index) override;
        void updatePageSizeChanged(const Page&, const PageSize&) override {}
        void updateScribbleAttributeChanged(const Page& page, const Scribble& scribble) override;

    private:
        BackLink<PadScribbleAttributeIndexAttribute> index_;
    };

    PadScribbleAttributeIndexAttribute();
    // Follows every page of the pad; makes no entries.
    explicit PadScribbleAttributeIndexAttribute(PadPageSet& pageSet);
    // Empty, to be rebuilt when first attached.
    PadScribbleAttributeIndexAttribute(const PadScribbleAttributeIndexAttribute& other);

    // An empty storage handle gives an empty index. Throws IOException
    // "Error reading PadScribbleAttributeIndex from storage" when the stored
    // forms cannot be read.
    static Handle<PadScribbleAttributeIndexAttribute> readFromStorage(
        const Handle<ScribbleAttributeIndexStorage>& storage);

    // Moves every entry whose location the pad now places on another page,
    // telling the listeners.
    void validateEntries(PadPageSet& pageSet);
    // Each call adds one more listener to the page.
    void listenToPage(Page& page);
    // Scribbles come and go with pad reads; only label changes matter.
    void updateScribbleAdded(const Page&, const Scribble&) {}
    void updateScribbleDeleted(const Page&, const Scribble&, std::int32_t) {}
    void updateScribbleAttributeChanged(const Page& page, const Scribble& scribble);

    // The stored forms: the type map, and the entries of one page.
    Bytes getHeaderBytes() const { return marshallTypeMap(); }
    Bytes getEntryBytes(std::int32_t pageNumber) const { return marshallEntries(pageNumber); }

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override;
    const char* getAttributeName() const override { return className; }
    bool mustBeUnique() const override { return true; }
    std::int32_t version() const override { return 0; }
    // A pad index is never written into ink files.
    Bytes marshall(const Scribble&) override { return {}; }
    Bytes marshall(const Page&) override { return {}; }
    Bytes marshall(const PageSet&) override { return {}; }
    Bytes marshallTail() override { return {}; }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    void demarshall(const Bytes&, std::int32_t, PageSet&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}

    // These drop an entry whose location lies on no page (or on no scribble
    // of its page) and throw ScribbleAttributeIndexException "invalid Entry".
    Page pageFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    Scribble scribbleFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    std::int32_t scribbleNumberFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    Handle<Attribute> attributeFor(const Handle<ScribbleAttributeIndexEntry>& entry) override;
    // The pad-file location of a scribble; -1 on a page that is no pad page.
    std::int32_t getScribbleLocation(const Page& page, std::int32_t scribbleNumber) const override;

protected:
    ~PadScribbleAttributeIndexAttribute() override;

private:
    void invalidateEntry(const Handle<ScribbleAttributeIndexEntry>& entry, const Bytes& pageID,
                         bool throwException);
    std::int32_t findScribble(const Handle<ScribbleAttributeIndexEntry>& entry, Page& page);

    // The listeners' way back; cut when the index goes.
    BackLink<PadScribbleAttributeIndexAttribute> backLink_{this};
};

}  // namespace Lumora
