#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/HandleVector.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/pad/IndexedDeviceFileBlock.h"
#include "lumcore/pad/PadLayout.h"

namespace zoq::platform {
class RollbackJournal;
}

namespace Lumora {

class AppendBuffer;
class BytesStream;
class FileFormatException;
class Page;
class Scribble;
class ScribbleFinder;
class ScribbleHiderBase;
template <class T>
class InkArray;

// Opens a pad file on a read/write stream, keeps its index in memory, appends
// device uploads and rewrites the index after every change. One writer serves
// one operation.
class IndexedDeviceFileWriter {
public:
    static constexpr std::int32_t formatNumber = PadLayout::formatNumber;
    static constexpr std::int32_t indexVersion = PadLayout::indexVersion;
    // How many new bytes an append into a named pad holds before it writes
    // them out.
    static constexpr std::size_t defaultChunkSize = std::size_t{1} << 20;

    // Told what an append saw.
    class AppendHandler {
    public:
        virtual ~AppendHandler();
        virtual void handleStartTime(std::int64_t time) = 0;
        virtual void handleLeftMenuItem(const std::string& name, std::int32_t page,
                                        std::int64_t time) = 0;
        virtual void handleRightMenuItem(const std::string& name, std::int32_t page,
                                         std::int64_t time) = 0;
        virtual void handleTimeEvent(std::int64_t time) = 0;
        virtual void handleFormatError(FileFormatException& exception, std::int32_t offset) = 0;
    };

    class PageInfo : public TakesHandle {
    public:
        ~PageInfo() override;
        // Links `block` into the chain in file order; answers its new
        // predecessor, null when it is first.
        Handle<IndexedDeviceFileBlock> insertInOrder(const Handle<IndexedDeviceFileBlock>& block);
        // Null when `block` is first or not in the chain.
        Handle<IndexedDeviceFileBlock> predecessorOf(const IndexedDeviceFileBlock& block) const;
        void detach(const Handle<IndexedDeviceFileBlock>& block);

        std::int64_t time = 0;
        std::array<std::uint8_t, 16> pageID{};
        Handle<IndexedDeviceFileBlock> firstBlock;
        Handle<IndexedDeviceFileBlock> lastBlock;
        std::vector<BoundingBox> hiddenRegions;
    };

    struct MenuItem {
        std::string name;
        std::int32_t identifier;
        std::string text;
    };

    // A menu list of the pad: names to pad identifiers, in insertion order.
    class MenuTable {
    public:
        const MenuItem* find(const std::string& name) const;
        const MenuItem* findIdentifier(std::int32_t identifier) const;
        // An existing name keeps its place and takes the new identifier and text.
        void insert(const std::string& name, std::int32_t identifier, const std::string& text);
        const std::vector<MenuItem>& items() const { return items_; }
        bool empty() const { return items_.empty(); }

    private:
        std::vector<MenuItem> items_;
    };

    // Opens the pad on `stream`; an empty stream gets the header of a new pad.
    // With `padPath`, index rewrites keep a rollback journal beside that file,
    // a journal left by a crash is rolled back before the pad is read, and an
    // empty file is a damaged pad. Throws PadDamagedException ("Not an
    // IndexedDeviceFile" for anything but a pad) for a pad that cannot be
    // read whole, and writes nothing to it.
    IndexedDeviceFileWriter(std::iostream& stream, float pageWidth, float pageHeight,
                            std::int32_t xAdjust, std::int32_t yAdjust,
                            std::filesystem::path padPath = {});
    IndexedDeviceFileWriter(const IndexedDeviceFileWriter&) = delete;
    IndexedDeviceFileWriter& operator=(const IndexedDeviceFileWriter&) = delete;
    ~IndexedDeviceFileWriter();

    // Appends one upload (device format 2 or 3); answers the latest time seen,
    // 0 when none. Throws IOException for a truncated upload and when the pad
    // cannot be written; the pad is then left as it was. A named pad takes the
    // new events in chunks while the upload is read, under its rollback
    // journal; into an unnamed stream, which nothing could take back, the
    // whole upload is collected before anything is written.
    std::int64_t append(std::istream& upload, AppendHandler* handler);
    // The chunk size of later appends into a named pad (at least 1 byte).
    void setChunkSize(std::size_t bytes) { chunkSize_ = bytes; }

    // Hiding flips stroke type bytes and records a hidden region on the page;
    // an empty box means nothing changed. A pad without a stored page setup
    // changes nothing. Throws IOException when the pad cannot be written.
    // The scribbles of page `page` (0-based) at the given indexes; an index
    // outside the page records throws.
    BoundingBox hideInk(std::int32_t page, const std::vector<std::int32_t>& scribbleIndexes);
    // The given scribbles of a page read from this pad; records the union of
    // their bounds.
    BoundingBox hideInk(const Page& page, const InkArray<Scribble>& scribbles);
    // The visible strokes of the page that lie within `box`; records `box`.
    BoundingBox hideInk(const Page& page, const BoundingBox& box);
    // Removes hidden region `regionIndex` and shows its strokes that no other
    // overlapping region covers; answers the removed region.
    BoundingBox unhideInk(const Page& page, std::int32_t regionIndex);
    // The same for the region equal to `box`; empty when there is none.
    BoundingBox unhideInk(const Page& page, const BoundingBox& box);

    // Page-event edits change only the index: the ink from a scribble on is
    // given to another page as if a page event stood before it. They answer
    // false, and change nothing, when the scribble is not found, the edit is
    // refused or the index cannot be written.
    // Sends the ink from scribble `scribbleIndex` of page `page` (0-based) to
    // `targetPage`; with `propagate` the later pages of the same run of pages
    // shift by as many pages. A target beyond what the index can hold is
    // refused.
    bool insertPageEvent(std::int32_t page, std::int32_t scribbleIndex, std::int32_t targetPage,
                         bool propagate);
    // Sends the ink from the scribble on to the page that follows in the pad.
    bool movePageEvent(const Page& page, const Scribble& scribble);
    bool movePageEvent(std::int32_t page, std::int32_t scribbleIndex);

    float pageWidth() const { return pageWidth_; }
    float pageHeight() const { return pageHeight_; }
    std::int32_t xAdjust() const { return xAdjust_; }
    std::int32_t yAdjust() const { return yAdjust_; }
    bool format3() const { return format3_; }
    std::int32_t indexOffset() const { return indexOffset_; }
    std::int32_t indexLength() const { return indexLength_; }
    const HandleVector<IndexedDeviceFileBlock>& blocks() const { return blocks_; }
    const HandleVector<PageInfo>& pageRecords() const { return pageRecords_; }
    const MenuTable& leftMenu() const { return leftMenu_; }
    const MenuTable& rightMenu() const { return rightMenu_; }
    const Bytes& pageTable() const { return pageTable_; }

private:
    friend class FileAppender;

    enum StoredEvent { start3Event, pageTableEvent, leftMenuListEvent, rightMenuListEvent };
    struct IndexSnapshot;

    Handle<PageInfo> findPage(const Page& page) const;
    Bytes storedStart3() const;
    // Where a scribble of the page lies: offsets within `block` of its start
    // and of a joined scribble's second stroke; (-1, -1) when not found.
    std::pair<std::int32_t, std::int32_t> findScribble(const Page& page, const Scribble& scribble,
                                                       Handle<PageInfo>& record,
                                                       Handle<IndexedDeviceFileBlock>& block);
    std::pair<std::int32_t, std::int32_t> findScribble(std::int32_t page,
                                                       std::int32_t scribbleIndex,
                                                       Handle<PageInfo>& record,
                                                       Handle<IndexedDeviceFileBlock>& block,
                                                       std::int64_t& time);
    // Runs a finder over the record's chain; the block it was found in.
    Handle<IndexedDeviceFileBlock> locate(const PageInfo& record, ScribbleFinder& finder);
    void walk(const PageInfo& record, ScribbleHiderBase& hider,
              bool (*done)(const ScribbleHiderBase&));
    // Writes the hider's type bytes and the index; restores `record`'s regions
    // and throws when that fails.
    void commitHiding(PageInfo& record, const ScribbleHiderBase& hider,
                      const std::vector<BoundingBox>& oldRegions);
    BoundingBox unhideRegion(PageInfo& record, std::int32_t regionIndex,
                             std::vector<BoundingBox> kept);
    void readIndex();
    bool movePageEvent(const Handle<IndexedDeviceFileBlock>& block, std::int32_t offset,
                       std::int64_t time);
    // Gives the blocks after `block` in its page's chain the page type in
    // force, up to the next block that sets one itself (or through it).
    void propagatePageMenuID(const Handle<IndexedDeviceFileBlock>& block, bool throughMenuItems);
    // After `block` lost its tail: it takes the page type in force at its end
    // and passes a change on to the rest of its page.
    void settleShortenedBlock(const Handle<IndexedDeviceFileBlock>& block);
    // The page type in force before `block`; false when none.
    bool identifierInForce(const IndexedDeviceFileBlock& block, std::int32_t& identifier) const;
    void growPageRecords(std::int32_t page);
    // The page's record, made with a new page ID when it has none.
    Handle<PageInfo> recordFor(std::int32_t page, std::int64_t time);
    // Writes the edited index; on failure the in-memory index is put back.
    bool commitEdit(const IndexSnapshot& before);
    void processHeader();
    void readMenuList(std::int32_t offset, MenuTable& table);
    using Journal = std::optional<zoq::platform::RollbackJournal>;
    // Starts the journalled update of a named pad unless it runs already,
    // saving the first `preserved` bytes of the old index.
    void beginUpdate(Journal& journal, std::uint32_t preserved);
    // Writes new bytes at `position` after the old index offset.
    void writeEvents(Journal& journal, std::uint64_t position, std::string_view bytes);
    // Writes the buffer's new events and a new index; true on success. A
    // failed update is rolled back before it answers.
    bool appendData(AppendBuffer& buffer, Journal& journal);
    // The same with no new events: the index alone.
    bool appendData();
    bool writeInPlace(const AppendBuffer& buffer, std::int32_t newOffset);
    void writeJournalled(const AppendBuffer& buffer, std::int32_t newOffset, Journal& journal);
    // Throws the error for a failed appendData, with the file and the system's
    // reason when it gave one.
    [[noreturn]] void throwIndexWriteError() const;
    void writeIndex(BytesStream& buffer) const;
    bool writeAt(std::int64_t offset, const char* data, std::size_t size);

    std::iostream& stream_;
    std::filesystem::path padPath_;
    float pageWidth_;
    float pageHeight_;
    std::int32_t xAdjust_;
    std::int32_t yAdjust_;
    std::size_t chunkSize_ = defaultChunkSize;
    bool format3_ = false;
    std::int32_t indexOffset_ = 4;
    std::int32_t indexLength_ = 0;
    std::array<std::int32_t, 4> storedOffsets_{-1, -1, -1, -1};
    HandleVector<IndexedDeviceFileBlock> blocks_;
    HandleVector<PageInfo> pageRecords_;
    MenuTable leftMenu_;
    MenuTable rightMenu_;
    Bytes pageTable_;
    // Bytes of the event area to change together with the next index
    // rewrite: a later upload's page table, stroke type bytes.
    std::vector<std::pair<std::int64_t, std::string>> pendingPatches_;
    // Why the last index rewrite failed (file and reason), if the system said.
    std::string writeFailure_;
};

}  // namespace Lumora
