/*
 * Serves exported calls for read and write brackets, ordered record access, repeat records, the
 * section catalogue and to-do statuses. Each export converts its handles with fromApi and works
 * inside an export frame, so a CAlmException ends there as the failure value. Calls that name a
 * field turn it into a back-end key through keyIndex first. The catalogue scan keeps its position
 * in shared state: AlmAPISectionInfoFirst resets it, AlmAPISectionInfoNext goes on from it, and
 * AlmAPISectionInfoClose closes the handle the first call returned. The to-do update gathers its
 * records before it changes them, all between one start and one finish of writing.
 */
#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kNoHandle;

static_assert(sizeof(AlmSectionInfo) == 308, "the section catalogue entry is 308 bytes");

namespace almapi {
namespace {

constexpr uint32_t kHeaderRecord = 0xFEFFFFFCu;
constexpr uint32_t kHiddenSection = 8;
constexpr int kRepeatDays = 52;
constexpr uint32_t kTodoStatusField = 17;

// Where the section scan stands: one position for the whole process.
int32_t gSectionCounter = 1;

// The back end's key index of an API key field; raises error 9 for a field
// that is not a whole field or its first sub-field.
int32_t keyIndex(Handle section, uint32_t field) {
    const CFieldMap* map = FieldMapForSection(section);
    // Without a field map the field number is the key itself, so field 17 gives key 17.
    if (map == nullptr) {
        return static_cast<int32_t>(field);
    }
    int32_t key = -1;
    int32_t sub = -1;
    KeyFieldIndex(map, field, &key, &sub);
    if (key == -1 || (sub != -1 && sub != 0)) {
        almutil::raise(9);
    }
    return key;
}

// Copies the bytes instead of casting the pointer, so a field value may lie at any alignment. The
// pointer must not be null; callers test it first.
uint32_t readWord(const void* value) {
    uint32_t word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

uint16_t readShort(const void* value) {
    uint16_t word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

// Cuts `text` to fit and always ends it with a null: with a capacity of 52, a text of 60
// characters keeps 51. The capacity must be at least 1, since 0 would wrap round in the
// subtraction. No more than capacity - 1 bytes of `text` are looked at.
void copyCut(char* target, std::size_t capacity, const char* text) {
    const std::size_t n = ::strnlen(text, capacity - 1);
    std::memcpy(target, text, n);
    target[n] = '\0';
}

// Reads one catalogue record into `info`; false when a field it needs is missing.
bool readSectionRecord(Handle record, AlmSectionInfo* info) {
    const void* type = FieldValueGet(record, 4);
    const void* name = FieldValueGet(record, 2);
    const void* text = FieldValueGet(record, 9);
    const void* flags = FieldValueGet(record, 11);
    const void* id = FieldValueGet(record, 0);
    // All five fields must be there even in a header record, of which only the type and name are
    // used; one missing field ends the scan.
    if (type == nullptr || name == nullptr || text == nullptr || flags == nullptr ||
        id == nullptr) {
        return false;
    }
    const uint32_t t = readWord(type);
    switch (t) {
        case 256:
        case 512:
        case 768:
        case 1024:
        case 1280:
        case 1296:
        case 1536:
        case 1792: {
            const uint32_t f = readWord(flags);
            // A section counts only once a header read in the same call has filled groupName.
            // Hidden sections are passed over in the same way, with info->type left at 0.
            if ((f & kHiddenSection) != 0 || info->groupName[0] == '\0') {
                break;
            }
            info->type = t;
            info->flags = f;
            copyCut(info->sectionName, sizeof info->sectionName, static_cast<const char*>(name));
            copyCut(info->secondText, sizeof info->secondText, static_cast<const char*>(text));
            std::memcpy(info->recordId, id, sizeof info->recordId);
            break;
        }
        case kHeaderRecord:
            copyCut(info->groupName, sizeof info->groupName, static_cast<const char*>(name));
            break;
        default:
            break;
    }
    return true;
}

// Reads catalogue records from the counter on until one section is stored.
// 1 stored, 0 ran out, -1 a record could not be read.
int scanOn(Handle sections, AlmSectionInfo* info, RecordGuard& record) {
    for (;;) {
        if (!readSectionRecord(record.get(), info)) {
            return -1;
        }
        // The values have been copied into `info`, so the record can go before the next one is
        // opened. When a section was stored the counter stays on it, and AlmAPISectionInfoNext
        // starts from that same record.
        record.release();
        if (info->type != 0) {
            return 1;
        }
        ++gSectionCounter;
        record.reset(almback::AlmRecords::byPosition(sections, 6, gSectionCounter));
        if (!record.valid()) {
            return 0;
        }
    }
}

// The repeat record of `record`. The master's repeat link leads to the
// repeat record itself, an instance's to its master: one more step from there.
Handle openRepeat(Handle record) {
    const Handle section = almback::AlmRecords::section(record);
    SectionGuard repeats(almback::AlmRepeats::openContext(almback::AlmSections::file(section)));
    if (!repeats.valid()) {
        return kNoHandle;
    }
    RecordGuard linked;
    {
        // The block ends the link walk as soon as the record at the other end is open. A bad
        // handle quietly gives no repeat record, while no link at all raises error 1, which the
        // export frame turns into null.
        WalkGuard walk(almback::AlmLinks::first(record, almback::kLinkMaster));
        if (walk.get() == almback::kBadHandle) {
            return kNoHandle;
        }
        if (walk.get() == kNoHandle) {
            almutil::raise(1, {std::string()});
        }
        linked.reset(almback::AlmLinks::other(walk.get()));
    }
    if (!linked.valid()) {
        return kNoHandle;
    }
    // The section type tells the two cases apart. From a master, the first link already lands in
    // the repeat section and this step is skipped; from an instance it lands on the master, whose
    // own link must then end in the repeat section.
    if (almback::AlmSections::type(almback::AlmRecords::section(linked.get())) !=
        almback::kRepeatSectionType) {
        linked.reset(almback::AlmRepeats::linked(linked.get(), almback::kLinkMaster));
        if (!linked.valid() || almback::AlmSections::type(almback::AlmRecords::section(
                                   linked.get())) != almback::kRepeatSectionType) {
            return kNoHandle;
        }
    }
    // Ownership leaves the guard here; the caller lets the record go through
    // AlmAPIRecordRepeatClose.
    return linked.take();
}

// Answers 1 when filled and 2 when something is missing. A 2 from the date lists comes after
// `info` and *count have been written, so output may be partly set. With a null `count`, neither
// `dates` nor `second` is touched.
int fillRepeatInfo(Handle repeat, AlmRepeatInfo* info, int32_t* count, const AlmDateTime** dates,
                   const AlmDateTime** second) {
    const void* frame = FieldValueGet(repeat, 3);
    const void* every = FieldValueGet(repeat, 4);
    const void* days = FieldValueGet(repeat, 5);
    const void* reserved = FieldValueGet(repeat, 6);
    const void* end = FieldValueGet(repeat, 7);
    const void* quantityOrEnd = FieldValueGet(repeat, 8);
    const void* unit = FieldValueGet(repeat, 10);
    const void* weekends = FieldValueGet(repeat, 11);
    if (frame == nullptr || every == nullptr || days == nullptr || reserved == nullptr ||
        end == nullptr || quantityOrEnd == nullptr || unit == nullptr || weekends == nullptr ||
        info == nullptr) {
        return 2;
    }
    info->rptTimeFrame = readShort(frame);
    info->rptEvery = readShort(every);
    std::fill(std::begin(info->rptDay), std::end(info->rptDay), 0);
    // The field is a packed list of 16-bit day numbers, turned here into one flag per day. Six
    // bytes holding 0, 3 and 60 set rptDay[0] and rptDay[3]; 60 is out of range and ignored, yet
    // rptCount is still 3.
    const std::size_t dayCount = static_cast<std::size_t>(almback::AlmFields::size(repeat, 5)) / 2;
    const auto* list = static_cast<const unsigned char*>(days);
    for (std::size_t i = 0; i < dayCount; ++i) {
        const uint16_t day = readShort(list + 2 * i);
        if (day < kRepeatDays) {
            info->rptDay[day] = 1;
        }
    }
    info->bQtyOrEndTme = readShort(quantityOrEnd);
    info->rptCount = static_cast<int32_t>(dayCount);
    info->rptUnit = readShort(unit);
    // lpdtEndTime is read as well as used: before the call it must be null or point to room for
    // one AlmDateTime.
    if (info->lpdtEndTime != nullptr) {
        std::memcpy(info->lpdtEndTime, end, sizeof(AlmDateTime));
    }
    info->wAtWeekends = readShort(weekends);
    if (count == nullptr) {
        return 1;
    }
    *count = almback::AlmFields::size(repeat, 12) / static_cast<int>(sizeof(AlmDateTime));
    // The caller receives the pointer from FieldValueGet itself, not a copy of the dates.
    if (dates != nullptr) {
        const void* list12 = FieldValueGet(repeat, 12);
        if (list12 == nullptr) {
            return 2;
        }
        *dates = static_cast<const AlmDateTime*>(list12);
    }
    if (second != nullptr) {
        const void* list13 = FieldValueGet(repeat, 13);
        // A second list shorter than the first cannot be read entry for entry.
        if (list13 == nullptr ||
            almback::AlmFields::size(repeat, 13) < almback::AlmFields::size(repeat, 12)) {
            return 2;
        }
        *second = static_cast<const AlmDateTime*>(list13);
    }
    return 1;
}

// Callback for AlmRepeats::select that answers with its third argument and ignores the others.
int32_t selectThird(int32_t /*a*/, int32_t /*b*/, int32_t third, int32_t /*c*/, int32_t /*d*/,
                    int32_t /*e*/) {
    return third;
}

// Works out the status from start (field 6) and due date (field 7) without storing it; 3 means it
// could not be determined. A start that is a no-date value gives 1 before the due date is even
// read.
int todoStatus(Handle record) {
    const void* start = FieldValueGet(record, 6);
    if (start == nullptr) {
        return 3;
    }
    AlmDateTime startDate{};
    std::memcpy(&startDate, start, sizeof startDate);
    if (AlmAPIIsNoDateLow(&startDate) != 0 || AlmAPIIsNoDateHigh(&startDate) != 0) {
        return 1;
    }
    const void* due = FieldValueGet(record, 7);
    AlmDateTime now{};
    if (due == nullptr || almutil::currentDateTime(&now) == 0) {
        return 3;
    }
    AlmDateTime dueDate{};
    std::memcpy(&dueDate, due, sizeof dueDate);
    // Clears the time of day so that the comparisons are between days; a due date stored as
    // midnight today then equals `now`.
    now.bHour = 0;
    now.bMinute = 0;
    now.bSecond = 0;
    // The due date decides first, so a record due today is 1 whatever its start. Reading -1 as
    // earlier and 1 as later, on the 10th a due date of the 9th gives 0, while due the 20th gives
    // 2 with a start on the 15th and 1 with a start on the 5th.
    switch (almutil::compareDate(&now, &dueDate)) {
        case 0:
            return 1;
        case 1:
            return 0;
        case -1:
            break;
        default:
            return 3;
    }
    switch (almutil::compareDate(&now, &startDate)) {
        case -1:
            return 2;
        case 0:
        case 1:
            return 1;
        default:
            return 3;
    }
}

// The records whose status is 1 or 2, in the status index's order (first at or
// after 1), gathered before any changes: a changed status moves its record in
// that order, and a walk under it would pass over records.
// -1 when a record's status is missing.
int gatherCurrent(Handle section, std::list<RecordGuard>& out) {
    const int32_t key = keyIndex(section, kTodoStatusField);
    RecordGuard record(almback::AlmRecords::byPosition(section, key, almback::kFirst));
    while (record.valid()) {
        const void* value = FieldValueGet(record.get(), kTodoStatusField);
        if (value == nullptr) {
            return -1;
        }
        const auto status = static_cast<int32_t>(readWord(value));
        // The index runs in ascending order, so the first status above 2 ends the walk. With
        // statuses 0, 1, 2, 5 the middle two are gathered; the 0 is passed over and is therefore
        // not worked out again.
        if (status > 2) {
            return 1;
        }
        // The open record moves into the list, which keeps it open until it is updated or the list
        // goes.
        if (status >= 1) {
            out.emplace_back(record.take());
        }
        record.reset(almback::AlmRecords::byPosition(section, key, almback::kNext));
    }
    return 1;
}

int updateTodo(Handle record) {
    const void* value = FieldValueGet(record, kTodoStatusField);
    if (value == nullptr) {
        return 0;
    }
    const auto stored = static_cast<int32_t>(readWord(value));
    const int32_t status = todoStatus(record);
    // An undeterminable status is a failure, and it stops the whole run in updateTodoStatus.
    if (status == 3) {
        return 0;
    }
    // A record that cannot be put into edit counts as done, so one such record does not stop the
    // others.
    if (status == stored || almback::AlmRecords::beginEdit(record) != 1) {
        return 1;
    }
    // Once beginEdit has succeeded, the edit must end in a save or a cancel; a failed set or save
    // is cancelled here.
    if (FieldValueSet(record, kTodoStatusField, &status, 1) == 0 ||
        almback::AlmRecords::save(record) == 0) {
        almback::AlmRecords::cancelEdit(record);
        return 0;
    }
    return 1;
}

// A successful startWriting is matched by one finishedWriting on the normal and the exception path
// alike. After a failure the remaining records are left alone, but those already saved are not
// undone here.
int updateTodoStatus(Handle section) {
    if (almback::AlmSync::startWriting(section) == 0) {
        return 0;
    }
    int result = 0;
    try {
        // Declared inside the try block so that the records still held are released before
        // finishedWriting is called.
        std::list<RecordGuard> records;
        result = gatherCurrent(section, records) == 1 ? 1 : 0;
        for (RecordGuard& record : records) {
            if (result == 0) {
                break;
            }
            result = updateTodo(record.get());
            record.release();
        }
    } catch (...) {
        almback::AlmSync::finishedWriting(section, 0);
        throw;
    }
    almback::AlmSync::finishedWriting(section, result);
    return result;
}

}  // namespace
}  // namespace almapi

using namespace almapi;

// The bracket is entered before the back end is asked, and AlmAPIFinishedReading leaves it, so the
// two calls belong in pairs. The writing calls follow the same order.
extern "C" int AlmAPIStartReading(HALMSECTION section) {
    return exportFrame(0, [&] {
        almutil::enterBracket();
        return almback::AlmSync::startReading(fromApi(section));
    });
}

extern "C" void AlmAPIFinishedReading(HALMSECTION section) {
    exportFrameVoid([&] {
        almutil::leaveBracket();
        almback::AlmSync::finishedReading(fromApi(section));
    });
}

extern "C" int AlmAPIStartWriting(HALMSECTION section) {
    return exportFrame(0, [&] {
        almutil::enterBracket();
        return almback::AlmSync::startWriting(fromApi(section));
    });
}

extern "C" int AlmAPIFinishedWriting(HALMSECTION section, int32_t changed) {
    return exportFrame(0, [&] {
        almutil::leaveBracket();
        return almback::AlmSync::finishedWriting(fromApi(section), changed);
    });
}

extern "C" int AlmAPIRecordGetSequence(HALMRECORD record, int32_t* sequence) {
    return exportFrame(0, [&] { return almback::AlmSync::sequence(fromApi(record), sequence); });
}

extern "C" int AlmAPIRecordCreateConflict(HALMRECORD record) {
    return exportFrame(0, [&] { return almback::AlmSync::createConflict(fromApi(record)); });
}

extern "C" HALMRECORD AlmAPIRecordOpenEx(HALMSECTION section, uint32_t field, int32_t position) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle s = fromApi(section);
        const int32_t key = keyIndex(s, field);
        const Handle record = almback::AlmRecords::byPosition(s, key, position);
        // Both the back end's no-handle and bad-handle values become null, so callers need only
        // one test.
        return opened(record) ? toApi(record) : nullptr;
    });
}

extern "C" HALMCOLLECTION AlmAPIRecordCollectionFind(HALMSECTION section, uint32_t field,
                                                     const int32_t* low, const int32_t* high,
                                                     int32_t* count) {
    return exportFrame<HALMCOLLECTION>(nullptr, [&]() -> HALMCOLLECTION {
        const Handle s = fromApi(section);
        const int32_t key = keyIndex(s, field);
        // The range is handed out as the back end's own handle array, which
        // AlmAPIRecordCollectionClose gives back.
        return almback::AlmRecords::keyRange(s, key, low, high, count);
    });
}

extern "C" int AlmAPIRecordCollectionRemoveRecord(HALMCOLLECTION collection, HALMRECORD record) {
    return exportFrame(0, [&] {
        return almback::AlmSync::removeFromKeyRange(static_cast<Handle*>(collection),
                                                    fromApi(record));
    });
}

extern "C" int AlmAPIRecordCollectionClose(HALMCOLLECTION collection) {
    return exportFrame(
        0, [&] { return almback::AlmRecords::releaseKeyRange(static_cast<Handle*>(collection)); });
}

extern "C" HALMRECORD AlmAPIRecordRepeatOpen(HALMRECORD record) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle repeat = openRepeat(fromApi(record));
        return repeat != kNoHandle ? toApi(repeat) : nullptr;
    });
}

extern "C" int AlmAPIRecordRepeatInfo(HALMRECORD repeat, AlmRepeatInfo* info, int32_t* count,
                                      const AlmDateTime** dates, const AlmDateTime** second) {
    // The frame's failure value is 2, the same answer as for a missing field, so callers cannot
    // tell the two apart.
    return exportFrame(2,
                       [&] { return fillRepeatInfo(fromApi(repeat), info, count, dates, second); });
}

extern "C" int AlmAPIRecordRepeatSelect(HALMRECORD record, int32_t a, int32_t b, int32_t c,
                                        int32_t d) {
    return exportFrame(2, [&] {
        const Handle r = fromApi(record);
        SectionGuard repeats(almback::AlmRepeats::openContext(
            almback::AlmSections::file(almback::AlmRecords::section(r))));
        if (!repeats.valid()) {
            return 2;
        }
        int32_t scratch = 0;
        // The back end's zero or non-zero answer becomes 2 or 1, in line with
        // AlmAPIRecordRepeatInfo. What it writes to `scratch` is dropped.
        return almback::AlmRepeats::select(a, repeats.get(), r, b, &scratch, 0, 0, c, 0, d,
                                           &selectThird) != 0
                   ? 1
                   : 2;
    });
}

extern "C" int AlmAPIRecordRepeatClose(HALMRECORD repeat) {
    return exportFrame(0, [&] { return almback::AlmRecords::release(fromApi(repeat)); });
}

extern "C" int AlmAPIRecordGetType(HALMRECORD record) {
    return exportFrame(0, [&] {
        const Handle section = almback::AlmRecords::section(fromApi(record));
        if (section == kNoHandle) {
            return 0;
        }
        return RecordKindOfType(almback::AlmSections::type(section));
    });
}

extern "C" HALMSECTION AlmAPISectionInfoFirst(HALMFILE file, AlmSectionInfo* info) {
    return exportFrame<HALMSECTION>(nullptr, [&]() -> HALMSECTION {
        const Handle sections = almback::AlmSections::open(fromApi(file), "__SECTIONS");
        // A null `info` closes the catalogue again and gives null. A failed open hands back the
        // back end's own value, so a bad handle is not turned into null here.
        if (!opened(sections) || info == nullptr) {
            if (opened(sections)) {
                almback::AlmSections::close(sections);
                return nullptr;
            }
            return toApi(sections);
        }
        // Restarting the counter also moves any other scan under way, as the position is shared.
        gSectionCounter = 1;
        info->groupName[0] = '\0';
        info->type = 0;
        RecordGuard record;
        try {
            record.reset(almback::AlmRecords::byPosition(sections, 6, gSectionCounter));
            // An empty catalogue still returns an open handle, with info->type at 0.
            if (!record.valid() || scanOn(sections, info, record) == 1) {
                return toApi(sections);
            }
        } catch (...) {
            // The guard outlives the try block, so the record is released by hand here; otherwise
            // it would go only after its section had been closed.
            record.reset(kNoHandle);
            almback::AlmSections::close(sections);
            throw;
        }
        record.reset(kNoHandle);
        almback::AlmSections::close(sections);
        return nullptr;
    });
}

extern "C" int AlmAPISectionInfoNext(HALMSECTION sections, AlmSectionInfo* info) {
    return exportFrame(0, [&] {
        if (info == nullptr) {
            return 0;
        }
        const Handle s = fromApi(sections);
        info->type = 0;
        // The counter still stands on the section returned last, and the cleared group name makes
        // the scan pass over it. With a header at 1 and a section at 2, the first call stops at 2;
        // this one rereads 2, skips it and moves on to 3.
        info->groupName[0] = '\0';
        RecordGuard record(almback::AlmRecords::byPosition(s, 6, gSectionCounter));
        // With no record at the counter the answer is 1 and info->type stays 0, so the type tells
        // whether a section was stored.
        if (!record.valid()) {
            return 1;
        }
        return scanOn(s, info, record) == 1 ? 1 : 0;
    });
}

extern "C" int AlmAPISectionInfoClose(HALMSECTION sections) {
    return exportFrame(0, [&] { return almback::AlmSections::close(fromApi(sections)); });
}

extern "C" int AlmAPICalcTodoStatus(HALMRECORD todo) {
    return exportFrame(3, [&] { return todoStatus(fromApi(todo)); });
}

extern "C" int AlmAPIUpdateTodoStatus(HALMSECTION todo) {
    return exportFrame(0, [&] {
        // A null section counts as nothing to do and succeeds.
        if (todo == nullptr) {
            return 1;
        }
        return updateTodoStatus(fromApi(todo));
    });
}
