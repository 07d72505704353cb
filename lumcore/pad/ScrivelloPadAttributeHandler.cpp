/*
 * Turns framed ink on a pad page into labelled scribbles: the ink comes first, then a left-menu
 * item, then the frame around the ink. During a read the left menu list supplies the names and
 * each known item queues a label event; postProcess() then has complete() find the frames, gather
 * their ink, build the attributes and replace the ink. reset() belongs before a read, as it
 * empties the queue and makes sure of the index. The index is loaded from the storage and knows
 * labels by their pad location, so a later read can rebuild them.
 */
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "lumcore/attributes/IndexedAggregatableAttributeFactory.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexStorage.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/PadScribbleAttributeIndexAttribute.h"
#include "platform/text/Utf8.h"

namespace Lumora {

namespace {

std::string trim(const std::string& text) {
    constexpr const char* space = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(space);
    // Blank text has to leave here; after this the search from the end cannot fail.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The first `limit` characters; bytes that are no character end the text.
std::string firstCharacters(const std::string& text, std::int32_t limit) {
    std::size_t at = 0;
    for (std::int32_t count = 0; count < limit && at < text.size(); ++count) {
        const std::size_t length = zoq::platform::text::utf8SequenceLength(text, at);
        if (length == 0) {
            break;
        }
        // Moves by whole characters, so the cut never splits one: with limit 2, a two-byte letter
        // followed by plain ones keeps 3 bytes.
        at += length;
    }
    return text.substr(0, at);
}

// Boxes that merely touch count as overlapping.
bool overlaps(const BoundingBox& a, const BoundingBox& box) {
    return a.lx() <= box.ux() && a.ux() >= box.lx() && a.ly() <= box.uy() && a.uy() >= box.ly();
}

}  // namespace

std::int32_t ScrivelloPadAttributeHandler::_maximumTextLength = INT_MAX;

ScrivelloPadAttributeHandler::Recognizer::~Recognizer() = default;

ScrivelloPadAttributeHandler::ScrivelloPadAttributeHandler(Recognizer* recognizer)
    : recognizer_(recognizer) {}

ScrivelloPadAttributeHandler::ScrivelloPadAttributeHandler(
    const Handle<ScribbleAttributeIndexStorage>& storage, Recognizer* recognizer)
    : storage_(storage), recognizer_(recognizer) {}

ScrivelloPadAttributeHandler::ScrivelloPadAttributeHandler(
    const ScrivelloPadAttributeHandler& other) = default;

ScrivelloPadAttributeHandler& ScrivelloPadAttributeHandler::operator=(
    const ScrivelloPadAttributeHandler& other) = default;

ScrivelloPadAttributeHandler::~ScrivelloPadAttributeHandler() {
    removeStorage();
}

void ScrivelloPadAttributeHandler::createIndex() {
    if (index_) {
        return;
    }
    // If the read throws, index_ stays unset and the next call tries again. The storage starts
    // listening only after the load, so it is not told of its own entries being read back.
    index_ = PadScribbleAttributeIndexAttribute::readFromStorage(storage_);
    if (storage_) {
        index_->addListener(storage_);
    }
}

void ScrivelloPadAttributeHandler::readIndex(const Handle<ScribbleAttributeIndexStorage>& storage) {
    // The old index has to go first, because createIndex() does nothing while there is one.
    removeStorage();
    storage_ = storage;
    createIndex();
}

void ScrivelloPadAttributeHandler::removeStorage() {
    // Unlinking needs both handles, so it comes before the resets.
    if (storage_ && index_) {
        index_->removeListener(storage_);
    }
    storage_.reset();
    index_.reset();
}

ScribbleAttributeIndex ScrivelloPadAttributeHandler::getIndex(PadPageSet& pages) {
    createIndex();
    // Page numbers may have changed since the entries were made. The storage is already listening
    // here, so it hears of the entries that move.
    index_->validateEntries(pages);
    return ScribbleAttributeIndex(pages, index_);
}

HashTable<ScrivelloPadAttributeHandler::RegisteredLabel>&
ScrivelloPadAttributeHandler::_registeredLabels() {
    // Built on first use, so labels can be registered from static initialisers in other files
    // whatever order those run in. All handlers share this table.
    static HashTable<RegisteredLabel> labels;
    return labels;
}

void ScrivelloPadAttributeHandler::registerLabel(const std::string& name,
                                                 AggregatableAttributeFactory& factory,
                                                 bool recognize) {
    // Only the factory's address is kept, so the factory must live until the label is
    // deregistered. Menu names are trimmed before they are looked up here; a name registered with
    // blanks around it would not match.
    _registeredLabels().put(name, RegisteredLabel{&factory, recognize});
}

void ScrivelloPadAttributeHandler::setLabelRecognition(const std::string& name, bool recognize) {
    if (RegisteredLabel* label = _registeredLabels().find(name)) {
        label->recognize = recognize;
    }
}

void ScrivelloPadAttributeHandler::deregisterLabel(const std::string& name) {
    _registeredLabels().remove(name);
}

void ScrivelloPadAttributeHandler::setMaximumTextLength(std::int32_t length) {
    _maximumTextLength = length;
}

const ScrivelloPadAttributeHandler::RegisteredLabel* ScrivelloPadAttributeHandler::registeredLabel(
    const std::string& name) {
    return _registeredLabels().find(name);
}

void ScrivelloPadAttributeHandler::reset() {
    // The index is made ready before the read, so that postProcess() has it for looking up labels
    // and following pages.
    createIndex();
    labelEvents_.clear();
    leftMenuNames_.clear();
    leftItemCount_ = 0;
}

void ScrivelloPadAttributeHandler::handlePageTable(const unsigned char*, std::int32_t) {}

void ScrivelloPadAttributeHandler::handlePageCreation(std::int32_t, Page&, PageSet&, std::int32_t) {
}

void ScrivelloPadAttributeHandler::handlePageEvent(std::int32_t, const std::int64_t&,
                                                   std::int64_t) {}

void ScrivelloPadAttributeHandler::handleButtonEvent(const Bytes&, PageSet&, std::int32_t) {}

void ScrivelloPadAttributeHandler::handleRightMenuList(std::int32_t, const std::int32_t*,
                                                       const std::string*, const std::string*) {}

void ScrivelloPadAttributeHandler::handleLeftMenuList(std::int32_t count,
                                                      const std::int32_t* identifiers,
                                                      const std::string* names,
                                                      const std::string*) {
    leftItemCount_ = count;
    leftMenuNames_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        // Where an identifier appears twice in the list, the later name stands.
        leftMenuNames_[identifiers[i]] = trim(names[i]);
    }
}

void ScrivelloPadAttributeHandler::handleRightMenuEvent(std::int32_t, const std::int64_t&, PageSet&,
                                                        std::int32_t) {}

void ScrivelloPadAttributeHandler::handleLeftMenuEvent(std::int32_t identifier,
                                                       const std::int64_t& time, PageSet& pageSet,
                                                       std::int32_t pageIndex) {
    if (leftMenuNames_.find(identifier) == leftMenuNames_.end() || pageIndex < 0 ||
        pageIndex >= pageSet.pageCount()) {
        return;
    }
    // The count so far is the index the next scribble will get, and that scribble is taken as the
    // frame: with 5 scribbles on the page, position 5 names the sixth.
    const std::int32_t position = pageSet.pageAt(pageIndex).scribbleCount();
    labelEvents_.push_back(
        {identifier, {}, pageIndex, position, time, Scribble(), InkArray<Scribble>()});
}

void ScrivelloPadAttributeHandler::handlePageErase(const std::int64_t&, std::int32_t pageIndex) {
    // The queued positions count scribbles from before the erase and would point at the wrong ink
    // afterwards.
    std::erase_if(labelEvents_, [&](const LabelEvent& e) { return e.page == pageIndex; });
}

void ScrivelloPadAttributeHandler::postProcess(PageSet& pageSet) {
    std::vector<std::size_t> events;
    std::vector<Page> pages;
    for (std::size_t i = 0; i < labelEvents_.size(); ++i) {
        const std::int32_t index = labelEvents_[i].page;
        events.push_back(i);
        // An empty page stands in for a bad index, so that events and pages stay matched one to
        // one.
        pages.push_back(index >= 0 && index < pageSet.pageCount() ? pageSet.pageAt(index) : Page());
    }
    complete(events, pages);
    // Pages are followed only once their labels are in place, so the changes made by complete() do
    // not pass through the listeners added here. A second run over the same page would add a
    // second listener and report each label change twice.
    if (index_) {
        for (std::int32_t i = 0; i < pageSet.pageCount(); ++i) {
            Page page = pageSet.pageAt(i);
            index_->listenToPage(page);
        }
    }
}

void ScrivelloPadAttributeHandler::postProcess(PadPage& page, std::int32_t pageIndex) {
    // The cast selects the Page overload; without it this method would call itself without end.
    postProcess(static_cast<Page&>(page), pageIndex);
}

bool ScrivelloPadAttributeHandler::takesEvent(unsigned char code) const {
    return code == DeviceEvents::leftMenuItem || code == DeviceEvents::leftMenuItem2 ||
           code == DeviceEvents::leftMenuList;
}

void ScrivelloPadAttributeHandler::postProcess(Page& page, std::int32_t pageIndex) {
    std::vector<std::size_t> events;
    std::vector<Page> pages;
    for (std::size_t i = 0; i < labelEvents_.size(); ++i) {
        // Labels of other pages stay queued until their own page is processed. The indexes are
        // gathered in ascending order, which complete() relies on.
        if (labelEvents_[i].page == pageIndex) {
            events.push_back(i);
            pages.push_back(page);
        }
    }
    complete(events, pages);
    if (index_) {
        index_->listenToPage(page);
    }
}

void ScrivelloPadAttributeHandler::complete(const std::vector<std::size_t>& events,
                                            std::vector<Page>& pages) {
    // All frames are looked up before any scribble is removed, because a removal shifts the
    // positions behind it: with frames at 3 and 6, taking out the first would leave the second at
    // 5.
    for (std::size_t i = 0; i < events.size(); ++i) {
        LabelEvent& event = labelEvents_[events[i]];
        try {
            event.frame = pages[i].scribbleAt(event.position);
        } catch (const Exception&) {
            event.frame = Scribble();
        }
    }
    std::vector<bool> framed(events.size(), false);
    // Every frame is taken off before any label is built, so frames do not end up among the ink of
    // later labels. The ink itself stays on the page for now, and two overlapping frames can both
    // gather it.
    for (std::size_t i = 0; i < events.size(); ++i) {
        try {
            framed[i] = removeEventScribble(labelEvents_[events[i]], pages[i]);
        } catch (const Exception&) {
            framed[i] = false;
        }
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        LabelEvent& event = labelEvents_[events[i]];
        // An empty ink list tells the last loop to remove nothing from the page. The frame is
        // already gone, even if it held no ink.
        if (!framed[i] || event.ink.size() == 0) {
            event.ink.removeAll();
            continue;
        }
        try {
            processEvent(event, pages[i]);
        } catch (const Exception&) {
            // The page keeps the ink as it was.
            event.ink.removeAll();
        }
    }
    // Runs backwards so that erasing an event does not shift the queue indexes still to be
    // handled. What is left in an event's ink has been merged into a labelled scribble and can now
    // leave the page.
    for (std::size_t i = events.size(); i-- > 0;) {
        const LabelEvent& event = labelEvents_[events[i]];
        for (std::int32_t s = 0; s < event.ink.size(); ++s) {
            pages[i].remove(event.ink.at(s));
        }
        labelEvents_.erase(labelEvents_.begin() + static_cast<std::ptrdiff_t>(events[i]));
    }
}

bool ScrivelloPadAttributeHandler::removeEventScribble(LabelEvent& event, Page& page) {
    // Two events may name the same scribble, when no ink came between the menu items; the first
    // takes it as its frame and the second gets none.
    if (event.frame == Scribble::nullScribble() ||
        page.indexOf(event.frame) >= page.scribbleCount()) {
        return false;
    }
    const BoundingBox frameBox = event.frame.bound();
    event.ink.removeAll();
    std::int32_t keep = 0;
    // Only ink older than the frame is considered. For scribbles inside, overlapping, inside,
    // overlapping, keep ends at 3, so the overlapping one in the middle is taken and the last is
    // dropped.
    for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
        const Scribble scribble = page.scribbleAt(i);
        if (scribble == event.frame) {
            break;
        }
        const BoundingBox bounds = scribble.bound();
        if (bounds.isWithin(frameBox)) {
            event.ink.add(scribble);
            keep = event.ink.size();
        } else if (keep > 0 && overlaps(bounds, frameBox)) {
            event.ink.add(scribble);
        }
    }
    // Overlapping ink counts only between scribbles inside the frame.
    while (event.ink.size() > keep) {
        event.ink.removeAt(event.ink.size() - 1);
    }
    // From here on the label is known by where its frame lies in the pad.
    event.position = PadPage(page).locationOf(page.indexOf(event.frame));
    // Removed only after its location was read, which needs the frame's index on the page.
    page.remove(event.frame);
    return true;
}

void ScrivelloPadAttributeHandler::processEvent(LabelEvent& event, Page& page) {
    const auto name = leftMenuNames_.find(event.identifier);
    const RegisteredLabel* label =
        registeredLabel(name == leftMenuNames_.end() ? std::string() : name->second);
    if (!label || !label->factory) {
        // Unregistered labels leave their ink on the page as it was.
        event.ink.removeAll();
        return;
    }
    const char* className = label->factory->getAttributeName();
    // The entry is sought by the frame's pad location, the same value under which updateScribble()
    // files a new label below.
    const Handle<ScribbleAttributeIndexEntry> entry =
        index_ ? index_->getEntry(className, event.page, event.position)
               : Handle<ScribbleAttributeIndexEntry>();
    // A label the index knows is rebuilt from its entry, so the user's edits
    // survive a re-read.
    auto* indexed = dynamic_cast<IndexedAggregatableAttributeFactory*>(label->factory);
    const Handle<Attribute> attribute = entry && indexed ? indexed->createAttributeFromEntry(entry)
                                                         : label->factory->createAttribute();
    if (!attribute) {
        event.ink.removeAll();
        return;
    }
    auto* text = dynamic_cast<TextAttribute*>(attribute.get());
    // Recognition runs only for a fresh text attribute; running it on one rebuilt from the index
    // would overwrite the user's text. If it fails, the label is still made, with the text the
    // factory gave it.
    if (!(entry && indexed) && text && label->recognize) {
        try {
            event.text = recognize(event.ink);
            text->setText(event.text);
        } catch (const RecognitionException&) {
        }
    }
    // The strokes of all gathered scribbles become one scribble, in page order, with the time of
    // the menu event.
    InkArray<Stroke> strokes;
    for (std::int32_t i = 0; i < event.ink.size(); ++i) {
        const Scribble scribble = event.ink.at(i);
        for (std::int32_t s = 0; s < scribble.strokeCount(); ++s) {
            strokes.add(scribble.strokeAt(s));
        }
    }
    Scribble labelled(event.time, strokes);
    AttributeSet attributes;
    attributes.addAttribute(attribute);
    labelled.setAttributes(attributes);
    // Takes the place of the first piece of ink in page order. That ink must still be on the page
    // to give the index, which is why complete() removes it only later.
    PadPage(page).insertScribbleAtLocation(labelled, page.indexOf(event.ink.at(0)), event.position);
    // A label the index already knows keeps its entry.
    if (index_ && !entry) {
        index_->updateScribble(page.getPageID(), labelled, event.page, event.position);
    }
}

std::string ScrivelloPadAttributeHandler::recognize(const InkArray<Scribble>& ink) {
    std::string text = recognizer_ ? recognizer_->recognize(ink) : std::string();
    const std::int32_t limit = std::max(0, _maximumTextLength);
    // A character takes at least one byte, so text with no more bytes than the limit needs no cut.
    // With limit 3, five bytes that make up three characters go on to firstCharacters() and come
    // back whole. A negative limit counts as 0 and gives empty text.
    if (text.size() <= static_cast<std::size_t>(limit)) {
        return text;
    }
    return firstCharacters(text, limit);
}

}  // namespace Lumora
