#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/HandleVector.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/files/ScrivelloNotebook.h"
#include "lumcore/files/ScrivoFormatAttributeHandler.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

class AggregatableAttributeFactory;
class IOListener;

// Reads what the notepad delivered, an upload or a whole pad, and turns it
// into the shapes of the notebook programs: one notebook per notepad folder,
// and the labels marked on the device as labelled ink. It is the attribute
// handler of every reader it is given to; each read ends with a reset.
class ScrivelloUploadReader : public AttributeHandler,
                              public DeviceFormatAttributeHandler,
                              public PadAttributeHandler,
                              public ScrivoFormatAttributeHandler {
public:
    // One label marked on the device, with the ink it covers.
    class LabelEvent : public TakesHandle {
    public:
        LabelEvent(std::string name, std::optional<std::string> text, std::int32_t pageIndex,
                   std::int32_t scribbleIndex, std::int64_t time)
            : name(std::move(name)),
              text(std::move(text)),
              pageIndex(pageIndex),
              scribbleIndex(scribbleIndex),
              time(time) {}
        ~LabelEvent() override;

        std::string name;
        std::optional<std::string> text;
        std::int32_t pageIndex;
        // The scribble on the page that frames the label; -1 for none.
        std::int32_t scribbleIndex;
        std::int64_t time;
        // The null scribble until found.
        Scribble frame = Scribble::nullScribble();
        InkArray<Scribble> ink;
        // Set once the label was attached, so that no later pass collects
        // the same ink again.
        bool done = false;
    };

    // The pages of one notepad folder (identifier 0: "Other") in the first
    // section of a notebook.
    class UploadedNotebook : public TakesHandle {
    public:
        UploadedNotebook(std::int32_t identifier, const ScrivelloNotebook& notebook)
            : identifier_(identifier), notebook_(notebook) {}
        ~UploadedNotebook() override;
        std::int32_t getIdentifier() const { return identifier_; }
        ScrivelloNotebook& getNotebook() { return notebook_; }

    private:
        std::int32_t identifier_;
        ScrivelloNotebook notebook_;
    };

    struct RegisteredLabel {
        AggregatableAttributeFactory* factory;
        bool recognize;
    };

    using Notebooks = HandleVector<UploadedNotebook>;

    ScrivelloUploadReader();
    explicit ScrivelloUploadReader(std::string fileName);
    ScrivelloUploadReader(const ScrivelloUploadReader&) = delete;
    ScrivelloUploadReader& operator=(const ScrivelloUploadReader&) = delete;
    ~ScrivelloUploadReader() override;

    bool readUploadFile(Notebooks& out, IOListener* listener);
    // The "IncInk" pages of a pad with data since `since`, which moves on to
    // the pad's end time.
    bool readPadSince(Notebooks& out, std::int64_t& since, IOListener* listener);
    InkArray<Scribble> readLastEvent();
    InkArray<Scribble> readLastPadEvent();
    // The frame and ink of the label event of that page and time; a null
    // scribble and no ink when there is none.
    std::pair<Scribble, InkArray<Scribble>> readLabelEvent(std::int32_t page, std::int64_t time);

    // Process-wide, unguarded: set up before readers are used. Factories must
    // outlive their registration.
    static void registerLabel(const std::string& name, AggregatableAttributeFactory& factory,
                              bool recognize);
    static void setLabelRecognition(const std::string& name, bool recognize);
    static void deregisterLabel(const std::string& name);
    static void setMaximumTextLength(std::int32_t characters);
    // The text cut after the maximum number of multibyte characters of the
    // current locale, or at the first invalid one.
    static std::string cutToMaximumLength(const std::string& text);

    static DeviceFormatAttributeHandler* createDeviceFormatHandler();
    static Device20FormatAttributeHandler* createDevice20FormatHandler();
    static ScrivoFormatAttributeHandler* createScrivoFormatHandler();

    // AttributeHandler
    AttributeDemarshaller* getDemarshaller() override { return &aggregator_; }
    DeviceFormatAttributeHandler* getDeviceFormatHandler() override { return this; }
    Device20FormatAttributeHandler* getDevice20FormatHandler() override { return this; }
    ScrivoFormatAttributeHandler* getScrivoFormatHandler() override { return this; }

    // Every interface
    void reset() override;
    void handleButtonEvent(const Bytes& body, PageSet& pageSet, std::int32_t pageIndex) override;
    void postProcess(PageSet& pageSet) override;

    // DeviceFormatAttributeHandler
    void handleBookmarkEvent(const Bytes& body, PageSet& pageSet, std::int32_t pageIndex) override;

    // PadAttributeHandler
    void handlePageTable(const unsigned char* table, std::int32_t flag) override;
    void handlePageCreation(std::int32_t entry, Page& page, PageSet& pageSet,
                            std::int32_t pageIndex) override;
    void handlePageEvent(std::int32_t, const std::int64_t&, std::int64_t) override {}
    void handleRightMenuList(std::int32_t count, const std::int32_t* identifiers,
                             const std::string* longNames, const std::string* shortNames) override;
    void handleLeftMenuList(std::int32_t count, const std::int32_t* identifiers,
                            const std::string* longNames, const std::string* shortNames) override;
    void handleRightMenuEvent(std::int32_t, const std::int64_t&, PageSet&, std::int32_t) override {}
    void handleLeftMenuEvent(std::int32_t item, const std::int64_t& time, PageSet& pageSet,
                             std::int32_t pageIndex) override;
    void handlePageErase(const std::int64_t& time, std::int32_t pageIndex) override;
    void postProcess(PadPage& page, std::int32_t pageIndex) override;

    // ScrivoFormatAttributeHandler
    void handleKeyword(const std::string* texts, std::int32_t count, std::int64_t time,
                       InkArray<Scribble>& ink, PageSet& pageSet, std::int32_t pageIndex) override;
    void handleBookmark(const std::string& text, std::int64_t time, PageSet& pageSet,
                        std::int32_t pageIndex) override;
    void handleNotebookDescription(const std::string& text, PageSet& pageSet) override;

    // The label events recorded by the running read.
    const HandleVector<LabelEvent>& labelEvents() const { return events_; }

private:
    struct MenuItem {
        std::int32_t identifier;
        std::string name;
    };

    static std::vector<MenuItem> menuOf(std::int32_t count, const std::int32_t* identifiers,
                                        const std::string* names);
    // The notebook of a right-menu identifier in `out`, made when the right
    // menu names it; null when it does not.
    Handle<UploadedNotebook> notebookFor(Notebooks& out, std::int32_t identifier);
    void addEvent(const std::string& name, std::optional<std::string> text, std::int32_t pageIndex,
                  std::int32_t scribbleIndex, std::int64_t time);
    // Finds frames, collects framed ink and attaches the labels of the events
    // of one page (all pages for -1).
    void attachLabels(PageSet* pageSet, Page* onlyPage, std::int32_t onlyIndex);
    void attachLabel(LabelEvent& event, Page& page);
    void finishLabels(PageSet& pageSet);
    InkArray<Scribble> lastEventInk() const;

    std::string fileName_;
    AttributesAggregator aggregator_;
    Notebooks* out_ = nullptr;
    std::array<unsigned char, DeviceEvents::pageTableLength> pageTable_{};
    std::array<std::int32_t, DeviceEvents::pageTableLength> ordinals_{};
    bool hasPageTable_ = false;
    std::int32_t notebooksMade_ = 0;
    std::vector<MenuItem> rightMenu_;
    std::vector<MenuItem> leftMenu_;
    HandleVector<LabelEvent> events_;
};

}  // namespace Lumora
