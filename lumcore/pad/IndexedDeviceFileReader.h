#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/pad/IndexedDeviceFileInformation.h"
#include "lumcore/pad/PadLayout.h"

namespace Lumora {

class PadAttributeHandler;
class PadPage;
class Scribble;

// Reads pad files: the index at once, the blocks of a page when asked. The
// index read never fails: whatever ends it early leaves the pages made so far,
// the information's index offset at -1 and its damage set.
class IndexedDeviceFileReader : public FileFormatHandler {
public:
    static constexpr std::int32_t formatNumber = PadLayout::formatNumber;

    // Told of every scribble a block read adds to a page.
    class ScribbleLocationNotifier {
    public:
        virtual ~ScribbleLocationNotifier();
        virtual void notifyLocation(const Scribble& scribble, std::int32_t index,
                                    std::int32_t location) = 0;
        // The scribble at `index` was erased by the device.
        virtual void notifyDeleted(std::int32_t /*index*/) {}
    };
    class ReaderHandler;

    // Made this way by the format registry, which then calls setup.
    IndexedDeviceFileReader();
    IndexedDeviceFileReader(const std::string& fileName, bool longTimes);
    IndexedDeviceFileReader(Handle<IndexedDeviceFileInformation> information, bool longTimes);
    // Copies share the information.
    IndexedDeviceFileReader(const IndexedDeviceFileReader& other);
    IndexedDeviceFileReader& operator=(const IndexedDeviceFileReader& other);
    ~IndexedDeviceFileReader() override;

    static FileFormatHandler* createReader();

    using FileFormatHandler::setup;
    // The registry has taken the format number; it is given back.
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;

    // Not owned; it must outlive every page read with it.
    void setHandler(PadAttributeHandler* handler) { handler_ = handler; }
    // The set the pages being read belong to; the reader keeps a handle.
    void setPageSet(PageSet& pageSet);
    void clearPageSet();

    // The pad's pages in page order, unread unless the information's page
    // flag says otherwise; page numbers that no block names get empty plain
    // pages.
    InkArray<PadPage> readIndex();
    // Fills `present` with the pages that blocks name, by page number, and
    // answers how many page numbers the pad spans: the pages between them are
    // left for the caller to make when it needs them.
    std::int32_t readIndexPages(std::map<std::int32_t, PadPage>& present);
    // Reads one block's events into the page. Damaged events are dropped and
    // reported together at the end as a FileFormatException. The handler's
    // form by file offset stays reachable beside it.
    using FileFormatHandler::readPageAt;
    void readPageAt(Page& page, const Handle<IndexedDeviceFileBlock>& block,
                    ScribbleLocationNotifier* notifier);

    // Reads every page at once; pad files carry no attributes. A damaged
    // pad throws PadDamagedException with the pages read before the damage.
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    // Reads every block in file order without any attribute handler.
    PageSet interpretPageSet(AttributeHandler& handler) override;
    // Always throws FileFormatException: a pad has no single-page form.
    Page interpretPage(AttributeDemarshaller* demarshaller) override;

    const Handle<IndexedDeviceFileInformation>& information() const { return information_; }

private:
    void readIndexInto(std::map<std::int32_t, PadPage>& present, std::int32_t& count);
    void readHeader();

    Handle<IndexedDeviceFileInformation> information_;
    PageSet pageSet_;
    bool hasPageSet_ = false;
    std::int32_t currentPage_ = -1;
    PadAttributeHandler* handler_ = nullptr;
    bool longTimes_ = false;
};

}  // namespace Lumora
