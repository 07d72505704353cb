/*
 * Builds page sets from a pad file's block index and answers questions about time, file position
 * and menu items, from that index where it can. Both open and pagesFor put the indexed pages into
 * a PadPageSetValue, replay ink through a block filter when there is some to read, and end with
 * reportDamage, which throws if the index was damaged. The value needs setPadPages before
 * holdWholePad or a replay, because both work from what that call stored. The queries of
 * PadPageSet go to that value, and take a fallback when the set holds a value of another kind.
 */
#include "lumcore/pad/PadPageSet.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <map>
#include <ostream>
#include <vector>

#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/Storage.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/IndexedDeviceFileBlock.h"
#include "lumcore/pad/IndexedDeviceFileInformation.h"
#include "lumcore/pad/IndexedDeviceFileReader.h"
#include "platform/log/Log.h"

namespace Lumora {

namespace {

using Information = IndexedDeviceFileInformation;

constexpr zoq::platform::log::Category kPadSetLog{"zoq.lumcore.pad"};

// Parallel arrays of a menu list, as the attribute handler takes them.
struct MenuArrays {
    // One pass fills the three arrays, so position i in each belongs to the same mapping and
    // count(), taken from the identifiers, holds for the names as well.
    explicit MenuArrays(const std::vector<Information::NameMapping>& names) {
        for (const auto& mapping : names) {
            identifiers.push_back(mapping.identifier);
            longNames.push_back(mapping.longName);
            shortNames.push_back(mapping.shortName);
        }
    }
    std::int32_t count() const { return static_cast<std::int32_t>(identifiers.size()); }
    std::vector<std::int32_t> identifiers;
    std::vector<std::string> longNames;
    std::vector<std::string> shortNames;
};

// Gives the handler the page table first and the two menu lists after it. Menu identifiers come
// through rightMenuIDAt, so priming a sparse set makes no gap pages.
void prime(PadAttributeHandler& handler, PadPageSetValue& pageSet, const Information& information) {
    // The handler reads a full device table, so a short pad is padded with
    // "no entry".
    const std::int32_t count = pageSet.pageCount();
    // The longer of the two lengths is used, so a pad with more pages than pageTableLength still
    // has a slot for each page and the loop below stays inside the vector.
    std::vector<unsigned char> table(
        std::max<std::size_t>(DeviceEvents::pageTableLength, static_cast<std::size_t>(count)), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        // The identifier is narrowed to one byte: the -1 of a page without blocks becomes 255,
        // while slots past the last page keep 0.
        table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(pageSet.rightMenuIDAt(i));
    }
    // The count passed on is the number of pages, which can be smaller than the length of the
    // table.
    handler.handlePageTable(table.data(), count);
    // The arrays are named locals because the handler gets bare pointers into them, which must
    // stay valid for the length of the call.
    const MenuArrays left(information.leftMenuNames());
    handler.handleLeftMenuList(left.count(), left.identifiers.data(), left.longNames.data(),
                               left.shortNames.data());
    const MenuArrays right(information.rightMenuNames());
    handler.handleRightMenuList(right.count(), right.identifiers.data(), right.longNames.data(),
                                right.shortNames.data());
}

// Reads the accepted blocks from `start` on into the pad's pages, telling the
// handler of every event.
void replay(PageSet& pageSet, PadPageSetValue& value, std::int32_t start,
            PadPageSetValue::BlockFilter& filter, PadAttributeHandler* handler) {
    const Handle<Information>& information = value.information();
    IndexedDeviceFileReader reader(information, information->longTimes());
    reader.setPageSet(pageSet);
    reader.setHandler(handler);
    if (handler) {
        prime(*handler, value, *information);
    }
    // A negative start counts as 0. A start at or past blockCount() reads nothing, yet the handler
    // has been primed by then and is still post-processed below.
    for (std::int32_t b = std::max(0, start); b < information->blockCount(); ++b) {
        const Handle<IndexedDeviceFileBlock> block = information->blockAt(b);
        PadPage page = value.padPage(block->page);
        // In a set that is not the whole pad, padPage gives a null page for a number without an
        // indexed page, and the block then has nowhere to put its ink.
        if (!page.getPageValue()) {
            continue;
        }
        // Finding the page is not enough: after pagesFor the value also knows the pages it left
        // out of the result, so the filter has the last word on a block.
        if (filter.accepts(page, block)) {
            reader.readPageAt(page, block, nullptr);
        }
    }
    // Runs once after the last block, also when the filter accepted none.
    if (handler) {
        handler->postProcess(pageSet);
    }
}

// What an index read of a damaged pad made is never handed out as the pad: a
// caller that took it for the whole pad would lose the pages past the damage,
// and whatever it kept about them. It goes out with the damage instead, so
// that the pages before it can be shown while the damage is reported.
void reportDamage(const Information& information, const PageSet& readable) {
    // Returns quietly for an undamaged index. Callers run this as their last step before
    // returning, so that the pages are already built, and replayed where asked, when they go out
    // inside the exception.
    if (!information.damage()) {
        return;
    }
    PadDamagedException damage(*information.damage(), information.fileName(), readable);
    // Logged ahead of the throw, so the damage is on record even if a caller swallows the
    // exception.
    zoq::platform::log::warning(kPadSetLog, damage.what(), "; ", readable.pageCount(),
                                " pages read before the damage");
    throw damage;
}

// Whether a block of the page holds an event of a code the handler takes.
bool holdsEventFor(const Information& information, const PadPage& page,
                   const PadAttributeHandler& handler) {
    // No event handler is needed, because skim passes the event codes to the callback below.
    const Device20EventReader reader(nullptr, information.longTimes());
    bool found = false;
    // A chain never holds more blocks than the index.
    std::int32_t left = information.blockCount();
    // The counter ends the walk even if the links form a loop: with three blocks in the index, at
    // most three are looked at.
    for (Handle<IndexedDeviceFileBlock> block = page.getFirstBlock(); block && left-- > 0 && !found;
         block = block->next) {
        // The length is cast to unsigned below, where -1 would turn into a request for 4294967295
        // bytes.
        if (block->length <= 0) {
            continue;
        }
        // Kept in a local because the stream below is built on a pointer into these bytes.
        const Bytes bytes =
            information.readAt(block->offset, static_cast<std::uint32_t>(block->length));
        InkInputStream in(bytes.data(), bytes.length(), 0);
        // The callback answers false at the first code the handler takes, to end the skim there.
        // found is overwritten by each code, so going on could lose the match.
        reader.skim(in, [&](unsigned char code) {
            found = handler.takesEvent(code);
            return !found;
        });
    }
    return found;
}

}  // namespace

PadPageSetValue::BlockFilter::~BlockFilter() = default;

PadPageSetValue::NameFilter::NameFilter(std::string name,
                                        Handle<IndexedDeviceFileInformation> information)
    : name_(std::move(name)), information_(std::move(information)) {}

// The name is looked up for the block's own menu item and not for the page's. If a page has blocks
// with items 3 and 5 and only item 5 bears the name, the block with item 3 is passed over.
bool PadPageSetValue::NameFilter::accepts(const PadPage& page,
                                          const Handle<IndexedDeviceFileBlock>& block) {
    return page.hasData() && information_->rightMenuLongName(block->rightMenuID) == name_;
}

PadPageSetValue::TypeFilter::TypeFilter(std::string type,
                                        Handle<IndexedDeviceFileInformation> information)
    : type_(std::move(type)), information_(std::move(information)) {}

// Works like NameFilter but compares the short name of the menu item, so what the callers call a
// type is matched against short names.
bool PadPageSetValue::TypeFilter::accepts(const PadPage& page,
                                          const Handle<IndexedDeviceFileBlock>& block) {
    return page.hasData() && information_->rightMenuShortName(block->rightMenuID) == type_;
}

void PadPageSetValue::ScribbleFinder::handleEventSTROKE(const Bytes&, const Bytes& body,
                                                        std::int32_t, std::int32_t, bool) {
    // The first hit sticks, so the times of later strokes in the block are not decoded.
    if (found_) {
        return;
    }
    InkInputStream in(body, 0);
    // The time is taken from the very start of the body, so the rest of the stroke need not be
    // decoded. longTimes_ has to match the pad, as it tells readDeviceTime which form of time to
    // expect.
    const std::int64_t time = in.readDeviceTime(longTimes_);
    // Both ends count as inside: a window from 10 to 20 takes strokes at 10 and at 20 but not at
    // 21.
    found_ = from_ <= time && time <= to_;
}

PadPageSetValue::PadPageSetValue(Handle<IndexedDeviceFileInformation> information)
    : information_(std::move(information)) {}

PadPageSetValue::~PadPageSetValue() = default;

void PadPageSetValue::replace(PageSetValue& other) {
    // A value that is no pad has no index or page maps to take over, so the plain replacement is
    // used for it.
    auto* pad = dynamic_cast<PadPageSetValue*>(&other);
    if (!pad) {
        SimplePageSetValue::replace(other);
        return;
    }
    if (pad == this) {
        return;
    }
    // The fields below have to come along with the list. A sparse list finds its pages through
    // padPages_, gapPages_ and wholePad_, and with the old ones it would answer with pages of the
    // former pad.
    shareListOf(*pad);
    information_ = pad->information_;
    padPageCount_ = pad->padPageCount_;
    padPages_ = pad->padPages_;
    gapPages_ = pad->gapPages_;
    wholePad_ = pad->wholePad_;
}

// Stores what the index names without putting a page into the list. The count can exceed the size
// of the map, since page numbers without blocks are counted too.
void PadPageSetValue::setPadPages(std::int32_t count, std::map<std::int32_t, PadPage> pages) {
    padPageCount_ = count;
    padPages_ = std::move(pages);
}

// Needs the count from setPadPages. With a count of 8 and blocks on pages 0 and 7 alone, the list
// is 8 long, two pages come from padPages_ and the other six are gaps.
void PadPageSetValue::holdWholePad() {
    wholePad_ = true;
    holdSparse(padPageCount_);
}

PadPage PadPageSetValue::padPage(std::int32_t number) {
    if (const auto found = padPages_.find(number); found != padPages_.end()) {
        return found->second;
    }
    // A number outside the pad, or a gap in a set that is not the whole pad, gives a page with a
    // null value, which callers can test with getPageValue().
    if (!wholePad_ || number < 0 || number >= padPageCount_) {
        return PadPage(Handle<PageValue>());
    }
    // A gap page is made at the first request and kept, so later requests for the number get the
    // kept one and sparseIndexOf can find it.
    auto gap = gapPages_.find(number);
    if (gap == gapPages_.end()) {
        // Each gap gets a page of its own, so that ink added to one stays there.
        gap = gapPages_.emplace(number, PadPage(information_->getPageSize(), 0)).first;
    }
    return gap->second;
}

std::int32_t PadPageSetValue::nextPageWithBlocks(std::int32_t from) {
    if (sparse()) {
        // The map is ordered by page number, so this jumps straight over gaps. With pages 0 and 7
        // in a pad of 8, from 1 gives 7 and from 8 gives 8, meaning none.
        const auto found = padPages_.lower_bound(std::max(0, from));
        return found == padPages_.end() ? padPageCount_ : found->first;
    }
    // In a plain list an index need not equal a page number, so the pages themselves are asked,
    // one after another, for their last block.
    const std::int32_t count = pageCount();
    for (std::int32_t i = std::max(0, from); i < count; ++i) {
        if (PadPage(pageAt(i)).getLastBlock()) {
            return i;
        }
    }
    return count;
}

std::int32_t PadPageSetValue::rightMenuIDAt(std::int32_t index) {
    // Here the index is a place in the list and not a page number, so the map cannot answer and
    // the page is fetched.
    if (!sparse()) {
        return PadPage(pageAt(index)).getRightMenuID();
    }
    // Looked up in the map directly, because fetching a gap through padPage would make an empty
    // page just to learn that it has no menu item.
    const auto found = padPages_.find(index);
    return found == padPages_.end() ? -1 : found->second.getRightMenuID();
}

// Grows as gaps are asked for: two indexed pages and one gap page made so far give 3.
std::int32_t PadPageSetValue::pagesBuilt() const {
    return static_cast<std::int32_t>(padPages_.size() + gapPages_.size());
}

std::int32_t PadPageSetValue::sparseIndexOf(const Page& page) {
    // The page made for a number sits at that number; the first match wins,
    // as in the list.
    for (const auto* made : {&padPages_, &gapPages_}) {
        // The map key is the answer, so no page is made during the search. A page found in neither
        // map gives padPageCount_, one past the last valid index.
        for (const auto& [number, candidate] : *made) {
            if (candidate == page) {
                return number;
            }
        }
    }
    return padPageCount_;
}

// A null prefix prints as nothing. The loop writes numbers without fetching pages, so printing a
// sparse set makes no gap pages.
void PadPageSetValue::statusOfPages(const char* prefix, std::ostream& os) {
    os << (prefix ? prefix : "") << "PadPageSet's size == " << pageCount() << '\n';
    for (std::int32_t i = 0; i < pageCount(); ++i) {
        os << "\t\t& (Page # " << i << ") " << '\n';
    }
}

PadPageSet::PadPageSet() = default;

PadPageSet::PadPageSet(Handle<PageSetValue> value) : PageSet(std::move(value)) {}

// The set is built in full by open and just its value is kept, so a damaged pad throws before this
// object exists.
PadPageSet::PadPageSet(const std::string& fileName, const std::int64_t& lastRead,
                       PadAttributeHandler* handler, bool readAll)
    : PageSet(open(makeHandle<Information>(fileName, lastRead, readAll), handler, readAll)
                  .getPageSetValue()) {}

// Differs from the file name form in the source of the bytes: a stream created from the storage.
PadPageSet::PadPageSet(Storage& storage, const std::int64_t& lastRead, PadAttributeHandler* handler,
                       bool readAll)
    : PageSet(open(makeHandle<Information>(storage.createInputStream(), lastRead, readAll), handler,
                   readAll)
                  .getPageSetValue()) {}

PadPageSet::~PadPageSet() = default;

// Builds the whole-pad set, then either replays every block or leaves the ink to be read later.
// The damage check comes last, so the exception can carry the finished set.
PadPageSet PadPageSet::open(const Handle<IndexedDeviceFileInformation>& information,
                            PadAttributeHandler* handler, bool readAll) {
    auto value = makeHandle<PadPageSetValue>(information);
    PadPageSet pageSet{Handle<PageSetValue>(value)};
    IndexedDeviceFileReader reader(information, false);
    std::map<std::int32_t, PadPage> pages;
    const std::int32_t count = reader.readIndexPages(pages);
    for (auto& [number, page] : pages) {
        // Set while the pages are still in the local map, which is moved into the value just
        // below. Pages read later need the handler as well.
        page.setHandler(handler);
    }
    value->setPadPages(count, std::move(pages));
    value->holdWholePad();
    // A full read goes over the blocks from the first one with a filter that takes them all.
    // replay primes the handler itself, so the other branch primes it for pages that are read
    // later.
    if (readAll) {
        PadPageSetValue::DefaultFilter filter;
        replay(pageSet, *value, 0, filter, handler);
    } else if (handler) {
        prime(*handler, *value, *information);
    }
    reportDamage(*information, pageSet);
    return pageSet;
}

PadPageSet PadPageSet::pagesFor(const std::string& fileName, const std::string& wanted, bool byType,
                                const std::int64_t& lastRead, PadAttributeHandler* handler,
                                bool fromStart) {
    // A since-time is the end time of the pad when it was last read: the time
    // of its newest block, read whole. New ink lies in blocks after it, as
    // for readPagesSince; taking blocks at it again would hand the newest
    // page out twice. Times are whole seconds.
    const std::int64_t after =
        lastRead == std::numeric_limits<std::int64_t>::max() ? lastRead : lastRead + 1;
    // With lastRead 100, after is 101 and a block at time 100 is left out. The largest 64-bit
    // value is kept as it is, since adding one would overflow.
    const auto information = makeHandle<Information>(fileName, after, true);
    auto value = makeHandle<PadPageSetValue>(information);
    PadPageSet result{Handle<PageSetValue>(value)};
    IndexedDeviceFileReader reader(information, false);
    std::map<std::int32_t, PadPage> pages;
    const std::int32_t count = reader.readIndexPages(pages);
    // fromStart widens the range of blocks replayed but does not loosen the choice of pages, as
    // hasData() is asked below in both cases.
    const std::int32_t start = fromStart ? 0 : information->firstBlockAtOrAfter(after);
    // Only pages with blocks can have data; the gaps stay unmade.
    for (const auto& [number, page] : pages) {
        // This picks pages by the page's own name or type. The filters further down test again
        // block by block, so a chosen page gets the ink of matching blocks alone.
        if (page.hasData() && (byType ? page.getPageType() : page.getPageName()) == wanted) {
            page.setHandler(handler);
            // The map runs in rising page number, and so does the result, but its indexes are not
            // page numbers: matching pages 2 and 5 sit at 0 and 1.
            value->addPage(page);
        }
    }
    // Has to come before the replay, which finds the page of a block by number. holdWholePad is
    // not called here, so the result stays a list of the chosen pages.
    value->setPadPages(count, std::move(pages));
    // Without a matching page the handler is neither primed nor post-processed.
    if (value->pageCount() > 0) {
        if (byType) {
            PadPageSetValue::TypeFilter filter(wanted, information);
            replay(result, *value, start, filter, handler);
        } else {
            PadPageSetValue::NameFilter filter(wanted, information);
            replay(result, *value, start, filter, handler);
        }
    }
    // Checked also when nothing matched, so that an empty result from a damaged pad is not taken
    // for a true answer.
    reportDamage(*information, result);
    return result;
}

PadPageSet PadPageSet::pagesForName(const std::string& fileName, const std::string& pageName,
                                    const std::int64_t& lastRead, PadAttributeHandler* handler,
                                    bool fromStart) {
    return pagesFor(fileName, pageName, false, lastRead, handler, fromStart);
}

PadPageSet PadPageSet::pagesForType(const std::string& fileName, const std::string& pageType,
                                    const std::int64_t& lastRead, PadAttributeHandler* handler,
                                    bool fromStart) {
    return pagesFor(fileName, pageType, true, lastRead, handler, fromStart);
}

PadPageSet PadPageSet::fromPageSet(const PageSet& pageSet) {
    return PadPageSet(pageSet.getPageSetValue());
}

bool PadPageSet::isPadPageSet(const PageSet& pageSet) {
    return dynamic_cast<PadPageSetValue*>(pageSet.getPageSetValue().get()) != nullptr;
}

// Null when the set holds a value of another kind, so the queries test the result before using it.
PadPageSetValue* PadPageSet::padValue() const {
    return dynamic_cast<PadPageSetValue*>(getPageSetValue().get());
}

// Takes the blocks to be in time order, so the first one has the earliest time. The empty case is
// ruled out first because blockAt(0) needs a block.
std::int64_t PadPageSet::getStartTime() const {
    const PadPageSetValue* value = padValue();
    if (!value || value->information()->blockCount() == 0) {
        return 0;
    }
    return value->information()->blockAt(0)->time;
}

std::int64_t PadPageSet::getEndTime() const {
    const PadPageSetValue* value = padValue();
    if (!value || value->information()->blockCount() == 0) {
        return 0;
    }
    // This is the time of the last block itself and not of the last stroke within it, so the
    // answer needs no ink.
    const Information& information = *value->information();
    return information.blockAt(information.blockCount() - 1)->time;
}

std::int32_t PadPageSet::getFirstPageWithin(std::int64_t from, std::int64_t to) const {
    const PadPageSetValue* value = padValue();
    if (!value) {
        // The page of the earliest scribble within the window.
        std::int32_t best = pageCount();
        std::int64_t bestTime = 0;
        for (std::int32_t p = 0; p < pageCount(); ++p) {
            const Page page = pageAt(p);
            for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
                const std::int64_t time = page.scribbleAt(s).getTimestamp();
                // While best equals pageCount() nothing has been found, and the first hit is taken
                // whatever its time. The strict comparison keeps the lower page when two scribbles
                // share a time.
                if (from <= time && time <= to && (best == pageCount() || time < bestTime)) {
                    best = p;
                    bestTime = time;
                }
            }
        }
        return best;
    }
    const Information& information = *value->information();
    std::int32_t b = information.firstBlockAtOrAfter(from);
    // A block that began before `from` may still hold strokes within it.
    if (b > 0) {
        --b;
    }
    for (; b < information.blockCount(); ++b) {
        const Handle<IndexedDeviceFileBlock> block = information.blockAt(b);
        // A new finder for each block, because found_ stays set once it is true. It gets the same
        // longTimes() as the reader, so both agree on the form of the times.
        PadPageSetValue::ScribbleFinder finder(from, to, information.longTimes());
        InkInputStream in(information.readBlockBytes(b), 0);
        Device20EventReader(&finder, information.longTimes()).read(in);
        if (finder.found()) {
            return block->page;
        }
        // Tested after the block has been searched, so the first block later than `to` is still
        // looked at before the loop ends.
        if (block->time > to) {
            break;
        }
    }
    return pageCount();
}

std::int32_t PadPageSet::getLastPageWritten() const {
    const PadPageSetValue* value = padValue();
    if (!value) {
        std::int32_t best = pageCount();
        std::int64_t bestTime = 0;
        for (std::int32_t p = 0; p < pageCount(); ++p) {
            const Page page = pageAt(p);
            for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
                const std::int64_t time = page.scribbleAt(s).getTimestamp();
                // The strict comparison keeps the lower page when times are equal. A set without
                // scribbles leaves best at pageCount().
                if (time > bestTime) {
                    best = p;
                    bestTime = time;
                }
            }
        }
        return best;
    }
    const Information& information = *value->information();
    if (information.blockCount() == 0) {
        return pageCount();
    }
    // The last block in the index is the newest, so its page is known without reading ink.
    return information.blockAt(information.blockCount() - 1)->page;
}

// The answer is a page number, which equals the index in the set for a whole pad. In a set from
// pagesFor, page 5 may sit at index 1.
std::int32_t PadPageSet::getPageForLocation(std::int32_t location) const {
    const PadPageSetValue* value = padValue();
    if (!value) {
        return pageCount();
    }
    const Information& information = *value->information();
    const std::int32_t b = information.blockAtOffset(location);
    // An index at or past blockCount() means that the position lies in no block.
    return b < information.blockCount() ? information.blockAt(b)->page : pageCount();
}

std::int32_t PadPageSet::nextPageWithBlocks(std::int32_t from) const {
    PadPageSetValue* value = padValue();
    if (!value) {
        return pageCount();
    }
    return value->nextPageWithBlocks(from);
}

void PadPageSet::readPagesSince(std::int64_t time) {
    // The last block has the newest time, so from getEndTime() on no page can have a newer block
    // and the walk is spared.
    if (!padValue() || time >= getEndTime()) {
        return;
    }
    const std::int32_t count = pageCount();
    // Stepping with nextPageWithBlocks passes over gaps, so that fetching pages here does not fill
    // a sparse pad with empty ones.
    for (std::int32_t i = nextPageWithBlocks(0); i < count; i = nextPageWithBlocks(i + 1)) {
        const PadPage page(pageAt(i));
        const Handle<IndexedDeviceFileBlock> last = page.getLastBlock();
        // The last block of a page stands for its newest ink, so comparing that one time is
        // enough.
        if (last && last->time > time) {
            page.readFromStorage();
        }
    }
}

void PadPageSet::readPagesSince(std::int64_t time, const PadAttributeHandler& handler) {
    const PadPageSetValue* value = padValue();
    if (!value || time >= getEndTime()) {
        return;
    }
    const Information& information = *value->information();
    const std::int32_t count = pageCount();
    for (std::int32_t i = nextPageWithBlocks(0); i < count; i = nextPageWithBlocks(i + 1)) {
        const PadPage page(pageAt(i));
        const Handle<IndexedDeviceFileBlock> last = page.getLastBlock();
        // The cheap tests come first, because holdsEventFor reads block bytes from the pad. A page
        // already read is passed over without that search.
        if (last && last->time > time && page.isUnread() &&
            holdsEventFor(information, page, handler)) {
            page.readFromStorage();
        }
    }
}

}  // namespace Lumora
