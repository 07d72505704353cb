#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/SparsePageSetValue.h"
#include "lumcore/pad/PadPage.h"

namespace Lumora {

class IndexedDeviceFileBlock;
class IndexedDeviceFileInformation;
class PadAttributeHandler;
class Storage;

// The value of a pad page set: the pad's pages in page order and the opened
// pad file, whose block index answers the time questions without reading
// ink. A set of the whole pad holds its pages sparsely: the empty pages
// between the pad's pages are made only when asked for.
class PadPageSetValue : public SparsePageSetValue {
public:
    // Decides which blocks a pass over the pad reads.
    class BlockFilter {
    public:
        virtual ~BlockFilter();
        virtual bool accepts(const PadPage& page, const Handle<IndexedDeviceFileBlock>& block) = 0;
    };
    class DefaultFilter : public BlockFilter {
    public:
        bool accepts(const PadPage&, const Handle<IndexedDeviceFileBlock>&) override {
            return true;
        }
    };
    // Blocks with new data whose own right-menu item has this name.
    class NameFilter : public BlockFilter {
    public:
        NameFilter(std::string name, Handle<IndexedDeviceFileInformation> information);
        bool accepts(const PadPage& page, const Handle<IndexedDeviceFileBlock>& block) override;

    private:
        std::string name_;
        Handle<IndexedDeviceFileInformation> information_;
    };
    // The same by the item's type.
    class TypeFilter : public BlockFilter {
    public:
        TypeFilter(std::string type, Handle<IndexedDeviceFileInformation> information);
        bool accepts(const PadPage& page, const Handle<IndexedDeviceFileBlock>& block) override;

    private:
        std::string type_;
        Handle<IndexedDeviceFileInformation> information_;
    };
    // Looks for the first stroke whose device time lies within [from, to].
    class ScribbleFinder : public Device20EventHandlerBase {
    public:
        ScribbleFinder(std::int64_t from, std::int64_t to, bool longTimes)
            : from_(from), to_(to), longTimes_(longTimes) {}
        void handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                               std::int32_t length, bool hidden) override;
        bool found() const { return found_; }

    private:
        std::int64_t from_;
        std::int64_t to_;
        bool found_ = false;
        bool longTimes_;
    };

    explicit PadPageSetValue(Handle<IndexedDeviceFileInformation> information);
    ~PadPageSetValue() override;

    void replace(PageSetValue& other) override;
    void statusOfPages(const char* prefix, std::ostream& os) override;

    const Handle<IndexedDeviceFileInformation>& information() const { return information_; }
    // The pad's pages that blocks name, by page number, whether or not this
    // set holds them, and the count of page numbers the pad spans.
    void setPadPages(std::int32_t count, std::map<std::int32_t, PadPage> pages);
    // Makes this set the whole pad, in page-number order.
    void holdWholePad();
    // The pad's page of that number: for a whole-pad set an empty page made
    // on demand stands in a gap; otherwise a null page for a gap.
    PadPage padPage(std::int32_t number);
    // The first index at or after `from` whose page has blocks; pageCount()
    // when none has.
    std::int32_t nextPageWithBlocks(std::int32_t from);
    // The right-menu identifier of the page at the index, -1 for a page
    // without blocks; makes no page.
    std::int32_t rightMenuIDAt(std::int32_t index);
    // How many pages this set has made or taken from the index.
    std::int32_t pagesBuilt() const;

protected:
    Page sparsePageAt(std::int32_t number) override { return padPage(number); }
    std::int32_t sparseIndexOf(const Page& page) override;

private:
    Handle<IndexedDeviceFileInformation> information_;
    std::int32_t padPageCount_ = 0;
    std::map<std::int32_t, PadPage> padPages_;
    std::map<std::int32_t, PadPage> gapPages_;
    bool wholePad_ = false;
};

// A pad file as a page set. Opening reads the index only; each page reads
// its ink when it is first used. The attribute handler given is not owned:
// it must outlive every page of the set that has not been read yet.
class PadPageSet : public PageSet {
public:
    // An empty plain page set.
    PadPageSet();
    // A file that cannot be opened gives an empty set: a pad's file is made
    // by its first append. One that is no pad or whose index is damaged
    // throws PadDamagedException, logged, naming the file and carrying the
    // pages read before the damage (none for a file that is no pad); the
    // pages past it are not guessed at.
    PadPageSet(const std::string& fileName, const std::int64_t& lastRead,
               PadAttributeHandler* handler, bool readAll);
    PadPageSet(Storage& storage, const std::int64_t& lastRead, PadAttributeHandler* handler,
               bool readAll);
    PadPageSet(const PadPageSet& other) = default;
    PadPageSet& operator=(const PadPageSet& other) = default;
    ~PadPageSet();

    // The pages with blocks after `lastRead` (all blocks when fromStart) whose
    // right-menu name (type) is the given one, holding only the ink of
    // matching blocks. A damaged pad throws as above, with the matching pages
    // read before the damage.
    static PadPageSet pagesForName(const std::string& fileName, const std::string& pageName,
                                   const std::int64_t& lastRead, PadAttributeHandler* handler,
                                   bool fromStart);
    static PadPageSet pagesForType(const std::string& fileName, const std::string& pageType,
                                   const std::int64_t& lastRead, PadAttributeHandler* handler,
                                   bool fromStart);
    // Shares the value, whatever it is.
    static PadPageSet fromPageSet(const PageSet& pageSet);
    static bool isPadPageSet(const PageSet& pageSet);

    // 0 for an empty pad or a plain set.
    std::int64_t getStartTime() const;
    std::int64_t getEndTime() const;
    // The page number holding the first stroke within [from, to];
    // pageCount() when none does.
    std::int32_t getFirstPageWithin(std::int64_t from, std::int64_t to) const;
    std::int32_t getLastPageWritten() const;
    // The page number of the block holding a file position; pageCount() when
    // none does.
    std::int32_t getPageForLocation(std::int32_t location) const;
    // Reads now every page whose last block is newer than `time`.
    void readPagesSince(std::int64_t time);
    // The same for only those of them holding an event the handler takes
    // (PadAttributeHandler::takesEvent): the others stay unread, so that a
    // long pad is not decoded and held for a few pages. Finding them walks
    // the blocks' events by their lengths and decodes no ink.
    void readPagesSince(std::int64_t time, const PadAttributeHandler& handler);
    // The first index at or after `from` whose page holds blocks of the pad;
    // pageCount() when none does. Walks a pad without making its empty pages.
    std::int32_t nextPageWithBlocks(std::int32_t from) const;

private:
    explicit PadPageSet(Handle<PageSetValue> value);
    PadPageSetValue* padValue() const;
    static PadPageSet pagesFor(const std::string& fileName, const std::string& wanted, bool byType,
                               const std::int64_t& lastRead, PadAttributeHandler* handler,
                               bool fromStart);
    static PadPageSet open(const Handle<IndexedDeviceFileInformation>& information,
                           PadAttributeHandler* handler, bool readAll);
};

}  // namespace Lumora
