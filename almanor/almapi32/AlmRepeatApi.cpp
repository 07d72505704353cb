#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/AlmSyncSets.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kBadHandle;
using almback::kNoHandle;

namespace almapi {
namespace {

constexpr std::size_t kTextSize = 1024;
constexpr std::size_t kDateText = 200;
constexpr int kRepeatDays = 52;
constexpr int kAlarmLink = 32;
constexpr const char* kReminderSection = "__REMINDER";
constexpr int kAnyLink = 0;

// The block the engine hands to every instance callback: 21 pointer-sized
// words, zero but for the third, the master record.
struct RepeatBlock {
    std::array<intptr_t, 21> words{};
};

enum class Kind { Plain, Todo, Anniversary, Calendar };

constexpr int32_t kDeleteThisInstance = 101;

// An instance beside one being deleted, with its in-step sync records.
class Neighbour {
public:
    // Opens the instance at the end of `record`'s first link of `kind` (none
    // is fine) and collects its in-step records; false when the link fails.
    bool take(Handle record, int kind) {
        const Handle walk = almback::AlmLinks::first(record, kind);
        if (walk == kBadHandle) {
            return false;
        }
        walk_.reset(walk);
        if (walk == kNoHandle) {
            return true;
        }
        record_.reset(almback::AlmLinks::other(walk));
        if (record_.get() == kBadHandle) {
            return false;
        }
        if (record_.valid()) {
            inStep_.collect(record_.get(), kNoHandle);
        }
        return true;
    }
    void update() {
        if (record_.valid()) {
            inStep_.update(record_.get());
        }
    }

private:
    // Released in reverse: the records, the instance, then its link.
    WalkGuard walk_{kNoHandle};
    RecordGuard record_;
    InStep inStep_;
};

template <typename T>
T valueAt(const void* value) {
    T out{};
    if (value != nullptr) {
        std::memcpy(&out, value, sizeof out);
    }
    return out;
}

Handle fileOfRecord(Handle record) {
    return almback::AlmSections::file(almback::AlmRecords::section(record));
}

// Making, deleting and testing repeats needs level 3 in the calling session.
void checkLevel(Handle record) {
    int level = 0;
    {
        std::lock_guard lock(libraryLock());
        if (const AlmFileEntry* entry = findFileEntry(fileOfRecord(record))) {
            level = entry->level;
        }
    }
    if (level < 3) {
        almutil::raise(44);
    }
}

bool saveInstance(Handle record) {
    return almback::AlmRecords::save(record) != 0;
}

void setField(Handle record, uint32_t field, int32_t value) {
    if (FieldValueSet(record, field, &value, 1) == 0) {
        almutil::raise(1, {std::string("field not written"), static_cast<long long>(field)});
    }
}

void setDate(Handle record, uint32_t field, const AlmDateTime& value) {
    if (FieldValueSet(record, field, &value, 1) == 0) {
        almutil::raise(1, {std::string("field not written"), static_cast<long long>(field)});
    }
}

// A date before today minus seven days at midnight counts as past.
bool longPast(const AlmDateTime& date) {
    AlmDateTime limit{};
    almutil::currentDateTime(&limit);
    limit.bHour = 0;
    limit.bMinute = 0;
    limit.bSecond = 0;
    almutil::adjustDateTime(&limit, 0, 0, -7, 0, 0, 0, 0);
    return almutil::compareDateTime(&date, &limit) == -1;
}

// Gives a new instance its own copy of the master's reminder, dated at the
// instance, listed and joined as an alarm insert joins one. The instance is
// saved first: a link joins saved records.
void copyAlarm(Handle master, Handle instance) {
    uint8_t id[8] = {};
    if (valueAt<uint8_t>(FieldValueGet(master, 3)) == 0 ||
        AlmAPIAlarmGetAlarmUniqID(toApi(master), id) == 0) {
        return;
    }
    SectionGuard reminders(almback::AlmSections::open(fileOfRecord(master), kReminderSection));
    if (!reminders.valid()) {
        return;
    }
    RecordGuard reminder(almback::AlmRecords::find(reminders.get(), 0, id, sizeof id));
    if (!reminder.valid()) {
        return;
    }
    RecordGuard copy(almback::AlmRepeats::copy(0, reminder.get(), 0));
    const AlmDateTime start = valueAt<AlmDateTime>(FieldValueGet(instance, 6));
    setDate(copy.get(), 2, start);
    setField(copy.get(), 3, longPast(start) ? 1 : 0);
    if (almback::AlmRecords::number(instance) == 0 && !saveInstance(instance)) {
        almutil::raise(1, {std::string("instance not saved")});
    }
    if (almback::AlmAlarms::listReminder(reminders.get(), copy.get()) == 0) {
        almutil::raise(1, {std::string("reminder not listed")});
    }
    RecordGuard companion(almback::AlmAlarms::companion(0, instance));
    if (!companion.valid()) {
        almutil::raise(1, {std::string("no companion")});
    }
    const uint8_t mark = valueAt<uint8_t>(almback::AlmFields::read(companion.get(), 1, 0));
    if (almback::AlmFields::write(copy.get(), 1, &mark, 1) == 0 || !saveInstance(copy.get()) ||
        almback::AlmLinks::add(copy.get(), companion.get(), kAlarmLink, kAlarmLink) == 0) {
        almutil::raise(1, {std::string("reminder not joined")});
    }
}

uint32_t packedDate(const AlmDateTime& date) {
    return static_cast<uint32_t>(date.wYear) | 0x10000u | (static_cast<uint32_t>(date.bDay) << 20) |
           (static_cast<uint32_t>(date.bMonth) << 28);
}

// Anniversary fields from a date; false when the date has no day code.
bool setAnniversaryDate(Handle record, const AlmDateTime& date) {
    const int code = almutil::dayCode(&date);
    if (code == 12) {
        return false;
    }
    setField(record, 15, static_cast<int32_t>(packedDate(date)));
    setField(record, 17, code);
    return true;
}

// The kind's own steps on a new copy; false when the instance cannot be made.
bool fillCopy(Kind kind, Handle master, Handle copy, const AlmDateTime& start,
              const AlmDateTime& end) {
    switch (kind) {
        case Kind::Plain:
        case Kind::Todo:
            setDate(copy, 6, start);
            setDate(copy, 7, end);
            if (kind == Kind::Todo && valueAt<int32_t>(FieldValueGet(copy, 17)) != 4) {
                const int status = AlmAPICalcTodoStatus(toApi(copy));
                if (status == 3) {
                    return false;
                }
                setField(copy, 17, status);
            }
            setField(copy, 1, valueAt<int32_t>(FieldValueGet(master, 1)));
            break;
        case Kind::Anniversary: {
            setField(copy, 16, 0);
            AlmDateTime day = start;
            day.bHour = 0;
            day.bMinute = 0;
            day.bSecond = 0;
            setDate(copy, 6, day);
            AlmDateTime last = day;
            last.bHour = 23;
            last.bMinute = 59;
            last.bSecond = 59;
            setDate(copy, 7, last);
            if (!setAnniversaryDate(copy, day)) {
                return false;
            }
            setField(copy, 1, valueAt<int32_t>(FieldValueGet(master, 1)));
            break;
        }
        case Kind::Calendar: {
            almback::AlmFields::write(copy, 7, &start, 1);
            almback::AlmFields::write(copy, 8, &end, 1);
            const void* text = almback::AlmFields::read(master, 5, 0);
            almback::AlmFields::write(copy, 5, text, -1);
            const int32_t mark = valueAt<int32_t>(almback::AlmFields::read(master, 1, 0));
            almback::AlmFields::write(copy, 1, &mark, 1);
            break;
        }
    }
    copyAlarm(master, copy);
    return true;
}

Handle makeInstance(Kind kind, int32_t index, const AlmDateTime* start, const AlmDateTime* end,
                    Handle master) {
    if (index == 0) {
        return almback::AlmRepeats::prepare(master) == 1 ? master : kBadHandle;
    }
    if (index != 1 && index != 2) {
        return kind == Kind::Anniversary ? kNoHandle : kBadHandle;
    }
    if (start == nullptr || end == nullptr) {
        return kBadHandle;
    }
    RecordGuard copy(almback::AlmRepeats::copy(0, master, 0));
    if (!fillCopy(kind, master, copy.get(), *start, *end)) {
        almback::AlmRepeats::undoCopy(copy.get());
        return kBadHandle;
    }
    return copy.take();
}

Handle deleteInstance(Handle record) {
    const int state = almback::AlmRecords::beginEdit(record);
    if (state == 2) {
        almutil::ScopedErrorSetting setting(8, 2);
        almutil::raise(8, {2LL, 5LL});
    }
    if (state != 1 || almback::AlmRepeats::prepare(record) != 1) {
        return kBadHandle;
    }
    return AlmAPIRecordDelete(toApi(record)) != 0 ? record : kBadHandle;
}

// Operation 3 on an anniversary: its packed date and day code again.
Handle refreshAnniversary(int32_t index, Handle record) {
    if (almback::AlmRecords::beginEdit(record) != 1) {
        return kBadHandle;
    }
    if (index != 0) {
        setField(record, 16, 0);
    }
    const AlmDateTime date = valueAt<AlmDateTime>(almback::AlmFields::read(record, 7, 0));
    if (!setAnniversaryDate(record, date)) {
        return kBadHandle;
    }
    return saveInstance(record) ? record : kBadHandle;
}

Handle instanceCallback(Kind kind, int32_t operation, int32_t index, const AlmDateTime* start,
                        const AlmDateTime* end, Handle record) {
    switch (operation) {
        case 0:
            if (kind == Kind::Calendar) {
                RecordGuard companion(almback::AlmAlarms::companion(0, record));
                if (!companion.valid() ||
                    almback::AlmRepeats::calendarUpdate(companion.get()) == 0) {
                    return kBadHandle;
                }
                return saveInstance(record) ? record : kBadHandle;
            }
            if (kind == Kind::Anniversary) {
                break;
            }
            return saveInstance(record) ? record : kBadHandle;
        case 1:
            return deleteInstance(record);
        case 2:
            return makeInstance(kind, index, start, end, record);
        case 3:
            if (kind == Kind::Calendar) {
                return kBadHandle;
            }
            if (kind == Kind::Anniversary) {
                return refreshAnniversary(index, record);
            }
            return saveInstance(record) ? record : kBadHandle;
        default:
            break;
    }
    almutil::raise(1, {std::string("unknown repeat operation"), static_cast<long long>(operation)});
}

template <Kind kind>
Handle callbackOf(int32_t operation, int32_t index, int32_t /*third*/, const AlmDateTime* start,
                  const AlmDateTime* end, Handle record, int32_t /*seventh*/, void* /*block*/,
                  int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
    return instanceCallback(kind, operation, index, start, end, record);
}

struct KindRow {
    uint32_t type;
    int textId;
    almback::RepeatInstanceCallback callback;
};

constexpr KindRow kKinds[] = {
    {256, 70, &callbackOf<Kind::Calendar>}, {512, 75, &callbackOf<Kind::Plain>},
    {768, 71, &callbackOf<Kind::Todo>},     {1536, 74, &callbackOf<Kind::Anniversary>},
    {1792, 73, &callbackOf<Kind::Plain>},
};

const KindRow* kindOf(Handle record) {
    const Handle section = almback::AlmRecords::section(record);
    if (section == kNoHandle) {
        return nullptr;
    }
    const uint32_t type = almback::AlmSections::type(section);
    for (const KindRow& row : kKinds) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// The end of a repeat as its description says; raises error 1 for a bad unit.
AlmDateTime endDate(const AlmRepeatInfo& info, const AlmDateTime& start, int timeFrame,
                    const std::vector<uint16_t>& days) {
    AlmDateTime end = start;
    if (info.bQtyOrEndTme != 0) {
        uint16_t n = static_cast<uint16_t>(static_cast<uint16_t>(info.rptCount) - 1);
        n = std::max<uint16_t>(n, 1);
        switch (static_cast<uint16_t>(info.rptUnit)) {
            case 0:
                almutil::adjustDateTime(&end, 0, 0, n, 0, 0, 0, 0);
                break;
            case 1:
                almutil::adjustDateTime(&end, 0, 0, 7 * n, 0, 0, 0, 0);
                break;
            case 2:
                almutil::adjustDateTime(&end, 0, n, 0, 0, 0, 0, 0);
                break;
            case 3:
                almutil::adjustDateTime(&end, n, 0, 0, 0, 0, 0, 0);
                break;
            default:
                almutil::raise(1,
                               {std::string("repeat unit"), static_cast<long long>(info.rptUnit)});
        }
    } else {
        if (info.lpdtEndTime == nullptr) {
            almutil::raise(1, {std::string("no end date")});
        }
        end.wYear = info.lpdtEndTime->wYear;
        end.bMonth = info.lpdtEndTime->bMonth;
        end.bDay = info.lpdtEndTime->bDay;
    }
    if (timeFrame == 2) {
        int highest = -1;
        for (uint16_t day : days) {
            if (day < 51) {
                highest = std::max<int>(highest, day);
            }
        }
        // Kept within the month, so the end stays a valid date.
        const int length = almutil::daysInMonth(end.wYear, end.bMonth);
        end.bDay = static_cast<uint8_t>(
            std::min(highest + 1 < 1 ? 1 : highest + 1, length > 0 ? length : 1));
    }
    end.bHour = start.bHour;
    end.bMinute = start.bMinute;
    end.bSecond = start.bSecond;
    end.gmtOffset = start.gmtOffset;
    return end;
}

int makeRepeat(Handle master, AlmRepeatInfo* info, char* text) {
    checkLevel(master);
    const KindRow* kind = kindOf(master);
    if (kind == nullptr) {
        return 2;
    }
    if (info == nullptr) {
        return 0;
    }
    std::vector<char> description(kTextSize, '\0');
    const std::optional<std::string> repeatText = loadResourceText(kind->textId);
    if (!repeatText) {
        return 0;
    }
    almback::AlmRepeatDescriptor d{};
    d.start = valueAt<AlmDateTime>(FieldValueGet(master, 6));
    const int frame = info->rptTimeFrame >= 1 && info->rptTimeFrame <= 4 ? info->rptTimeFrame : 0;
    d.timeFrame = static_cast<uint16_t>(frame);
    d.every = static_cast<uint16_t>(info->rptEvery);
    std::vector<uint16_t> days;
    if (frame != 0) {
        const int limit = frame == 2 ? 52 : (frame == 3 ? 35 : 7);
        for (int i = 0; i < limit; ++i) {
            if (info->rptDay[i] == 1) {
                days.push_back(static_cast<uint16_t>(i));
            }
        }
        d.dayCount = static_cast<int32_t>(days.size());
        d.days = days.data();
    }
    if (info->bQtyOrEndTme != 0) {
        d.quantityOrEnd = static_cast<uint16_t>(info->bQtyOrEndTme);
        d.quantityLessOne =
            std::max<uint16_t>(static_cast<uint16_t>(static_cast<uint16_t>(info->rptCount) - 1), 1);
        d.unit = static_cast<uint16_t>(info->rptUnit);
    }
    if (info->wAtWeekends >= 0 && info->wAtWeekends < 5) {
        d.weekends = static_cast<uint16_t>(info->wAtWeekends);
    }
    d.end = endDate(*info, d.start, frame, days);

    SectionGuard context(almback::AlmRepeats::openContext(fileOfRecord(master)));
    if (!context.valid()) {
        return 0;
    }
    int32_t repeating = 0;
    almback::AlmRepeats::isRepeating(context.get(), master, &repeating, 0, 0);
    if (repeating != 0) {
        // A second pattern would tear the first one's chain apart.
        almutil::raise(1, {std::string("the record repeats already")});
    }
    RecordGuard pattern(almback::AlmRepeats::makePattern(context.get(), &d, 0));
    if (!pattern.valid()) {
        return 0;
    }
    RepeatBlock block;
    block.words[2] = static_cast<intptr_t>(master);
    Handle patternHandle = pattern.get();
    int made = 0;
    try {
        made = almback::AlmRepeats::makeInstances(0, context.get(), master, &patternHandle,
                                                  repeatText->c_str(), kind->callback, 0, &block,
                                                  -1, 0, 0);
    } catch (...) {
        almback::AlmRecords::remove(pattern.get());
        throw;
    }
    if (made == 0) {
        // Without instances the pattern stands for nothing.
        almback::AlmRecords::remove(pattern.get());
        return 0;
    }
    const uint16_t timeFrame = d.timeFrame;
    almback::AlmFields::write(pattern.get(), 3, &timeFrame, 1);
    if (almback::AlmRecords::save(pattern.get()) == 0) {
        return 0;
    }
    if (text != nullptr) {
        char startText[kDateText];
        char endText[kDateText];
        almutil::dateTimeToString(&d.start, startText, 0, 2, sizeof startText);
        almutil::dateTimeToString(&d.end, endText, 0, 2, sizeof endText);
        almback::AlmRepeats::describe(description.data(), static_cast<int>(kTextSize),
                                      repeatText->c_str(), frame, d.every, days.data(),
                                      static_cast<int>(days.size()), startText, endText);
        std::memcpy(text, description.data(), kTextSize);
    }
    return 1;
}

// One walk along links of `kind` from `record`; see AlmAPIRecordRepeatScanRecord.
int walkChain(Handle record, int kind, AlmRepeatScanCallback callback, intptr_t user,
              int32_t& answer) {
    const Handle file = fileOfRecord(record);
    if (almback::AlmFiles::beginStep(file) == 0) {
        return 0;
    }
    StepGuard step(file);
    answer = -1;
    RecordGuard current;
    Handle at = record;
    for (;;) {
        WalkGuard walk(almback::AlmLinks::first(at, kind));
        if (walk.get() == kNoHandle) {
            // The chain's end still has links of other kinds.
            WalkGuard any(almback::AlmLinks::first(at, kAnyLink));
            if (any.get() != kNoHandle) {
                return 1;
            }
            almutil::clearError();
            return 0;
        }
        RecordGuard next(almback::AlmLinks::other(walk.get()));
        if (!next.valid()) {
            almutil::clearError();
            return 0;
        }
        current.reset(next.take());
        at = current.get();
        answer = callback != nullptr ? callback(toApi(at), user) : 0;
        if (answer != 0) {
            return 1;
        }
    }
}

int readRepeatInfo(Handle record, AlmRepeatInfo* info, AlmRepeatDate* dates, int32_t* size) {
    HALMRECORD repeat = AlmAPIRecordRepeatOpen(toApi(record));
    if (repeat != nullptr) {
        RecordGuard guard(fromApi(repeat));
        AlmDateTime end{};
        AlmRepeatInfo local{};
        local.lpdtEndTime = &end;
        int32_t count = 0;
        const AlmDateTime* starts = nullptr;
        const AlmDateTime* ends = nullptr;
        if (AlmAPIRecordRepeatInfo(repeat, &local, &count, &starts, &ends) != 1) {
            return 0;
        }
        if (info != nullptr) {
            AlmDateTime* callerEnd = info->lpdtEndTime;
            *info = local;
            info->lpdtEndTime = callerEnd;
            if (callerEnd != nullptr) {
                *callerEnd = end;
            }
        }
        if (dates != nullptr && size != nullptr && *size != 0) {
            const int32_t room = *size / static_cast<int32_t>(sizeof(AlmRepeatDate));
            for (int32_t i = 0; i < std::min(room, count); ++i) {
                dates[i].start = starts[i];
                dates[i].end = ends[i];
            }
        }
        if (size != nullptr) {
            *size = count * static_cast<int32_t>(sizeof(AlmRepeatDate));
        }
        return 1;
    }
    const Handle section = almback::AlmRecords::section(record);
    const int kind =
        section != kNoHandle ? RecordKindOfType(almback::AlmSections::type(section)) : 0;
    const void* start = FieldValueGet(record, 6);
    if ((kind != 2 && kind != 3 && kind != 4 && kind != 6 && kind != 7) || start == nullptr) {
        return 0;
    }
    almutil::clearError();
    const AlmDateTime startDate = valueAt<AlmDateTime>(start);
    if (info != nullptr) {
        AlmDateTime* callerEnd = info->lpdtEndTime;
        std::memset(info, 0, sizeof *info);
        info->lpdtEndTime = callerEnd;
        info->bQtyOrEndTme = 1;
        info->rptCount = 1;
        if (callerEnd != nullptr) {
            *callerEnd = startDate;
        }
    }
    if (size != nullptr && dates != nullptr &&
        *size >= static_cast<int32_t>(sizeof(AlmRepeatDate))) {
        const void* end = FieldValueGet(record, 7);
        if (end == nullptr) {
            return 0;
        }
        dates[0].start = startDate;
        dates[0].end = valueAt<AlmDateTime>(end);
    }
    if (size != nullptr) {
        *size = static_cast<int32_t>(sizeof(AlmRepeatDate));
    }
    return 1;
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" int AlmAPIRecordRepeatInsert(HALMRECORD master, AlmRepeatInfo* info, char* text) {
    return exportFrame(0, [&] { return makeRepeat(fromApi(master), info, text); });
}

extern "C" int AlmAPIRecordRepeatInsertAlt(HALMRECORD master, AlmRepeatInfo* info, char* text) {
    return exportFrame(0, [&] {
        if (info != nullptr) {
            // Time frame 3 counts 35 flags (five weeks of seven days): all of them merge.
            const int limit = info->rptTimeFrame == 2 ? 52 : (info->rptTimeFrame == 3 ? 35 : 7);
            std::lock_guard lock(libraryLock());
            if (const AlmSession* session = processSession()) {
                for (int i = 0; i < limit; ++i) {
                    if (session->repeatDays[i] == 1) {
                        info->rptDay[i] = 1;
                    }
                }
            }
        }
        return makeRepeat(fromApi(master), info, text);
    });
}

extern "C" int AlmAPIRepeatArrayInsert(int32_t day) {
    return exportFrame(0, [&] {
        if (day < 0 || day >= kRepeatDays) {
            return 0;
        }
        std::lock_guard lock(libraryLock());
        AlmSession* session = processSession();
        if (session == nullptr) {
            return 0;
        }
        session->repeatDays[day] = 1;
        return 1;
    });
}

extern "C" int AlmAPIRecordRepeatDelete(HALMRECORD record, int32_t mode, int32_t value) {
    return exportFrame(0, [&] {
        const Handle r = fromApi(record);
        checkLevel(r);
        const KindRow* kind = kindOf(r);
        if (kind == nullptr) {
            return 2;
        }
        const std::optional<std::string> repeatText = loadResourceText(kind->textId);
        if (!repeatText) {
            return 0;
        }
        SectionGuard context(almback::AlmRepeats::openContext(fileOfRecord(r)));
        if (!context.valid()) {
            return 0;
        }
        // Deleting one instance joins its neighbours, which changes them: their
        // sync partners' records follow (the single-user back end keeps none).
        std::array<Neighbour, 2> neighbours;
        if (mode == kDeleteThisInstance && almback::AlmLogin::backendKind() != 1) {
            if (!neighbours[0].take(r, almback::kLinkPrevious) ||
                !neighbours[1].take(r, almback::kLinkNext)) {
                return 0;
            }
        }
        RepeatBlock block;
        int32_t deleted = 0;
        if (almback::AlmRepeats::deleteInstances(0, context.get(), r, &deleted, repeatText->c_str(),
                                                 kind->callback, 0, &block, mode, value, 0) == 0) {
            return 0;  // the neighbours' records are only released
        }
        for (Neighbour& n : neighbours) {
            n.update();
        }
        return 1;
    });
}

extern "C" int AlmAPIRecordIsRepeating(HALMRECORD record) {
    return exportFrame(0, [&] {
        const Handle r = fromApi(record);
        checkLevel(r);
        SectionGuard context(almback::AlmRepeats::openContext(fileOfRecord(r)));
        if (!context.valid()) {
            return 0;
        }
        int32_t answer = 0;
        return almback::AlmRepeats::isRepeating(context.get(), r, &answer, 0, 0) != 0 && answer != 0
                   ? 1
                   : 0;
    });
}

extern "C" int AlmAPIRecordRepeatGetMaster(HALMRECORD instance, void* id) {
    return exportFrame(0, [&] {
        const Handle r = fromApi(instance);
        const Handle file = fileOfRecord(r);
        if (id == nullptr || almback::AlmFiles::beginStep(file) == 0) {
            return 0;
        }
        StepGuard step(file);
        RecordGuard master(almback::AlmRepeats::linked(r, almback::kLinkMaster));
        if (!master.valid()) {
            almutil::clearError();
            return 0;
        }
        // The master's own repeat link leads to its pattern: it is its own master.
        const bool isMaster =
            almback::AlmSections::type(almback::AlmRecords::section(master.get())) ==
            almback::kRepeatSectionType;
        const void* unique = almback::AlmFields::read(isMaster ? r : master.get(), 0, 0);
        if (unique == nullptr) {
            return 0;
        }
        std::memcpy(id, unique, 8);
        return 1;
    });
}

extern "C" int AlmAPIRecordGetRepeatInfo(HALMRECORD record, AlmRepeatInfo* info,
                                         AlmRepeatDate* dates, int32_t* size) {
    return exportFrame(0, [&] { return readRepeatInfo(fromApi(record), info, dates, size); });
}

extern "C" int AlmAPIRecordRepeatScanRecord(HALMRECORD record, AlmRepeatScanCallback callback,
                                            intptr_t user, int32_t* answer) {
    return exportFrame(0, [&] {
        const Handle r = fromApi(record);
        int32_t result = 0;
        if (walkChain(r, almback::kLinkNext, callback, user, result) == 1 && result == 0 &&
            walkChain(r, almback::kLinkPrevious, callback, user, result) == 1 && result == 0) {
            result = callback != nullptr ? callback(record, user) : 0;
        }
        if (answer != nullptr) {
            *answer = result;
        }
        return 1;
    });
}

extern "C" HALMRECORD AlmAPIRecordOpenRepeatFirst(HALMRECORD record) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle r = fromApi(record);
        const Handle file = fileOfRecord(r);
        if (almback::AlmFiles::beginStep(file) == 0) {
            return toApi(kBadHandle);
        }
        StepGuard step(file);
        RecordGuard current;
        Handle at = r;
        for (;;) {
            RecordGuard previous(almback::AlmRepeats::linked(at, almback::kLinkPrevious));
            if (!previous.valid()) {
                break;
            }
            current.reset(previous.take());
            at = current.get();
        }
        return at == r ? record : toApi(current.take());
    });
}

extern "C" HALMRECORD AlmAPIRecordOpenRepeatNext(HALMRECORD record) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle r = fromApi(record);
        const Handle file = fileOfRecord(r);
        if (almback::AlmFiles::beginStep(file) == 0) {
            return nullptr;
        }
        StepGuard step(file);
        const Handle next = almback::AlmRepeats::linked(r, almback::kLinkNext);
        if (!opened(next)) {
            almutil::clearError();
            return nullptr;
        }
        return toApi(next);
    });
}
