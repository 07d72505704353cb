#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/ForwardingPageValue.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/pad/IndexedDeviceFileReader.h"

namespace Lumora {

class IndexedDeviceFileBlock;
class IndexedDeviceFileInformation;
class PadAttributeHandler;

// One page of a pad file. Its ink is read from the file's blocks the first
// time an operation needs it; until then the page answers its dates, size,
// IDs, name, number and hidden regions from the index alone. Each scribble
// keeps the file position of the stroke event it came from (-1 when added in
// memory).
class PadPageValue : public ForwardingPageValue {
public:
    // Keeps the scribble locations of a block read in step with the page.
    class LocationNotifier : public IndexedDeviceFileReader::ScribbleLocationNotifier {
    public:
        explicit LocationNotifier(std::vector<std::int32_t>* locations) : locations_(locations) {}
        void notifyLocation(const Scribble& scribble, std::int32_t index,
                            std::int32_t location) override;
        void notifyDeleted(std::int32_t index) override;

    private:
        std::vector<std::int32_t>* locations_;
    };

    // `unread` false makes a page already read, with no ink: a pass over the
    // whole pad fills it. The handler is not owned and must outlive the read.
    PadPageValue(Handle<IndexedDeviceFileInformation> information, PadAttributeHandler* handler,
                 const Handle<IndexedDeviceFileBlock>& firstBlock, std::int64_t time,
                 const Bytes& originID, const Bytes& pageID, bool unread);
    ~PadPageValue() override;

    Handle<PageValue> resolve() override;
    Scribble addAttributedScribble(const InkArray<Scribble>& group,
                                   const Handle<Attribute>& attribute,
                                   const std::int64_t& timestamp) override;
    void addScribble(const Scribble& scribble) override;
    void deleteScribbleAt(std::int32_t index) override;
    void insertScribbleAt(const Scribble& scribble, std::int32_t index) override;

    std::int32_t getPageIndex() const;
    std::string getPageName();
    std::string getPageType();
    std::int32_t getRightMenuID() const;
    bool hasData() const;
    // Throws the array's index exceptions outside 0..hiddenRegionCount()-1.
    BoundingBox hiddenRegionAt(std::int32_t index) const { return hiddenRegions_.at(index); }
    std::int32_t hiddenRegionCount() const { return hiddenRegions_.size(); }
    // -1 for an index outside the page.
    std::int32_t locationOf(std::int32_t index);
    std::int32_t locationOf(const Scribble& scribble);
    // The first scribble at that location; scribbleCount() when none.
    std::int32_t indexForLocation(std::int32_t location);
    void insertScribbleAtLocation(const Scribble& scribble, std::int32_t index,
                                  std::int32_t location);
    Handle<IndexedDeviceFileBlock> getFirstBlock() const { return firstBlock_; }
    Handle<IndexedDeviceFileBlock> getLastBlock() const { return lastBlock_; }
    void addBlock(const Handle<IndexedDeviceFileBlock>& block);
    void addHiddenRegion(const BoundingBox& box);
    void setHandler(PadAttributeHandler* handler) { handler_ = handler; }
    // Reads the ink now if it has not been read; a failed read leaves the
    // page unread and without partial ink, and throws.
    void readFromStorage();

private:
    PageValue& held() const override { return *inner_; }
    void readContent() override { readFromStorage(); }

    void readBlocks();
    void lookUpNames();

    Handle<SimplePageValue> inner_;
    Handle<IndexedDeviceFileInformation> information_;
    PadAttributeHandler* handler_;
    std::int64_t readMarker_;
    std::string name_;
    std::string type_;
    InkArray<BoundingBox> hiddenRegions_;
    Handle<IndexedDeviceFileBlock> firstBlock_;
    Handle<IndexedDeviceFileBlock> lastBlock_;
    std::vector<std::int32_t> locations_;
};

// A page handle with the questions only pad pages answer; on any other page
// they give neutral answers (-1, "", false, an empty box).
class PadPage : public Page {
public:
    // A plain in-memory page.
    PadPage(const PageSize& size, std::int64_t creationTime);
    explicit PadPage(const Page& page) : Page(page) {}
    explicit PadPage(Handle<PageValue> value) : Page(std::move(value)) {}
    PadPage(const PadPage& other) = default;
    PadPage& operator=(const PadPage& other) = default;
    ~PadPage() override;

    std::int32_t getPageIndex() const;
    std::string getPageName() const;
    std::string getPageType() const;
    std::int32_t getRightMenuID() const;
    // For a plain page: whether it holds ink.
    bool hasData() const;
    bool isUnread() const;
    bool isReferenced() const;
    void readFromStorage() const;
    std::int32_t hiddenRegionCount() const;
    BoundingBox hiddenRegionAt(std::int32_t index) const;
    void addHiddenRegion(const BoundingBox& box) const;
    std::int32_t locationOf(std::int32_t index) const;
    std::int32_t locationOf(const Scribble& scribble) const;
    std::int32_t indexForLocation(std::int32_t location) const;
    // A plain page only inserts the scribble.
    void insertScribbleAtLocation(const Scribble& scribble, std::int32_t index,
                                  std::int32_t location);
    Handle<IndexedDeviceFileBlock> getFirstBlock() const;
    Handle<IndexedDeviceFileBlock> getLastBlock() const;
    void addBlock(const Handle<IndexedDeviceFileBlock>& block) const;
    void setHandler(PadAttributeHandler* handler) const;

    void status(const char* prefix, std::ostream& os) const override;

    // The pad value behind the page, or null for any other page.
    PadPageValue* padValue() const;
};

}  // namespace Lumora
