/*
 * Gives a pad page its ink on demand and remembers where in the file each scribble came from.
 * PadPageValue wraps a plain page, inner_, that holds the ink; the first operation that needs it
 * runs readFromStorage, which walks the chain of blocks from firstBlock_ and fills inner_. The
 * vector locations_ runs parallel to the scribbles of inner_, so an edit made through this value
 * changes both. PadPage is a handle that finds the PadPageValue behind a page and passes calls on,
 * with neutral answers for other pages.
 */
#include "lumcore/pad/PadPage.h"

#include <algorithm>
#include <ostream>
#include <unordered_map>

#include "lumcore/device/AttributeHandler.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/IndexedDeviceFileBlock.h"
#include "lumcore/pad/IndexedDeviceFileInformation.h"

namespace Lumora {

// The index is clamped to the current size: with 3 locations, 5 inserts at position 3 and -2 at
// position 0.
void PadPageValue::LocationNotifier::notifyLocation(const Scribble&, std::int32_t index,
                                                    std::int32_t location) {
    const auto at = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, index)), 0,
                                            locations_->size());
    locations_->insert(locations_->begin() + static_cast<std::ptrdiff_t>(at), location);
}

void PadPageValue::LocationNotifier::notifyDeleted(std::int32_t index) {
    if (index >= 0 && static_cast<std::size_t>(index) < locations_->size()) {
        locations_->erase(locations_->begin() + index);
    }
}

// Members are initialised in the order the class declares them: inner_ takes the page size from
// the parameter before it is moved into information_, and readMarker_ then reads the member.
// Reordering the declarations would break this. readMarker_ is a copy because hasData() still
// needs it once information_ is released.
PadPageValue::PadPageValue(Handle<IndexedDeviceFileInformation> information,
                           PadAttributeHandler* handler,
                           const Handle<IndexedDeviceFileBlock>& firstBlock, std::int64_t time,
                           const Bytes& originID, const Bytes& pageID, bool unread)
    : ForwardingPageValue(unread),
      inner_(makeHandle<SimplePageValue>(
          information ? information->getPageSize() : PageSize::_letterSize, time, originID,
          pageID)),
      information_(std::move(information)),
      handler_(handler),
      readMarker_(information_ ? information_->readMarker() : 0),
      firstBlock_(firstBlock),
      lastBlock_(firstBlock) {
    inner_->setModifyDate(time);
}

PadPageValue::~PadPageValue() = default;

Handle<PageValue> PadPageValue::resolve() {
    return unread_ ? Handle<PageValue>(this) : Handle<PageValue>(inner_);
}

// Clearing unread_ first makes nested calls return at once, such as those a handler makes through
// the page it is given in postProcess. On failure the flag is set again.
void PadPageValue::readFromStorage() {
    if (!unread_) {
        return;
    }
    unread_ = false;
    const std::int64_t modified = inner_->getModifyDate();
    try {
        readBlocks();
        // Released after a complete read; a failed one skips these lines, so a retry still has its
        // source and handler.
        information_.reset();
        handler_ = nullptr;
    } catch (...) {
        // Nothing of a failed read stays, so that a retry gives the ink once.
        for (std::int32_t i = inner_->scribbleCount() - 1; i >= 0; --i) {
            // Counting down keeps the indexes of the remaining scribbles unchanged.
            inner_->deleteScribbleAt(i);
        }
        locations_.clear();
        inner_->setModifyDate(modified);
        unread_ = true;
        throw;
    }
    // The listeners this value held while unread move to the read page; the
    // forwarding overrides would reach the read page itself.
    std::vector<Handle<Listener>> listeners;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): this value's own listeners
    for (auto e = Talker::getListenerEnumeration(); e.hasMore(); e.advance()) {
        // Gathered into a vector first, because removing listeners while enumerating them would
        // change the list being walked.
        listeners.push_back(e.getItem());
    }
    for (const Handle<Listener>& listener : listeners) {
        inner_->addListener(listener);
        Talker::removeListener(listener);  // NOLINT(bugprone-parent-virtual-call): from this value
    }
}

void PadPageValue::readBlocks() {
    // The newest block decides for the whole page: with a marker of 1000, a last block of time 900
    // leaves the page without ink. This is the opposite of the test in hasData().
    if (!lastBlock_ || lastBlock_->time < readMarker_ || !information_) {
        return;
    }
    LocationNotifier notifier(&locations_);
    IndexedDeviceFileReader reader(information_, information_->longTimes());
    reader.setHandler(handler_);
    // The reader fills the plain page directly. Going through this value's addScribble would
    // append a -1 to locations_ beside the entry the notifier makes.
    Page inner{Handle<PageValue>(inner_)};
    // A chain never holds more blocks than the index.
    std::int32_t left = information_->blockCount();
    // The countdown also ends a chain that loops back on itself: with a block count of 3, at most
    // three blocks are read.
    for (Handle<IndexedDeviceFileBlock> block = firstBlock_; block && left-- > 0;
         block = block->next) {
        reader.readPageAt(inner, block, &notifier);
    }
    // A handler that changed the plain page behind our back must not leave
    // the list out of step in length.
    locations_.resize(static_cast<std::size_t>(inner_->scribbleCount()), -1);
    lookUpNames();
    // Runs after the locations match the ink in number, so the handler can ask for them through
    // the page.
    if (handler_) {
        PadPage self{Handle<PageValue>(this)};
        handler_->postProcess(self, lastBlock_->page);
    }
}

// Names come from the menu ID of the last block and are kept once found, so a block added later
// does not change them. An empty result is looked up again on the next call while information_ is
// held.
void PadPageValue::lookUpNames() {
    if (!information_ || !lastBlock_) {
        return;
    }
    if (name_.empty()) {
        name_ = information_->rightMenuLongName(lastBlock_->rightMenuID);
    }
    if (type_.empty()) {
        type_ = information_->rightMenuShortName(lastBlock_->rightMenuID);
    }
}

// Grouping may remove and reorder scribbles, so the locations are rebuilt instead of patched. They
// are saved by scribble identity beforehand, then looked up for the scribbles found on the page
// afterwards; one not known before gets -1.
Scribble PadPageValue::addAttributedScribble(const InkArray<Scribble>& group,
                                             const Handle<Attribute>& attribute,
                                             const std::int64_t& timestamp) {
    readFromStorage();
    std::unordered_map<const void*, std::int32_t> before;
    const InkArray<Scribble>& old = inner_->scribbles();
    for (std::int32_t i = 0; i < old.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        before.emplace(old.at(i).identity(), at < locations_.size() ? locations_[at] : -1);
    }
    // The grouped scribble stands where the earliest of its parts was written.
    std::int32_t earliest = -1;
    // Parts at 120, 80 and -1 give 80; parts that were all added in memory give -1.
    for (std::int32_t g = 0; g < group.size(); ++g) {
        const auto found = before.find(group.at(g).identity());
        if (found != before.end() && found->second != -1 &&
            (earliest == -1 || found->second < earliest)) {
            earliest = found->second;
        }
    }
    const Scribble grouped = inner_->addAttributedScribble(group, attribute, timestamp);
    const InkArray<Scribble>& now = inner_->scribbles();
    std::vector<std::int32_t> locations;
    locations.reserve(static_cast<std::size_t>(now.size()));
    for (std::int32_t i = 0; i < now.size(); ++i) {
        const Scribble scribble = now.at(i);
        if (scribble == grouped) {
            locations.push_back(earliest);
            continue;
        }
        const auto found = before.find(scribble.identity());
        locations.push_back(found != before.end() ? found->second : -1);
    }
    locations_.swap(locations);
    return grouped;
}

void PadPageValue::addScribble(const Scribble& scribble) {
    // The stored ink has to be in place first, or the new scribble would come before it and the
    // two lists would disagree.
    readFromStorage();
    inner_->addScribble(scribble);
    locations_.push_back(-1);
}

void PadPageValue::deleteScribbleAt(std::int32_t index) {
    readFromStorage();
    inner_->deleteScribbleAt(index);
    // An index outside the list leaves the locations as they are.
    if (index >= 0 && static_cast<std::size_t>(index) < locations_.size()) {
        locations_.erase(locations_.begin() + index);
    }
}

void PadPageValue::insertScribbleAt(const Scribble& scribble, std::int32_t index) {
    insertScribbleAtLocation(scribble, index, -1);
}

std::int32_t PadPageValue::getPageIndex() const {
    return lastBlock_ ? lastBlock_->page : -1;
}

std::string PadPageValue::getPageName() {
    lookUpNames();
    return name_;
}

std::string PadPageValue::getPageType() {
    lookUpNames();
    return type_;
}

std::int32_t PadPageValue::getRightMenuID() const {
    return lastBlock_ ? lastBlock_->rightMenuID : -1;
}

// Answers from the index alone, without reading ink; a block whose time equals the marker counts
// as data.
bool PadPageValue::hasData() const {
    return lastBlock_ && lastBlock_->time >= readMarker_;
}

std::int32_t PadPageValue::locationOf(std::int32_t index) {
    readFromStorage();
    if (index < 0 || static_cast<std::size_t>(index) >= locations_.size()) {
        return -1;
    }
    return locations_[static_cast<std::size_t>(index)];
}

// An index at or past the scribble count means the scribble is not on this page.
std::int32_t PadPageValue::locationOf(const Scribble& scribble) {
    const std::int32_t index = indexOf(scribble);
    return index < inner_->scribbleCount() ? locationOf(index) : -1;
}

// With locations 40, -1 and 90, location 90 gives 2, while 50 and -1 both give 3. The value -1 is
// not searched for, since several scribbles may carry it; the count serves as the position for
// appending.
std::int32_t PadPageValue::indexForLocation(std::int32_t location) {
    readFromStorage();
    if (location == -1) {
        return inner_->scribbleCount();
    }
    const auto found = std::find(locations_.begin(), locations_.end(), location);
    return found == locations_.end() ? inner_->scribbleCount()
                                     : static_cast<std::int32_t>(found - locations_.begin());
}

void PadPageValue::insertScribbleAtLocation(const Scribble& scribble, std::int32_t index,
                                            std::int32_t location) {
    readFromStorage();
    // The plain page goes first, so an exception from it leaves locations_ unchanged.
    inner_->insertScribbleAt(scribble, index);
    const std::size_t at = std::min(static_cast<std::size_t>(index), locations_.size());
    locations_.insert(locations_.begin() + static_cast<std::ptrdiff_t>(at), location);
}

// Blocks are read in the order they are added here. On a page already read, a new block changes
// the answers drawn from the last block but brings in no ink.
void PadPageValue::addBlock(const Handle<IndexedDeviceFileBlock>& block) {
    if (lastBlock_) {
        lastBlock_->next = block;
    } else {
        firstBlock_ = block;
    }
    lastBlock_ = block;
}

void PadPageValue::addHiddenRegion(const BoundingBox& box) {
    hiddenRegions_.add(box);
}

PadPage::PadPage(const PageSize& size, std::int64_t creationTime) : Page(size, creationTime) {}

PadPage::~PadPage() = default;

// The pointer is borrowed and holds no reference of its own, so it must not outlive the page
// value.
PadPageValue* PadPage::padValue() const {
    return dynamic_cast<PadPageValue*>(getPageValue().get());
}

std::int32_t PadPage::getPageIndex() const {
    const PadPageValue* value = padValue();
    return value ? value->getPageIndex() : -1;
}

std::string PadPage::getPageName() const {
    PadPageValue* value = padValue();
    return value ? value->getPageName() : std::string();
}

std::string PadPage::getPageType() const {
    PadPageValue* value = padValue();
    return value ? value->getPageType() : std::string();
}

std::int32_t PadPage::getRightMenuID() const {
    const PadPageValue* value = padValue();
    return value ? value->getRightMenuID() : -1;
}

bool PadPage::hasData() const {
    const PadPageValue* value = padValue();
    return value ? value->hasData() : scribbleCount() > 0;
}

bool PadPage::isUnread() const {
    const PadPageValue* value = padValue();
    return value && value->isUnread();
}

bool PadPage::isReferenced() const {
    return getPageValue()->getRefs() > 1;
}

// This is const because the handle stays the same; the value behind it changes for other handles
// that share it.
void PadPage::readFromStorage() const {
    if (PadPageValue* value = padValue()) {
        value->readFromStorage();
    }
}

std::int32_t PadPage::hiddenRegionCount() const {
    const PadPageValue* value = padValue();
    return value ? value->hiddenRegionCount() : 0;
}

BoundingBox PadPage::hiddenRegionAt(std::int32_t index) const {
    const PadPageValue* value = padValue();
    return value ? value->hiddenRegionAt(index) : BoundingBox();
}

void PadPage::addHiddenRegion(const BoundingBox& box) const {
    if (PadPageValue* value = padValue()) {
        value->addHiddenRegion(box);
    }
}

std::int32_t PadPage::locationOf(std::int32_t index) const {
    PadPageValue* value = padValue();
    return value ? value->locationOf(index) : -1;
}

std::int32_t PadPage::locationOf(const Scribble& scribble) const {
    PadPageValue* value = padValue();
    return value ? value->locationOf(scribble) : -1;
}

// On a plain page the count makes a following insert an append.
std::int32_t PadPage::indexForLocation(std::int32_t location) const {
    PadPageValue* value = padValue();
    return value ? value->indexForLocation(location) : scribbleCount();
}

void PadPage::insertScribbleAtLocation(const Scribble& scribble, std::int32_t index,
                                       std::int32_t location) {
    if (PadPageValue* value = padValue()) {
        value->insertScribbleAtLocation(scribble, index, location);
    } else {
        insertScribbleAt(scribble, index);
    }
}

Handle<IndexedDeviceFileBlock> PadPage::getFirstBlock() const {
    const PadPageValue* value = padValue();
    return value ? value->getFirstBlock() : Handle<IndexedDeviceFileBlock>();
}

Handle<IndexedDeviceFileBlock> PadPage::getLastBlock() const {
    const PadPageValue* value = padValue();
    return value ? value->getLastBlock() : Handle<IndexedDeviceFileBlock>();
}

void PadPage::addBlock(const Handle<IndexedDeviceFileBlock>& block) const {
    if (PadPageValue* value = padValue()) {
        value->addBlock(block);
    }
}

// Has to be set before the ink is read, since a successful read uses the handler and then drops
// it.
void PadPage::setHandler(PadAttributeHandler* handler) const {
    if (PadPageValue* value = padValue()) {
        value->setHandler(handler);
    }
}

// Reports the state without causing the ink to be read.
void PadPage::status(const char*, std::ostream& os) const {
    os << "\t\t& (Page) " << (isUnread() ? "unread" : "present") << '\n';
}

}  // namespace Lumora
