/*
 * Mirrors the pads of the archive as a linked list from first_ to last_, with an active pad, its
 * current page and the live pad. updateFromArchive() reads one listing and hands each record to
 * synchronisePad(), which adds, removes or refreshes a pad and tells the listeners. byKey_ holds
 * the listed pads by number and start time, while the maps by name and by location are built on
 * the first search that needs them and kept up from then on. Code that changes the list must
 * update links and maps together.
 */
#include "scrivo/notebook/PadList.h"

#include <algorithm>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "platform/com/HResult.h"
#include "platform/log/Log.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "quenby/client/QuenbyClient.h"

using Lumora::Handle;
using namespace zoq::platform::com;
namespace client = quenby::client;

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.scrivo.pads"};

constexpr unsigned kArchiveErrorString = 2596;

// An archive call that failed, or answered no object.
struct ComError {
    HRESULT code;
};

void check(HRESULT result) {
    if (FAILED(result)) {
        throw ComError{result};
    }
}

template <class T>
void checkObject(HRESULT result, const std::shared_ptr<T>& object) {
    check(result);
    if (!object) {
        throw ComError{E_POINTER};
    }
}

}  // namespace

PadList::PadList(PadCreator& creator) : creator_(creator) {
    updateFromArchive();
}

PadList::~PadList() {
    for (Handle<ArchivePad> pad = first_; pad; pad = pad->getNext()) {
        pad->clearHistory();
    }
}

void PadList::updateFromArchive() {
    const std::int32_t result = synchronise();
    if (SUCCEEDED(result)) {
        return;
    }
    zoq::platform::log::error(kLog, "ERROR : ", hresultMessage(result));
    std::string text = zoq::platform::resourceString(kArchiveErrorString);
    if (text.empty()) {
        text = "The pad archive could not be read.";
    }
    zoq::platform::prompt(text);
}

std::int32_t PadList::synchronise() {
    try {
        std::shared_ptr<client::Application> application;
        const HRESULT created = client::Application::Create(&application);
        // E_NOINTERFACE is left to the test of the object: with an application the work goes on,
        // without one it ends as E_POINTER.
        if (created != E_NOINTERFACE) {
            check(created);
        }
        if (!application) {
            throw ComError{E_POINTER};
        }
        std::shared_ptr<client::Archive> archive;
        checkObject(application->get_Archive(&archive), archive);
        std::shared_ptr<client::PadInfo> activePad;
        checkObject(archive->get_ActivePad(&activePad), activePad);
        std::int32_t activeNumber = 0;
        check(activePad->get_PadNo(&activeNumber));
        // One listing rather than a round trip per pad and value, and no
        // pad's object: the list asks the archive nothing more of a pad.
        std::vector<client::PadRecord> pads;
        check(archive->ListPadRecords(&pads));
        // The archive has answered everything by now, so a failed call above leaves the list as it
        // was rather than half updated.
        std::int32_t position = 0;
        for (const client::PadRecord& entry : pads) {
            // Counted from 1 and for hidden pads too, because synchronisePad() compares the
            // position with the archive's pad number.
            ++position;
            synchronisePad(position, activeNumber, entry.fileName, entry.visible != 0,
                           entry.startTime, entry.endTime, entry.padNo);
        }
    } catch (const ComError& error) {
        return error.code;
    }
    return S_OK;
}

// Compares one record with the list. An unknown pad is added if visible and ignored if hidden; a
// known one is removed if hidden, gets the new end time if that differs, or is read again if it is
// the active pad. A pad that the listing does not mention stays listed.
void PadList::synchronisePad(std::int32_t position, std::int32_t activeNumber,
                             const std::string& fileName, bool visible, std::int64_t startTime,
                             std::int64_t endTime, std::int32_t padNumber) {
    const Handle<ArchivePad> pad = findByNumber(padNumber, startTime);
    if (!pad) {
        if (!visible) {
            return;
        }
        const Handle<ArchivePad> created =
            creator_.createPad(fileName, padNumber, startTime, endTime, historyCapacity_);
        addPad(created);
        // The archive numbers its pads by position, so the position of the
        // active pad equals its number.
        if (position == activeNumber) {
            // Read before live_ changes: if the old live pad was active, the new one takes over,
            // while any other active pad stays. Two empty handles are equal as well, so with
            // nothing active yet the first live pad becomes active.
            const bool followLive = active_ == live_;
            live_ = created;
            tell([this](PadListListener& l) { l.livePadChanged(live_); });
            if (followLive) {
                setActivePad(created);
            }
        }
        return;
    }
    if (!visible) {
        removePad(pad);
        return;
    }
    if (endTime != pad->getEndTime()) {
        // The entry goes out under the old name and comes back under the one read after
        // setEndTime(), so the key fits even if the name changed with the end time. byKey_ needs
        // no change, as its key has no end time.
        if (byName_) {
            byName_->erase(pad->getName());
        }
        pad->setEndTime(endTime);
        if (byName_) {
            byName_->emplace(pad->getName(), pad);
        }
        tell([&pad](PadListListener& l) { l.padChanged(pad); });
    } else if (pad == active_) {
        // Unloading makes the next use read the pad afresh; setCurrentPage() then fits the page to
        // the count found there.
        pad->unload();
        setCurrentPage(getCurrentPage());
        tell([&pad](PadListListener& l) { l.padChanged(pad); });
    }
}

Handle<ArchivePad> PadList::findByNumber(std::int32_t padNumber, std::int64_t startTime) const {
    // Looked up once per pad at every synchronisation: a walk of the list
    // made a start with many pads grow with their square.
    const PadKey key{padNumber, startTime};
    // The archive lists its pads in the order of their keys, so at start each
    // one comes after every pad known: no search needed.
    if (byKey_.empty() || byKey_.rbegin()->first < key) {
        return {};
    }
    const auto found = byKey_.lower_bound(key);
    if (found == byKey_.end() || found->first != key) {
        return {};
    }
    return found->second;
}

Handle<DataModelItem> PadList::getActiveItem() const {
    return Handle<DataModelItem>(active_);
}

Lumora::PageSet PadList::getPageSet() const {
    return getPadPageSet();
}

PageLocator PadList::getPageLocator() const {
    return PageLocator(Handle<DataModelItem>(active_));
}

Lumora::ScribbleAttributeIndex PadList::getIndex() const {
    return active_ ? active_->getIndex() : Lumora::ScribbleAttributeIndex();
}

void PadList::setCurrentPage(std::int32_t page) {
    if (!active_) {
        currentPage_ = -1;
        return;
    }
    // A page out of range becomes the last one: with 5 pages both 7 and -1 give 4. A pad without
    // pages gives -1, the same value as no active pad.
    const std::int32_t count = active_->getPadPageSet().pageCount();
    currentPage_ = page >= 0 && page < count ? page : count - 1;
}

CommandHistory* PadList::getHistory() const {
    return active_ ? active_->getHistory() : nullptr;
}

const PadList::PadMap& PadList::namesIndexed() const {
    if (!byName_) {
        // In list order, as addPad() fills it: the first pad of a name stays.
        byName_.emplace();
        for (Handle<ArchivePad> pad = first_; pad; pad = pad->getNext()) {
            byName_->emplace(pad->getName(), pad);
        }
    }
    return *byName_;
}

const PadList::PadMap& PadList::locationsIndexed() const {
    if (!byLocation_) {
        byLocation_.emplace();
        for (Handle<ArchivePad> pad = first_; pad; pad = pad->getNext()) {
            byLocation_->emplace(pad->getLocation(), pad);
        }
    }
    return *byLocation_;
}

Handle<ArchivePad> PadList::findPad(const std::string& name) const {
    const PadMap& byName = namesIndexed();
    const auto found = byName.find(name);
    return found == byName.end() ? Handle<ArchivePad>() : found->second;
}

Handle<ArchivePad> PadList::findPadByLocation(const std::string& location) const {
    const PadMap& byLocation = locationsIndexed();
    const auto found = byLocation.find(location);
    return found == byLocation.end() ? Handle<ArchivePad>() : found->second;
}

bool PadList::selectPad(const std::string& name) {
    // Most often the pad already shown, as at start: no name map needed.
    if (active_ && active_->getName() == name) {
        return true;
    }
    const Handle<ArchivePad> pad = findPad(name);
    if (!pad) {
        return false;
    }
    if (pad != active_) {
        // Starts at the first page even on the live pad, unlike setActivePad(), which goes to the
        // last written page there.
        allPages_ = false;
        active_ = pad;
        currentPage_ = 0;
        tell([this](PadListListener& l) { l.activePadChanged(active_); });
    }
    return true;
}

Lumora::PadPageSet PadList::getPadPageSet() const {
    if (!active_) {
        return Lumora::PadPageSet();
    }
    return allPages_ ? active_->getAllPages() : active_->getPadPageSet();
}

void PadList::setHistorySize(std::int32_t capacity) {
    if (capacity == historyCapacity_) {
        return;
    }
    historyCapacity_ = capacity;
    for (Handle<ArchivePad> pad = first_; pad; pad = pad->getNext()) {
        pad->setHistorySize(capacity);
    }
}

std::size_t PadList::addListener(PadListListener* listener) {
    listeners_.push_back(listener);
    return listeners_.size();
}

void PadList::removeListener(PadListListener* listener) {
    // Drops every entry of the listener, so one call is enough even if it was added twice.
    std::erase(listeners_, listener);
}

void PadList::addPad(const Handle<ArchivePad>& pad) {
    // A map not built yet can be left alone: its first build walks the list and meets this pad
    // there.
    if (byName_) {
        byName_->emplace(pad->getName(), pad);
    }
    if (byLocation_) {
        byLocation_->emplace(pad->getLocation(), pad);
    }
    // A pad that comes after every one known, as at start, goes last without
    // a search; among equal keys a new pad goes last either way.
    const PadKey key{pad->getPadNumber(), pad->getStartTime()};
    if (byKey_.empty() || !(key < byKey_.rbegin()->first)) {
        byKey_.emplace_hint(byKey_.end(), key, pad);
    } else {
        byKey_.emplace(key, pad);
    }
    if (first_) {
        last_->setNext(pad);
    } else {
        first_ = pad;
    }
    last_ = pad;
    tell([&pad](PadListListener& l) { l.padAdded(pad); });
}

// Chooses the next active pad before unlinking, while the neighbours can still be found. With A, B
// and a live C, removing the active B leads to A, since C is live; removing the active A leads to
// B. live_ is the choice only when there is no previous pad either. Listeners hear
// activePadChanged() while the pad is still listed, and padRemoved() once it is out.
void PadList::removePad(const Handle<ArchivePad>& pad) {
    const Handle<ArchivePad> previous = findPreviousPad(pad);
    if (pad == active_) {
        const Handle<ArchivePad>& next = pad->getNext();
        if (next && next != live_) {
            setActivePad(next);
        } else {
            setActivePad(previous ? previous : live_);
        }
    }
    if (byName_) {
        byName_->erase(pad->getName());
    }
    if (byLocation_) {
        byLocation_->erase(pad->getLocation());
    }
    // Other pads may share the key, so just the entry that holds this pad is erased; the loop ends
    // there because the iterator is no longer valid.
    const auto [from, to] = byKey_.equal_range({pad->getPadNumber(), pad->getStartTime()});
    for (auto keyed = from; keyed != to; ++keyed) {
        if (keyed->second == pad) {
            byKey_.erase(keyed);
            break;
        }
    }
    if (previous) {
        previous->setNext(pad->getNext());
    } else {
        first_ = pad->getNext();
    }
    if (pad == last_) {
        last_ = previous;
    }
    tell([&pad](PadListListener& l) { l.padRemoved(pad); });
}

// Links run forward only, so this walks from first_. The answer is empty for the first pad, which
// removePad() takes as the sign to move first_.
Handle<ArchivePad> PadList::findPreviousPad(const Handle<ArchivePad>& pad) const {
    for (Handle<ArchivePad> p = first_; p; p = p->getNext()) {
        if (p->getNext() == pad) {
            return p;
        }
    }
    return {};
}

// Sets the page before telling, so that listeners find active_ and currentPage_ in agreement. The
// live pad opens at its last written page, another pad at page 0.
void PadList::setActivePad(const Handle<ArchivePad>& pad) {
    active_ = pad;
    if (!active_) {
        currentPage_ = -1;
    } else if (active_ == live_) {
        try {
            currentPage_ = active_->getPadPageSet().getLastPageWritten();
        } catch (const Lumora::PadDamagedException& damage) {
            // Opened again by the view that shows it, so that the view meets
            // the damage and tells the user, naming the file.
            zoq::platform::log::error(kLog, "ERROR : ", damage.what());
            currentPage_ = Lumora::PadPageSet::fromPageSet(damage.pageSet()).getLastPageWritten();
            active_->unload();
        } catch (const Lumora::IOException& error) {
            // A live pad that cannot be read (a damaged pad file) is still the
            // active one; the views report what is wrong when they read it.
            zoq::platform::log::error(kLog, "ERROR : ", error.what());
            currentPage_ = 0;
        }
    } else {
        currentPage_ = 0;
    }
    tell([this](PadListListener& l) { l.activePadChanged(active_); });
}

void PadList::notifyPadChanged(const Handle<ArchivePad>& pad) {
    tell([&pad](PadListListener& l) { l.padChanged(pad); });
}

// Tells the list's listeners that the pad in value_ changed; an empty value_ passes silently.
template <>
void NotifyPadChangedOperation::run() {
    if (const Handle<ArchivePad> pad(value_.get()); pad) {
        target_->notifyPadChanged(pad);
    }
}
