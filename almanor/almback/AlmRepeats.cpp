#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almback/RepeatDates.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

PlannerStore& storeOf(const OpenSection& s) {
    return *fileOf(s.file).store;
}

std::optional<long long> firstLink(PlannerStore& store, long long from, int kind) {
    const auto links = store.links(from, kind);
    if (links.empty()) {
        return std::nullopt;
    }
    return links.front().second;
}

bool inRepeatSection(PlannerStore& store, long long row) {
    const auto section = store.recordSection(row);
    if (!section) {
        return false;
    }
    const auto info = store.sectionById(*section);
    return info && info->type == kRepeatSectionType;
}

}  // namespace

// The rows of the repeat `row` belongs to, master first, in chain order; empty
// when it belongs to none. A damaged chain that loops ends at the first row met
// twice.
std::vector<long long> repeatChain(PlannerStore& store, long long row) {
    const auto up = firstLink(store, row, kLinkMaster);
    if (!up) {
        return {};
    }
    const long long master = inRepeatSection(store, *up) ? row : *up;
    std::vector<long long> chain;
    std::set<long long> seen;
    for (std::optional<long long> at = master; at && seen.insert(*at).second;
         at = firstLink(store, *at, kLinkNext)) {
        chain.push_back(*at);
    }
    return chain;
}

Handle AlmRepeats::openContext(Handle file) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    for (const SectionInfo& info : fileOf(file).store->sections()) {
        if (info.type == kRepeatSectionType) {
            return AlmSections::open(file, info.name.c_str());
        }
    }
    return kNoHandle;
}

int AlmRepeats::closeContext(Handle context) {
    return AlmSections::close(context);
}

int AlmRepeats::select(int32_t a, Handle context, Handle record, int32_t b, int32_t* scratch,
                       int32_t /*reserved1*/, int32_t /*reserved2*/, int32_t c,
                       int32_t /*reserved3*/, int32_t d, RepeatSelectCallback callback) {
    BackendState& state = backend();
    std::lock_guard lock(state.mutex);
    sectionOf(context);  // a context that is not open is an error
    const OpenRecord& r = recordOf(record);
    if (r.id == 0) {
        return 0;
    }
    const std::vector<long long> chain = repeatChain(storeOf(sectionOf(r.section)), r.id);
    if (scratch != nullptr) {
        *scratch = static_cast<int32_t>(chain.size());
    }
    int selected = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (callback == nullptr ||
            callback(a, b, static_cast<int32_t>(chain[i]), c, d, static_cast<int32_t>(i)) != 0) {
            selected = 1;
        }
    }
    return selected;
}

Handle AlmRepeats::linked(Handle record, int kind) {
    const Handle walk = AlmLinks::first(record, kind);
    if (walk == kNoHandle) {
        return kNoHandle;
    }
    Handle other = kNoHandle;
    try {
        other = AlmLinks::other(walk);
    } catch (...) {
        AlmLinks::release(walk);
        throw;
    }
    AlmLinks::release(walk);
    return other;
}

namespace {

constexpr int kPatternTimeFrame = 3;
constexpr int kPatternEvery = 4;
constexpr int kPatternDays = 5;
constexpr int kPatternQuantity = 6;
constexpr int kPatternEnd = 7;
constexpr int kPatternQuantityOrEnd = 8;
constexpr int kPatternUnit = 10;
constexpr int kPatternWeekends = 11;
constexpr int kPatternStarts = 12;
constexpr int kPatternEnds = 13;
// The times of the records of the diary sections.
constexpr int kRecordStart = 7;
constexpr int kRecordEnd = 8;

template <typename T>
std::vector<char> bytesOf(const T& value) {
    std::vector<char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

template <typename T>
T valueOf(const RecordValues& values, int field) {
    T out{};
    auto it = values.find({field, 0});
    if (it != values.end() && !it->second.empty()) {
        std::memcpy(&out, it->second.data(), std::min(sizeof out, it->second.size()));
    }
    return out;
}

std::vector<AlmDateTime> datesOf(const RecordValues& values, int field) {
    auto it = values.find({field, 0});
    if (it == values.end()) {
        return {};
    }
    std::vector<AlmDateTime> out(it->second.size() / sizeof(AlmDateTime));
    if (!out.empty()) {
        std::memcpy(out.data(), it->second.data(), out.size() * sizeof(AlmDateTime));
    }
    return out;
}

std::vector<char> dateBytes(const std::vector<AlmDateTime>& dates) {
    std::vector<char> bytes(dates.size() * sizeof(AlmDateTime));
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), dates.data(), bytes.size());
    }
    return bytes;
}

// How long the master lasts, in seconds (0 when its times are missing).
long long durationOf(const RecordValues& master) {
    if (master.count({kRecordStart, 0}) == 0 || master.count({kRecordEnd, 0}) == 0) {
        return 0;
    }
    const auto start = valueOf<AlmDateTime>(master, kRecordStart);
    const auto end = valueOf<AlmDateTime>(master, kRecordEnd);
    int32_t days = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    if (almutil::diffDateTime(&start, &end, &days, &hours, &minutes, &seconds) == 0) {
        return 0;
    }
    const long long total = ((days * 24LL + hours) * 60 + minutes) * 60 + seconds;
    return std::max(0LL, total);
}

AlmDateTime endOf(const AlmDateTime& start, long long duration) {
    AlmDateTime end = start;
    const auto days = static_cast<int>(duration / 86400);
    const auto rest = static_cast<int>(duration % 86400);
    if (almutil::adjustDateTime(&end, 0, 0, days, 0, 0, rest, 0) == 0) {
        return start;
    }
    return end;
}

int instanceIndex(std::size_t i, std::size_t count) {
    if (i == 0) {
        return 0;
    }
    return i + 1 == count ? 2 : 1;
}

Handle openRowIn(Handle section, long long row) {
    auto record = std::make_unique<OpenRecord>();
    record->section = section;
    record->id = row;
    record->values = storeOf(sectionOf(section)).load(row);
    return backend().records.add(std::move(record));
}

void removeLinks(PlannerStore& store, long long row, std::initializer_list<int> kinds) {
    for (int kind : kinds) {
        for (const auto& [link, to] : store.links(row, kind)) {
            store.removeLink(link);
        }
    }
}

// Links the rows of a repeat again: the first is the master.
void relink(PlannerStore& store, const std::vector<long long>& rows, long long pattern) {
    removeLinks(store, pattern, {kLinkPatternMaster});
    for (long long row : rows) {
        removeLinks(store, row, {kLinkMaster, kLinkInstance, kLinkNext, kLinkPrevious});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0) {
            store.addLink(rows[0], pattern, kLinkMaster);
            store.addLink(pattern, rows[0], kLinkPatternMaster);
            continue;
        }
        store.addLink(rows[i], rows[0], kLinkMaster);
        store.addLink(rows[0], rows[i], kLinkInstance);
        store.addLink(rows[i - 1], rows[i], kLinkNext);
        store.addLink(rows[i], rows[i - 1], kLinkPrevious);
    }
}

// The instances next to deleted ones got new chain links: they count as
// changed, so their sequence numbers move on and sync partners see it.
void touchNeighbours(PlannerStore& store, const std::vector<long long>& chain,
                     const std::vector<std::size_t>& victims) {
    const auto gone = [&](std::size_t i) {
        return std::find(victims.begin(), victims.end(), i) != victims.end();
    };
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool besideGone = (i > 0 && gone(i - 1)) || (i + 1 < chain.size() && gone(i + 1));
        if (!gone(i) && besideGone) {
            store.store(chain[i], *store.recordSection(chain[i]), store.load(chain[i]));
        }
    }
}

// An update of the file that is rolled back unless committed.
class Update {
public:
    explicit Update(PlannerStore& store) : store_(store) { store_.begin(true); }
    ~Update() {
        if (!done_) {
            try {
                store_.end(false);
            } catch (const CAlmException&) {
                // Rolled back already.
            }
        }
    }
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;
    void commit() {
        done_ = true;
        store_.end(true);
    }

private:
    PlannerStore& store_;
    bool done_ = false;
};

}  // namespace

Handle AlmRepeats::makePattern(Handle context, const AlmRepeatDescriptor* d, int /*reserved*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (d == nullptr || sectionOf(context).type != kRepeatSectionType) {
        almutil::raise(kErrorField, {std::string("no repeat descriptor")});
    }
    const std::vector<AlmDateTime> dates = repeatDates(*d);
    const Handle pattern = AlmRecords::create(context);
    OpenRecord& r = recordOf(pattern);
    r.values[{kPatternTimeFrame, 0}] = bytesOf(d->timeFrame);
    r.values[{kPatternEvery, 0}] = bytesOf(d->every);
    std::vector<char> days;
    for (int i = 0; d->days != nullptr && i < d->dayCount; ++i) {
        const std::vector<char> day = bytesOf(d->days[i]);
        days.insert(days.end(), day.begin(), day.end());
    }
    r.values[{kPatternDays, 0}] = days;
    r.values[{kPatternQuantity, 0}] = bytesOf(static_cast<int32_t>(d->quantityLessOne));
    r.values[{kPatternEnd, 0}] = bytesOf(d->end);
    r.values[{kPatternQuantityOrEnd, 0}] = bytesOf(d->quantityOrEnd);
    r.values[{kPatternUnit, 0}] = bytesOf(d->unit);
    r.values[{kPatternWeekends, 0}] = bytesOf(d->weekends);
    r.values[{kPatternStarts, 0}] = dateBytes(dates);
    r.values[{kPatternEnds, 0}] = dateBytes(dates);
    try {
        AlmRecords::save(pattern);
        AlmRecords::beginEdit(pattern);
    } catch (...) {
        AlmRecords::release(pattern);
        throw;
    }
    return pattern;
}

int AlmRepeats::makeInstances(int /*reserved*/, Handle /*context*/, Handle master, Handle* pattern,
                              const char* /*text*/, RepeatInstanceCallback callback,
                              int /*reserved2*/, void* block, int /*reserved3*/, int /*reserved4*/,
                              int /*reserved5*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (pattern == nullptr || callback == nullptr) {
        return 0;
    }
    OpenRecord& p = recordOf(*pattern);
    const OpenRecord& m = recordOf(master);
    if (p.id == 0 || m.id == 0) {
        return 0;
    }
    AlmRepeatDescriptor d{};
    const std::vector<AlmDateTime> planned = datesOf(p.values, kPatternStarts);
    if (planned.empty()) {
        return 0;
    }
    d.start = planned.front();
    d.end = valueOf<AlmDateTime>(p.values, kPatternEnd);
    d.timeFrame = valueOf<uint16_t>(p.values, kPatternTimeFrame);
    d.every = valueOf<uint16_t>(p.values, kPatternEvery);
    d.weekends = valueOf<uint16_t>(p.values, kPatternWeekends);
    std::vector<uint16_t> days;
    if (auto it = p.values.find({kPatternDays, 0}); it != p.values.end()) {
        days.resize(it->second.size() / 2);
        if (!days.empty()) {
            std::memcpy(days.data(), it->second.data(), days.size() * 2);
        }
    }
    d.days = days.data();
    d.dayCount = static_cast<int32_t>(days.size());
    const std::vector<AlmDateTime> starts = repeatDates(d);
    const long long duration = durationOf(m.values);

    PlannerStore& store = storeOf(sectionOf(m.section));
    const long long patternRow = p.id;
    Update update(store);
    std::vector<long long> rows;
    std::vector<AlmDateTime> ends;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const AlmDateTime start = starts[i];
        const AlmDateTime end = endOf(start, duration);
        const int index = instanceIndex(i, starts.size());
        const Handle instance = callback(2, index, 0, &start, &end, master, 0, block, 0, 0, 0);
        if (instance == kNoHandle || instance == kBadHandle) {
            return 0;
        }
        OpenRecord* made = b.records.find(instance);
        if (made == nullptr) {
            return 0;
        }
        if (made->editing) {
            AlmRecords::save(instance);
        }
        rows.push_back(made->id);
        if (instance != master) {
            AlmRecords::release(instance);
        }
        ends.push_back(end);
    }
    relink(store, rows, patternRow);
    OpenRecord& finished = recordOf(*pattern);
    finished.values[{kPatternStarts, 0}] = dateBytes(starts);
    finished.values[{kPatternEnds, 0}] = dateBytes(ends);
    finished.padded.clear();
    update.commit();
    return 1;
}

int AlmRepeats::deleteInstances(int /*reserved*/, Handle /*context*/, Handle record, int32_t* out,
                                const char* /*text*/, RepeatInstanceCallback callback,
                                int /*reserved2*/, void* block, int mode, int value,
                                int /*reserved3*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    const Handle section = r.section;
    PlannerStore& store = storeOf(sectionOf(section));
    const long long self = r.id;
    const std::vector<long long> chain = repeatChain(store, self);
    if (chain.empty() || callback == nullptr) {
        return 0;
    }
    const auto pattern = firstLink(store, chain.front(), kLinkMaster);
    const auto at = std::find(chain.begin(), chain.end(), self) - chain.begin();
    std::vector<std::size_t> victims;
    switch (mode) {
        case 100:
            for (std::size_t i = 0; i < chain.size(); ++i) {
                victims.push_back(i);
            }
            break;
        case 101:
            victims.push_back(static_cast<std::size_t>(at));
            break;
        case 102:
            for (auto i = static_cast<std::size_t>(at); i < chain.size(); ++i) {
                victims.push_back(i);
            }
            break;
        default:
            almutil::raise(kErrorField, {std::string("unknown repeat delete mode"),
                                         static_cast<long long>(mode)});
    }
    Update update(store);
    for (std::size_t i : victims) {
        const Handle h = chain[i] == self ? record : openRowIn(section, chain[i]);
        Handle answer = kBadHandle;
        try {
            answer = callback(1, instanceIndex(i, chain.size()), 0, nullptr, nullptr, h, 0, block,
                              mode, value, 0);
        } catch (...) {
            if (h != record) {
                AlmRecords::release(h);
            }
            throw;
        }
        if (h != record) {
            AlmRecords::release(h);
        }
        if (answer == kNoHandle || answer == kBadHandle) {
            return 0;
        }
    }
    std::vector<long long> kept;
    std::vector<AlmDateTime> starts;
    std::vector<AlmDateTime> ends;
    const RecordValues patternValues = pattern ? store.load(*pattern) : RecordValues{};
    const std::vector<AlmDateTime> oldStarts = datesOf(patternValues, kPatternStarts);
    const std::vector<AlmDateTime> oldEnds = datesOf(patternValues, kPatternEnds);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (std::find(victims.begin(), victims.end(), i) != victims.end()) {
            continue;
        }
        kept.push_back(chain[i]);
        if (i < oldStarts.size() && i < oldEnds.size()) {
            starts.push_back(oldStarts[i]);
            ends.push_back(oldEnds[i]);
        }
    }
    if (pattern) {
        if (kept.empty()) {
            store.removeRecord(*pattern);
        } else {
            relink(store, kept, *pattern);
            touchNeighbours(store, chain, victims);
            RecordValues values = patternValues;
            values[{kPatternStarts, 0}] = dateBytes(starts);
            values[{kPatternEnds, 0}] = dateBytes(ends);
            store.store(*pattern, *store.recordSection(*pattern), values);
        }
    }
    if (out != nullptr) {
        *out = static_cast<int32_t>(victims.size());
    }
    update.commit();
    return 1;
}

int AlmRepeats::describe(char* buffer, int size, const char* text, int timeFrame, int every,
                         const uint16_t* days, int dayCount, const char* startText,
                         const char* endText) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    static const char* const kUnits[] = {"", "week", "month", "month", "year"};
    std::string out = text != nullptr ? text : "";
    if (timeFrame < 1 || timeFrame > 4) {
        out += ": once";
    } else {
        out += ": every ";
        if (every > 1) {
            out += std::to_string(every) + " " + kUnits[timeFrame] + "s";
        } else {
            out += kUnits[timeFrame];
        }
        if (timeFrame != 4 && days != nullptr && dayCount > 0) {
            out += timeFrame == 1 ? " on weekdays " : " on days ";
            for (int i = 0; i < dayCount; ++i) {
                out += (i == 0 ? "" : ", ") + std::to_string(days[i]);
            }
        }
    }
    if (startText != nullptr && *startText != '\0') {
        out += std::string(" from ") + startText;
    }
    if (endText != nullptr && *endText != '\0') {
        out += std::string(" until ") + endText;
    }
    const std::size_t n = std::min(out.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, out.data(), n);
    buffer[n] = '\0';
    return 1;
}

int AlmRepeats::isRepeating(Handle /*context*/, Handle record, int32_t* answer, int /*reserved1*/,
                            int /*reserved2*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    if (answer == nullptr) {
        return 0;
    }
    *answer = r.id != 0 && !repeatChain(storeOf(sectionOf(r.section)), r.id).empty() ? 1 : 0;
    return 1;
}

Handle AlmRepeats::copy(int /*reserved*/, Handle record, int /*reserved2*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    auto made = std::make_unique<OpenRecord>();
    made->section = r.section;
    made->values = r.values;
    made->values.erase({0, 0});  // the copy gets its own id when saved
    made->editing = true;
    return b.records.add(std::move(made));
}

int AlmRepeats::prepare(Handle record) {
    return AlmRecords::beginEdit(record);
}

int AlmRepeats::undoCopy(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (r.id != 0) {
        storeOf(sectionOf(r.section)).removeRecord(r.id);
    }
    r.forgetStored();
    return 1;
}

int AlmRepeats::calendarUpdate(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    // A handle not in edit (a companion) stores the change itself.
    const bool ownEdit = !r.editing;
    if (ownEdit && AlmRecords::beginEdit(record) != 1) {
        return 0;
    }
    // An end before the start is taken as the start.
    if (r.values.count({kRecordStart, 0}) != 0 && r.values.count({kRecordEnd, 0}) != 0) {
        const auto start = valueOf<AlmDateTime>(r.values, kRecordStart);
        const auto end = valueOf<AlmDateTime>(r.values, kRecordEnd);
        if (almutil::compareDateTime(&end, &start) < 0) {
            r.values[{kRecordEnd, 0}] = bytesOf(start);
            r.padded.clear();
        }
    }
    return ownEdit ? AlmRecords::save(record) : 1;
}

int AlmRepeats::linkKind(Handle walk) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const LinkWalk* w = b.walks.find(walk);
    if (w == nullptr || w->at >= w->links.size()) {
        return 0;
    }
    Statement st =
        storeOf(sectionOf(w->section)).db().prepare("SELECT kind FROM links WHERE rowid = ?1");
    st.bind(1, w->links[w->at].first);
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

}  // namespace almback
