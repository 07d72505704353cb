/*
 * Reads a notepad upload or a whole pad by handing itself as the attribute handler to a reader,
 * whose callbacks record the page table, the menus and the label events in this object. A label
 * pass then finds each event's frame, collects the ink inside it, takes the frame off the page and
 * adds the ink back with the registered attribute. Upload pages are sorted into notebooks as they
 * are created, pad pages only after the pad was read. All of this state belongs to one read and is
 * cleared when that read ends, so results must be taken out before then. The registered labels and
 * the text limit are shared by the whole process.
 */
#include "lumcore/pad/ScrivelloUploadReader.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <fstream>

#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/base/HashTable.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TextTrim.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/recognition/VornRecognizer.h"

namespace Lumora {
namespace {

// Made on the first call, so labels can be registered from static initialisers of other
// translation units.
HashTable<ScrivelloUploadReader::RegisteredLabel>& registeredLabels() {
    static HashTable<ScrivelloUploadReader::RegisteredLabel> labels(17);
    return labels;
}

// The starting value amounts to no limit.
std::int32_t& maximumTextLength() {
    static std::int32_t length = INT32_MAX;
    return length;
}

// Runs its action on every way out of a scope, exceptions of any kind included.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    // Destructors are noexcept by default, so an action that throws ends the program.
    ~ScopeExit() { action_(); }
    // A copy would run the action a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

// The count is also the index the next scribble will get: on a page holding scribbles 0 to 4 it is
// 5, and a frame drawn after the label choice becomes scribble 5. A page not in the set counts as
// empty.
std::int32_t scribbleCountOf(const PageSet& pageSet, std::int32_t pageIndex) {
    if (pageIndex < 0 || pageIndex >= pageSet.pageCount()) {
        return 0;
    }
    return pageSet.pageAt(pageIndex).scribbleCount();
}

std::int64_t deviceTimeOf(const Bytes& body) {
    InkInputStream in(body, 0);
    return in.readDeviceTime(false);
}

// These names are also the keys looked up among the registered labels, so such events get an
// attribute only while a label of the same name is registered.
constexpr const char* keywordLabel = "Keyword";
constexpr const char* bookmarkLabel = "Bookmark";

}  // namespace

ScrivelloUploadReader::LabelEvent::~LabelEvent() = default;
ScrivelloUploadReader::UploadedNotebook::~UploadedNotebook() = default;

ScrivelloUploadReader::ScrivelloUploadReader() = default;

ScrivelloUploadReader::ScrivelloUploadReader(std::string fileName)
    : fileName_(std::move(fileName)) {}

ScrivelloUploadReader::~ScrivelloUploadReader() {
    ScrivelloUploadReader::reset();
}

// While out_ is set, handlePageCreation files each page during readPageSet. Failures leave as
// exceptions, and out may then hold the notebooks made so far.
bool ScrivelloUploadReader::readUploadFile(Notebooks& out, IOListener* listener) {
    out = Notebooks();
    out_ = &out;
    // The output list must not stay set after any failure, a range error of
    // a short button event included.
    const ScopeExit done([this] {
        out_ = nullptr;
        reset();
    });
    std::ifstream file(fileName_, std::ios::binary);
    Reader reader(file, listener);
    PageSet pageSet = reader.readPageSet(static_cast<AttributeHandler&>(*this));
    finishLabels(pageSet);
    // Without a single match between page table and right menu, all pages go into one notebook.
    // Once any notebook was made, pages that matched none are not added. The counter has to be
    // read here, before the scope ends and reset clears it.
    if (notebooksMade_ == 0) {
        ScrivelloNotebook other("Other");
        other.sectionAt(0).addPages(pageSet.pages());
        out.add(makeHandle<UploadedNotebook>(0, other));
    }
    return true;
}

// Here out_ stays null, so handlePageCreation does nothing and the pages are sorted below by their
// own right-menu identifier. Pages without a matching menu item are left out, yet since still
// moves past them.
bool ScrivelloUploadReader::readPadSince(Notebooks& out, std::int64_t& since, IOListener*) {
    out = Notebooks();
    const ScopeExit done([this] { reset(); });
    const PadPageSet pages = PadPageSet::pagesForType(fileName_, "IncInk", since, this, true);
    since = pages.getEndTime();
    for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
        const PadPage page(pages.pageAt(i));
        const Handle<UploadedNotebook> notebook = notebookFor(out, page.getRightMenuID());
        if (!notebook.isNull()) {
            notebook->getNotebook().sectionAt(0).addPage(page);
        }
    }
    return true;
}

// The event's ink is empty until the label pass has run, hence finishLabels first. The return
// value is built before the scope guard resets the events.
InkArray<Scribble> ScrivelloUploadReader::readLastEvent() {
    const ScopeExit done([this] { reset(); });
    std::ifstream file(fileName_, std::ios::binary);
    Reader reader(file, nullptr);
    PageSet pageSet = reader.readPageSet(static_cast<AttributeHandler&>(*this));
    finishLabels(pageSet);
    return lastEventInk();
}

InkArray<Scribble> ScrivelloUploadReader::readLastPadEvent() {
    const ScopeExit done([this] { reset(); });
    // Each page attaches its own labels as it is read.
    const PadPageSet pages(fileName_, 0, this, true);
    return lastEventInk();
}

std::pair<Scribble, InkArray<Scribble>> ScrivelloUploadReader::readLabelEvent(std::int32_t page,
                                                                              std::int64_t time) {
    const ScopeExit done([this] { reset(); });
    const PadPageSet pages(fileName_, 0, this, false);
    if (page < 0 || page >= pages.pageCount()) {
        return {Scribble::nullScribble(), InkArray<Scribble>()};
    }
    // Reading the page runs its own label pass; a second pass over the whole
    // set would collect the same ink again.
    pages.pageAt(page).scribbleCount();
    // Searched from the newest event back, so of several events with the same page and time the
    // last recorded one is returned.
    for (std::int32_t i = events_.size() - 1; i >= 0; --i) {
        const Handle<LabelEvent> event = events_.at(i);
        if (event->pageIndex == page && event->time == time) {
            return {event->frame, event->ink};
        }
    }
    return {Scribble::nullScribble(), InkArray<Scribble>()};
}

InkArray<Scribble> ScrivelloUploadReader::lastEventInk() const {
    if (events_.size() == 0) {
        return InkArray<Scribble>();
    }
    return events_.at(events_.size() - 1)->ink;
}

// Names from the left menu arrive trimmed by menuOf, so a name registered with outer white space
// does not match a menu item.
void ScrivelloUploadReader::registerLabel(const std::string& name,
                                          AggregatableAttributeFactory& factory, bool recognize) {
    registeredLabels().put(name, RegisteredLabel{&factory, recognize});
}

void ScrivelloUploadReader::setLabelRecognition(const std::string& name, bool recognize) {
    if (RegisteredLabel* label = registeredLabels().find(name)) {
        label->recognize = recognize;
    }
}

void ScrivelloUploadReader::deregisterLabel(const std::string& name) {
    registeredLabels().remove(name);
}

// Zero or a negative number makes every recognised text empty. Texts supplied with an event are
// not cut.
void ScrivelloUploadReader::setMaximumTextLength(std::int32_t characters) {
    maximumTextLength() = characters;
}

std::string ScrivelloUploadReader::cutToMaximumLength(const std::string& text) {
    std::mbstate_t state{};
    std::size_t at = 0;
    for (std::int32_t characters = 0; characters < maximumTextLength() && at < text.size();
         ++characters) {
        // Errors come back as the largest size_t values and so exceed the bytes left; a null
        // character gives 0 and also ends the text. With a limit of 2 in a UTF-8 locale, "aéb"
        // advances by 1 and then 2 bytes, and the first 3 bytes are returned.
        const std::size_t length = std::mbrlen(text.data() + at, text.size() - at, &state);
        if (length == 0 || length > text.size() - at) {
            break;  // an invalid or incomplete character ends the text
        }
        at += length;
    }
    return text.substr(0, at);
}

// This and the two functions below return a new reader without a file name. Nothing here keeps or
// deletes it.
DeviceFormatAttributeHandler* ScrivelloUploadReader::createDeviceFormatHandler() {
    return new ScrivelloUploadReader();
}

Device20FormatAttributeHandler* ScrivelloUploadReader::createDevice20FormatHandler() {
    return new ScrivelloUploadReader();
}

ScrivoFormatAttributeHandler* ScrivelloUploadReader::createScrivoFormatHandler() {
    return new ScrivelloUploadReader();
}

// Clears what one read gathered. The file name and the process-wide labels stay, and out_ is left
// alone, so readUploadFile clears it itself.
void ScrivelloUploadReader::reset() {
    events_ = HandleVector<LabelEvent>();
    rightMenu_.clear();
    leftMenu_.clear();
    pageTable_.fill(0);
    ordinals_.fill(0);
    hasPageTable_ = false;
    notebooksMade_ = 0;
}

// A missing text and an empty one differ: only an event without text may have its ink recognised
// later, while a given text is used as it is.
void ScrivelloUploadReader::addEvent(const std::string& name, std::optional<std::string> text,
                                     std::int32_t pageIndex, std::int32_t scribbleIndex,
                                     std::int64_t time) {
    events_.add(makeHandle<LabelEvent>(name, std::move(text), pageIndex, scribbleIndex, time));
}

void ScrivelloUploadReader::handleButtonEvent(const Bytes& body, PageSet& pageSet,
                                              std::int32_t pageIndex) {
    // A body of 6 bytes or fewer raises std::range_error here.
    if (body[6] != 4) {
        return;
    }
    addEvent(keywordLabel, std::nullopt, pageIndex, scribbleCountOf(pageSet, pageIndex),
             deviceTimeOf(body));
}

// With no frame index and no ink, attachLabel leaves the page unchanged for this event; it is only
// recorded.
void ScrivelloUploadReader::handleBookmarkEvent(const Bytes& body, PageSet&,
                                                std::int32_t pageIndex) {
    addEvent(bookmarkLabel, std::nullopt, pageIndex, -1, deviceTimeOf(body));
}

// The table must hold at least as many bytes as pageTable_. Each ordinal is the number of earlier
// pages with the same identifier, which is the page's place in its notebook: entries 3, 5, 3, 3
// give ordinals 0, 0, 1, 2.
void ScrivelloUploadReader::handlePageTable(const unsigned char* table, std::int32_t) {
    std::array<std::int32_t, 256> seen{};
    for (std::size_t i = 0; i < pageTable_.size(); ++i) {
        pageTable_[i] = table[i];
        ordinals_[i] = seen[table[i]]++;
    }
    hasPageTable_ = true;
}

std::vector<ScrivelloUploadReader::MenuItem> ScrivelloUploadReader::menuOf(
    std::int32_t count, const std::int32_t* identifiers, const std::string* names) {
    std::vector<MenuItem> items;
    // A negative count must not reach the cast, where it would turn into a huge size and make
    // reserve throw.
    items.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        items.push_back({identifiers[i], trimWhiteSpace(names[i])});
    }
    return items;
}

void ScrivelloUploadReader::handleRightMenuList(std::int32_t count, const std::int32_t* identifiers,
                                                const std::string* longNames, const std::string*) {
    rightMenu_ = menuOf(count, identifiers, longNames);
}

void ScrivelloUploadReader::handleLeftMenuList(std::int32_t count, const std::int32_t* identifiers,
                                               const std::string* longNames, const std::string*) {
    leftMenu_ = menuOf(count, identifiers, longNames);
}

// The identifier is expected in the unsigned form of the page table, 0 to 255. An existing
// notebook is returned first, so pages of one folder share it even if the menu list has changed
// since.
Handle<ScrivelloUploadReader::UploadedNotebook> ScrivelloUploadReader::notebookFor(
    Notebooks& out, std::int32_t identifier) {
    for (std::int32_t i = 0; i < out.size(); ++i) {
        if (out.at(i)->getIdentifier() == identifier) {
            return out.at(i);
        }
    }
    // An item listed as -3 becomes 253 and matches a page table entry of 253. If several items
    // match, the first one names the notebook.
    for (const MenuItem& item : rightMenu_) {
        // Menu identifiers come as signed bytes, page tables as unsigned ones.
        if (static_cast<std::uint8_t>(item.identifier) == identifier) {
            Handle<UploadedNotebook> made =
                makeHandle<UploadedNotebook>(identifier, ScrivelloNotebook(item.name));
            out.add(made);
            // Tells readUploadFile that the fallback notebook is not needed.
            ++notebooksMade_;
            return made;
        }
    }
    return Handle<UploadedNotebook>();
}

// Acts only during readUploadFile and only once the page table has arrived.
void ScrivelloUploadReader::handlePageCreation(std::int32_t, Page& page, PageSet&,
                                               std::int32_t pageIndex) {
    if (!out_ || !hasPageTable_ || pageIndex < 0 ||
        pageIndex >= static_cast<std::int32_t>(pageTable_.size())) {
        return;
    }
    const auto at = static_cast<std::size_t>(pageIndex);
    const Handle<UploadedNotebook> notebook = notebookFor(*out_, pageTable_[at]);
    if (notebook.isNull()) {
        return;
    }
    ScrivelloSection section = notebook->getNotebook().sectionAt(0);
    const std::int32_t ordinal = ordinals_[at];
    // Pages may arrive out of order. If ordinal 2 comes first, two blank pages are added and the
    // page lands at index 2; when ordinal 0 follows, it replaces the blank at index 0. Blanks
    // whose page never comes remain.
    if (ordinal < section.pageCount()) {
        section.removePageAt(ordinal);
        section.insertPageAt(page, ordinal);
        return;
    }
    while (section.pageCount() < ordinal) {
        section.addPage(Page(PageSize::_letterSize, 0));
    }
    section.addPage(page);
}

// The scribble count is taken now, before the frame is drawn, and so becomes the frame's index. An
// item not in the menu records nothing; one listed twice records two events.
void ScrivelloUploadReader::handleLeftMenuEvent(std::int32_t item, const std::int64_t& time,
                                                PageSet& pageSet, std::int32_t pageIndex) {
    for (const MenuItem& entry : leftMenu_) {
        if (entry.identifier == item) {
            addEvent(entry.name, std::nullopt, pageIndex, scribbleCountOf(pageSet, pageIndex),
                     time);
        }
    }
}

// Events of an erased page would point at scribbles that are gone. Going backwards keeps the
// indices still to be visited valid while entries are removed.
void ScrivelloUploadReader::handlePageErase(const std::int64_t&, std::int32_t pageIndex) {
    for (std::int32_t i = events_.size() - 1; i >= 0; --i) {
        if (events_.at(i)->pageIndex == pageIndex) {
            events_.removeAt(i);
        }
    }
}

// The ink comes with the keyword, so no frame is looked for. Only the first text is used; with
// none, the ink may be recognised instead.
void ScrivelloUploadReader::handleKeyword(const std::string* texts, std::int32_t count,
                                          std::int64_t time, InkArray<Scribble>& ink, PageSet&,
                                          std::int32_t pageIndex) {
    std::optional<std::string> text;
    if (count > 0) {
        text = texts[0];
    }
    addEvent(keywordLabel, std::move(text), pageIndex, -1, time);
    // addEvent appends, so the last event is the one just made.
    events_.at(events_.size() - 1)->ink = ink;
}

void ScrivelloUploadReader::handleBookmark(const std::string& text, std::int64_t time, PageSet&,
                                           std::int32_t pageIndex) {
    addEvent(bookmarkLabel, text, pageIndex, -1, time);
}

void ScrivelloUploadReader::handleNotebookDescription(const std::string& text, PageSet& pageSet) {
    AttributeSet attributes = pageSet.getAttributes();
    attributes.addAttribute(makeHandle<NotebookPropertiesAttribute>(
        text, NotebookPropertiesAttribute::getDefaultColor()));
    pageSet.setAttributes(attributes);
}

void ScrivelloUploadReader::postProcess(PageSet& pageSet) {
    attachLabels(&pageSet, nullptr, -1);
}

void ScrivelloUploadReader::finishLabels(PageSet& pageSet) {
    // Some format readers end without the label pass; events already attached
    // are skipped, so running it again changes nothing for the others.
    attachLabels(&pageSet, nullptr, -1);
}

void ScrivelloUploadReader::postProcess(PadPage& page, std::int32_t pageIndex) {
    attachLabels(nullptr, &page, pageIndex);
}

// Either pageSet or onlyPage is given, not both. Events on a page outside the set are passed over
// without being marked done, so a later pass can still take them.
void ScrivelloUploadReader::attachLabels(PageSet* pageSet, Page* onlyPage, std::int32_t onlyIndex) {
    std::vector<std::pair<Handle<LabelEvent>, Page>> work;
    for (std::int32_t i = 0; i < events_.size(); ++i) {
        const Handle<LabelEvent> event = events_.at(i);
        if (event->done || (onlyPage && event->pageIndex != onlyIndex)) {
            continue;
        }
        if (onlyPage) {
            work.emplace_back(event, *onlyPage);
        } else if (event->pageIndex >= 0 && event->pageIndex < pageSet->pageCount()) {
            work.emplace_back(event, pageSet->pageAt(event->pageIndex));
        }
    }
    // All frames are found before any is taken off its page.
    for (auto& [event, page] : work) {
        // Removing a frame shifts the scribbles after it: with frames at 2 and 5, taking off the
        // first would move the second to 4. If nothing was drawn after the choice, the index
        // equals the scribble count and the frame stays null.
        if (event->scribbleIndex >= 0 && event->scribbleIndex < page.scribbleCount()) {
            event->frame = page.scribbleAt(event->scribbleIndex);
        }
    }
    for (auto& [event, page] : work) {
        attachLabel(*event, page);
        // Set even when no ink or registered label was found, so each event gets one attempt.
        event->done = true;
    }
}

void ScrivelloUploadReader::attachLabel(LabelEvent& event, Page& page) {
    // Two choices made without drawing in between share one index and thus one frame. The first
    // event takes the frame off, and the second no longer finds it here and ends without ink.
    if (event.frame != Scribble::nullScribble() &&
        page.indexOf(event.frame) < page.scribbleCount()) {
        const BoundingBox box = event.frame.bound();
        for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
            const Scribble scribble = page.scribbleAt(i);
            // The frame lies within its own bounds and must be excluded by name. Ink that only
            // partly overlaps the box is not collected.
            if (scribble != event.frame && scribble.bound().isWithin(box)) {
                event.ink.add(scribble);
            }
        }
        // Happens before the checks below, so the frame disappears even if it enclosed nothing or
        // its label is not registered.
        page.remove(event.frame);
    }
    if (event.ink.size() == 0) {
        return;
    }
    // For an unregistered label the collected ink stays in the event, where readLastEvent and
    // readLabelEvent can return it, but the page gets no attribute.
    const RegisteredLabel* label = registeredLabels().find(event.name);
    if (!label) {
        return;
    }
    const Handle<AggregatableAttribute> attribute = label->factory->createAttribute();
    // Only text attributes take a text; other kinds are attached as the factory made them. A text
    // that came with the event takes precedence over recognition.
    if (auto* text = dynamic_cast<TextAttribute*>(attribute.get())) {
        if (event.text) {
            text->setText(*event.text);
        } else if (label->recognize) {
            try {
                event.text = cutToMaximumLength(Recognition::recognize(event.ink));
                text->setText(*event.text);
            } catch (const RecognitionException&) {
                // The label keeps an empty text.
            }
        }
    }
    // Reached after a failed recognition too, so the ink is labelled even without a text.
    page.addAttributedScribble(event.ink, attribute, event.time);
}

}  // namespace Lumora
