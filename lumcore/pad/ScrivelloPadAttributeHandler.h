#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumcore/base/HashTable.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

class AggregatableAttributeFactory;
class Page;
class PadPageSet;
class PadScribbleAttributeIndexAttribute;
class ScribbleAttributeIndex;
class ScribbleAttributeIndexStorage;

// Turns the device's label choices into labelled ink while a pad is read. A
// label is a left-menu item followed by a frame drawn around ink: after the
// page is read, the framed ink becomes one scribble carrying the label's
// attribute (for a registered label), its text recognised, and the frame is
// removed. Which label names make which attributes is process-wide.
class ScrivelloPadAttributeHandler : public PadAttributeHandler {
public:
    // Supplied by the program; may throw RecognitionException.
    class Recognizer {
    public:
        virtual ~Recognizer();
        virtual std::string recognize(const InkArray<Scribble>& ink) = 0;
    };

    struct LabelEvent {
        std::int32_t identifier;
        std::string text;
        std::int32_t page;
        // The frame's index on the page (the page's scribble count when the
        // choice was met); once the frame is found, its pad location.
        std::int32_t position;
        std::int64_t time;
        Scribble frame;
        // The scribbles inside the frame.
        InkArray<Scribble> ink;
    };

    struct RegisteredLabel {
        AggregatableAttributeFactory* factory = nullptr;
        bool recognize = false;
    };

    explicit ScrivelloPadAttributeHandler(Recognizer* recognizer = nullptr);
    ScrivelloPadAttributeHandler(const Handle<ScribbleAttributeIndexStorage>& storage,
                                 Recognizer* recognizer);
    ScrivelloPadAttributeHandler(const ScrivelloPadAttributeHandler& other);
    ScrivelloPadAttributeHandler& operator=(const ScrivelloPadAttributeHandler& other);
    ~ScrivelloPadAttributeHandler() override;

    void reset() override;
    void handlePageTable(const unsigned char* table, std::int32_t flag) override;
    void handlePageCreation(std::int32_t entry, Page& page, PageSet& pageSet,
                            std::int32_t pageIndex) override;
    void handlePageEvent(std::int32_t pageIndex, const std::int64_t& entry,
                         std::int64_t time) override;
    void handleButtonEvent(const Bytes& body, PageSet& pageSet, std::int32_t pageIndex) override;
    void handleRightMenuList(std::int32_t count, const std::int32_t* identifiers,
                             const std::string* names, const std::string* texts) override;
    void handleLeftMenuList(std::int32_t count, const std::int32_t* identifiers,
                            const std::string* names, const std::string* texts) override;
    void handleRightMenuEvent(std::int32_t identifier, const std::int64_t& time, PageSet& pageSet,
                              std::int32_t pageIndex) override;
    void handleLeftMenuEvent(std::int32_t identifier, const std::int64_t& time, PageSet& pageSet,
                             std::int32_t pageIndex) override;
    void handlePageErase(const std::int64_t& time, std::int32_t pageIndex) override;
    // Completes the label events of every page of the set.
    void postProcess(PageSet& pageSet) override;
    void postProcess(PadPage& page, std::int32_t pageIndex) override;
    // Only the left menu's choices and lists make labels.
    bool takesEvent(unsigned char code) const override;
    // Completes the label events of one page just read.
    void postProcess(Page& page, std::int32_t pageIndex);

    // The pad's label index over `pages`, its entries moved to the pages that
    // now hold their locations.
    ScribbleAttributeIndex getIndex(PadPageSet& pages);
    // Drops the present storage and index and reads the index from `storage`.
    void readIndex(const Handle<ScribbleAttributeIndexStorage>& storage);
    void removeStorage();

    void setRecognizer(Recognizer* recognizer) { recognizer_ = recognizer; }
    const std::vector<LabelEvent>& labelEvents() const { return labelEvents_; }
    std::int32_t leftItemCount() const { return leftItemCount_; }

    // Enters or replaces a label name.
    static void registerLabel(const std::string& name, AggregatableAttributeFactory& factory,
                              bool recognize);
    // Names never registered are ignored.
    static void setLabelRecognition(const std::string& name, bool recognize);
    static void deregisterLabel(const std::string& name);
    static void setMaximumTextLength(std::int32_t length);
    static const RegisteredLabel* registeredLabel(const std::string& name);

    static std::int32_t _maximumTextLength;

private:
    // Gathers the framed ink and takes the frame off the page; false when the
    // frame was not found.
    bool removeEventScribble(LabelEvent& event, Page& page);
    void processEvent(LabelEvent& event, Page& page);
    std::string recognize(const InkArray<Scribble>& ink);
    // Reads the index from the storage (empty without one) and lets the
    // storage hear of every change.
    void createIndex();
    // Steps shared by both forms of postProcess; `pages` holds the page of
    // each event, or none for an event that is skipped.
    void complete(const std::vector<std::size_t>& events, std::vector<Page>& pages);

    // Made on first use, so labels may be registered during static set-up.
    static HashTable<RegisteredLabel>& _registeredLabels();

    std::int32_t leftItemCount_ = 0;
    std::map<std::int32_t, std::string> leftMenuNames_;
    Handle<ScribbleAttributeIndexStorage> storage_;
    Handle<PadScribbleAttributeIndexAttribute> index_;
    std::vector<LabelEvent> labelEvents_;
    Recognizer* recognizer_;
};

}  // namespace Lumora
