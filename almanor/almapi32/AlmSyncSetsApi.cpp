#include <time.h>

#include <cstring>
#include <new>
#include <vector>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/AlmSyncSets.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"

// Synchronisation bookkeeping kept in the planner file: sync sets linked to
// planner records, the sync log and sync maps.
namespace almapi {
namespace {

using almback::Handle;
using almback::kBadHandle;
using almback::kNoHandle;

constexpr int kSyncLink = static_cast<int>(0x80000000u);
constexpr uint32_t kSyncSetType = 4096;
constexpr uint32_t kSyncLogType = 4097;
constexpr uint32_t kSyncMapType = 4098;
constexpr const char* kSyncLogName = "__SYNCLOG";
// At most this many in-step records are kept in step (the array's last slot
// stays empty).
constexpr std::size_t kInStepSlots = 256;

// Sync set API fields.
constexpr uint32_t kAlmSequence = 2;
constexpr uint32_t kPdaUniqId = 3;
constexpr uint32_t kPdaSequence = 4;
constexpr uint32_t kFlags = 5;

bool valid(Handle h) {
    return h != kNoHandle && h != kBadHandle;
}

// Ends the write of a section's creation as committed whatever happened.
class CreationWrite {
public:
    explicit CreationWrite(Handle file) : file_(file) {}
    ~CreationWrite() {
        try {
            almback::AlmFiles::endUpdate(file_, 1);
        } catch (const CAlmException&) {
            // The creation's own answer stands.
        }
    }
    CreationWrite(const CreationWrite&) = delete;
    CreationWrite& operator=(const CreationWrite&) = delete;

private:
    Handle file_;
};

struct KeyDecl {
    int code;
    int16_t fields[3];
};

int createSection(Handle file, const char* name, uint32_t type,
                  const std::vector<almback::AlmFieldDefinition>& fields,
                  const std::vector<KeyDecl>& keys) {
    if (almback::AlmFiles::beginUpdate(file) == 0) {
        return 2;
    }
    CreationWrite write(file);
    if (almback::AlmDefine::createSection(file, name, type) == 0) {
        return 2;
    }
    const Handle section = almback::AlmSections::open(file, name);
    if (section == kBadHandle) {
        return 2;
    }
    if (section == kNoHandle) {
        almutil::raise(1);
    }
    SectionGuard guard(section);
    const int count = static_cast<int>(fields.size());
    if (almback::AlmDefine::defineFields(section, fields.data(), count) != count) {
        almutil::raise(1);
    }
    for (const KeyDecl& key : keys) {
        if (almback::AlmDefine::declareKey(section, key.code, key.fields) == 0) {
            almutil::raise(1);
        }
    }
    return 1;
}

// The write-access check of the inserts: a file held at level 2 or less
// refuses (a file the session has not recorded passes).
void checkWriteAccess(Handle file) {
    int level = 5;
    {
        std::lock_guard lock(libraryLock());
        if (const AlmFileEntry* entry = findFileEntry(file)) {
            level = entry->level;
        }
    }
    if (level <= 2) {
        almutil::ScopedErrorSetting setting(44, 2);
        almutil::raise(44, {2LL, 5LL});
    }
}

int32_t readLong(Handle record, uint32_t field) {
    const void* value = FieldValueGet(record, field);
    int32_t n = 0;
    if (value != nullptr) {
        std::memcpy(&n, value, sizeof n);
    }
    return n;
}

bool isSyncSetRecord(Handle record) {
    return almback::AlmSections::type(almback::AlmRecords::section(record)) == kSyncSetType;
}

bool sameRecord(Handle a, Handle b) {
    return valid(b) && almback::AlmRecords::number(a) == almback::AlmRecords::number(b);
}

Handle fileOfSection(Handle section) {
    return almback::AlmSections::file(section);
}

// GetTickCount's 32-bit millisecond count of the monotonic clock.
uint32_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The set's last-sync record, open, or none; `next` receives the first half
// of an id that no record met before it begins with in a row from 1.
Handle findLastSync(Handle set, uint32_t* next) {
    uint32_t n = 1;
    Handle found = kNoHandle;
    for (Handle r = almback::AlmRecords::byPosition(set, 0, almback::kFirst); valid(r);
         r = almback::AlmRecords::byPosition(set, 0, almback::kNext)) {
        RecordGuard record(r);
        if (static_cast<uint32_t>(readLong(r, kFlags)) == ALMAPI_SYNC_LAST_SYNC_FLAG) {
            found = record.take();
            break;
        }
        uint32_t id[2] = {};
        if (const void* value = almback::AlmFields::read(r, 0, 0)) {
            std::memcpy(id, value, sizeof id);
        }
        if (id[0] == n) {
            ++n;
        }
    }
    if (next != nullptr) {
        *next = n;
    }
    return found;
}

// Walks `from`'s sync links from the first (or on from the last handed out)
// to the first linked record that opens and, when `section` is given, lies in
// it. 0 none, -1 error.
Handle walkSyncLinks(Handle from, bool first, Handle section, Handle* foundSection) {
    WalkGuard walk(first ? almback::AlmLinks::first(from, kSyncLink)
                         : almback::AlmLinks::nextOf(from));
    for (; walk.get() != kNoHandle; walk.reset(almback::AlmLinks::nextOf(from))) {
        if (walk.get() == kBadHandle) {
            return kBadHandle;
        }
        RecordGuard other(almback::AlmLinks::other(walk.get()));
        if (other.get() == kBadHandle) {
            return kBadHandle;
        }
        if (!other.valid()) {
            continue;
        }
        const Handle in = almback::AlmRecords::section(other.get());
        if (section != kNoHandle && in != section) {
            continue;
        }
        if (foundSection != nullptr) {
            *foundSection = in;
        }
        return other.take();
    }
    return kNoHandle;
}

}  // namespace

std::vector<Handle> collectInStepRecords(Handle planner, Handle leaveOut) {
    std::vector<Handle> records;
    try {
        records.reserve(kInStepSlots);
    } catch (const std::bad_alloc&) {
        almutil::raise(3, {static_cast<long long>(kInStepSlots * 4)});
    }
    int32_t sequence = 0;
    if (almback::AlmSync::sequence(planner, &sequence) == 0) {
        return records;  // never saved: nothing can be in step with it
    }
    try {
        for (WalkGuard walk(almback::AlmLinks::first(planner, kSyncLink)); walk.get() != kNoHandle;
             walk.reset(almback::AlmLinks::nextOf(planner))) {
            RecordGuard other(almback::AlmLinks::other(walk.get()));
            if (other.get() == kBadHandle) {
                almutil::raise(8);
            }
            if (!other.valid() || sameRecord(other.get(), leaveOut) ||
                !isSyncSetRecord(other.get()) || readLong(other.get(), kAlmSequence) != sequence) {
                continue;
            }
            if (records.size() < kInStepSlots - 1) {
                records.push_back(other.take());
            }
        }
    } catch (...) {
        updateInStepRecords(planner, records, false);
        throw;
    }
    return records;
}

int updateInStepRecords(Handle planner, std::vector<Handle>& records, bool update) {
    int answer = 1;
    int32_t sequence = 0;
    if (update && almback::AlmSync::sequence(planner, &sequence) == 0) {
        answer = 1;
        update = false;
    }
    for (Handle record : records) {
        if (update && almback::AlmRecords::beginEdit(record) == 1) {
            try {
                FieldValueSet(record, kAlmSequence, &sequence, 1);
                almback::AlmRecords::save(record);
            } catch (const CAlmException&) {
                almback::AlmRecords::cancelEdit(record);
            }
        }
        almback::AlmRecords::release(record);
    }
    records.clear();
    return answer;
}

}  // namespace almapi

using namespace almapi;

extern "C" int AlmAPISyncSetCreate(HALMFILE file, const char* name) {
    return exportFrame(2, [&] {
        return createSection(fromApi(file), name, kSyncSetType,
                             {{3, "AlmSequence", 3, 1},
                              {4, "PdaUniqId", 0x4006, 1},
                              {5, "PdaSequence", 6, 1},
                              {6, "Flags", 0x4003, 1}},
                             {{6, {4, 0, 0}}});
    });
}

extern "C" int AlmAPISyncLogCreate(HALMFILE file, const char* name) {
    return exportFrame(2, [&] {
        return createSection(fromApi(file), name, kSyncLogType,
                             {{3, "PdaName", 0x4006, 1},
                              {4, "PdaUserName", 6, 1},
                              {5, "PdaId", 0x1006, 1},
                              {6, "SectionName", 6, 1},
                              {7, "DateTime", 0x4008, 1},
                              {8, "Status", 3, 1},
                              {9, "Subject", 6, 1},
                              {10, "Body", 6, 1}},
                             {{7, {3, 5, 0}}, {3, {5, 7, 0}}});
    });
}

extern "C" int AlmAPISyncMapCreate(HALMFILE file, const char* name) {
    return exportFrame(2, [&] {
        return createSection(fromApi(file), name, kSyncMapType,
                             {{3, "Name", 0x4006, 1},
                              {4, "Count", 2, 1},
                              {5, "Source", 0x402, 1},
                              {6, "DataType", 0x403, 1},
                              {7, "DataTag", 0x406, 1}},
                             {});
    });
}

extern "C" HALMRECORD AlmAPISyncSetInsert(HALMSECTION syncSet, HALMRECORD planner,
                                          const AlmSyncSetValues* values, HALMRECORD second) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle set = fromApi(syncSet);
        const Handle p = fromApi(planner);
        const Handle q = fromApi(second);
        const Handle file = fileOfSection(set);
        checkWriteAccess(file);
        int mark = 0;
        if (almback::AlmSections::mark(set, &mark) != 0 && mark != 0) {
            almutil::raise(44, {2LL, 5LL});
        }
        // One update: a failure on the way leaves nothing of the insert behind.
        if (almback::AlmFiles::beginUpdate(file) == 0) {
            return nullptr;
        }
        UpdateGuard update(file);
        RecordGuard record(almback::AlmRecords::create(set));
        if (!record.valid()) {
            return nullptr;
        }
        InStep inStep;
        if (valid(p) && !valid(q)) {
            inStep.collect(p, kNoHandle);
        }
        if (values != nullptr) {
            const Handle r = record.get();
            if ((values->pdaUniqId != nullptr &&
                 FieldValueSet(r, kPdaUniqId, values->pdaUniqId, -1) == 0) ||
                (values->pdaSequence != nullptr &&
                 FieldValueSet(r, kPdaSequence, values->pdaSequence, -1) == 0) ||
                (values->almSequence != nullptr &&
                 FieldValueSet(r, kAlmSequence, values->almSequence, 1) == 0) ||
                (values->value1 != nullptr && FieldValueSet(r, 1, values->value1, 1) == 0) ||
                (values->flags != nullptr && FieldValueSet(r, kFlags, values->flags, 1) == 0)) {
                return nullptr;
            }
        }
        if (almback::AlmRecords::save(record.get()) == 0) {
            return nullptr;
        }
        if (valid(q) && valid(p) && almback::AlmLinks::add(p, q, kSyncLink, kSyncLink) == 0) {
            return nullptr;
        }
        if (valid(p) && almback::AlmLinks::add(record.get(), p, kSyncLink, kSyncLink) == 0) {
            return nullptr;
        }
        inStep.update(p);
        if (!update.commit()) {
            return nullptr;
        }
        return toApi(record.take());
    });
}

extern "C" int AlmAPISyncSetLinkSectionRec(HALMRECORD syncRecord, HALMRECORD planner,
                                           int32_t keepInStep) {
    return exportFrame(0, [&] {
        const Handle s = fromApi(syncRecord);
        const Handle p = fromApi(planner);
        InStep inStep;
        if (keepInStep != 0) {
            inStep.collect(p, kNoHandle);
        }
        const int linked = almback::AlmLinks::add(s, p, kSyncLink, kSyncLink);
        if (linked != 0) {
            inStep.update(p);
        }
        return linked;
    });
}

extern "C" int AlmAPISyncSetDelete(HALMRECORD syncRecord) {
    return exportFrame(0, [&] {
        const Handle s = fromApi(syncRecord);
        const Handle file = fileOfSection(almback::AlmRecords::section(s));
        if (almback::AlmFiles::beginUpdate(file) == 0) {
            return 0;
        }
        UpdateGuard update(file);
        if (almback::AlmRecords::beginEdit(s) != 1) {
            return 0;
        }
        EditGuard edit(s);
        for (WalkGuard walk(almback::AlmLinks::first(s, kSyncLink)); walk.get() != kNoHandle;
             walk.reset(almback::AlmLinks::nextOf(s))) {
            RecordGuard p(almback::AlmLinks::other(walk.get()));
            if (p.get() == kBadHandle) {
                return 0;
            }
            if (!p.valid()) {
                continue;
            }
            InStep inStep;
            inStep.collect(p.get(), s);
            if (almback::AlmLinks::removeEntry(walk.get()) == 0) {
                return 0;
            }
            inStep.update(p.get());
        }
        if (almback::AlmRecords::remove(s) == 0) {
            return 0;
        }
        edit.done();
        return update.commit() ? 1 : 0;
    });
}

extern "C" HALMRECORD AlmAPIFirstSyncRecFromSectionRec(HALMSECTION syncSet, HALMRECORD planner) {
    return exportFrame<HALMRECORD>(toApi(kBadHandle), [&] {
        return toApi(walkSyncLinks(fromApi(planner), true, fromApi(syncSet), nullptr));
    });
}

extern "C" HALMRECORD AlmAPINextSyncRecFromSectionRec(HALMSECTION syncSet, HALMRECORD planner) {
    return exportFrame<HALMRECORD>(toApi(kBadHandle), [&] {
        return toApi(walkSyncLinks(fromApi(planner), false, fromApi(syncSet), nullptr));
    });
}

extern "C" HALMRECORD AlmAPIFirstSectionRecFromSyncRec(HALMRECORD syncRecord,
                                                       HALMSECTION* section) {
    return exportFrame<HALMRECORD>(toApi(kBadHandle), [&] {
        Handle in = kNoHandle;
        const Handle r = walkSyncLinks(fromApi(syncRecord), true, kNoHandle, &in);
        if (section != nullptr && valid(r)) {
            *section = toApi(in);
        }
        return toApi(r);
    });
}

extern "C" HALMRECORD AlmAPINextSectionRecFromSyncRec(HALMRECORD syncRecord, HALMSECTION* section) {
    return exportFrame<HALMRECORD>(toApi(kBadHandle), [&] {
        Handle in = kNoHandle;
        const Handle r = walkSyncLinks(fromApi(syncRecord), false, kNoHandle, &in);
        if (section != nullptr && valid(r)) {
            *section = toApi(in);
        }
        return toApi(r);
    });
}

extern "C" HALMRECORD AlmAPISyncLogInsert(HALMFILE file, const AlmSyncLogValues* values) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle f = fromApi(file);
        checkWriteAccess(f);
        Handle log = almback::AlmSections::open(f, kSyncLogName);
        if (log == kBadHandle) {
            return nullptr;
        }
        if (log == kNoHandle) {
            almutil::clearError();
            if (AlmAPISyncLogCreate(file, kSyncLogName) != 1) {
                return nullptr;
            }
            log = almback::AlmSections::open(f, kSyncLogName);
            if (!valid(log)) {
                return nullptr;
            }
        }
        SectionGuard section(log);
        RecordGuard record(almback::AlmRecords::create(log));
        if (!record.valid() || almback::AlmFiles::beginUpdate(f) == 0) {
            return nullptr;
        }
        UpdateGuard update(f);
        const Handle r = record.get();
        const AlmDateTime now = currentLocalTime();
        const AlmDateTime* when =
            values != nullptr && values->dateTime != nullptr ? values->dateTime : &now;
        const char* texts[] = {values != nullptr ? values->pdaName : nullptr,
                               values != nullptr ? values->pdaUserName : nullptr,
                               values != nullptr ? values->pdaId : nullptr,
                               values != nullptr ? values->sectionName : nullptr};
        for (uint32_t i = 0; i < 4; ++i) {
            if (texts[i] != nullptr && FieldValueSet(r, 2 + i, texts[i], -1) == 0) {
                return nullptr;
            }
        }
        if (FieldValueSet(r, 6, when, 1) == 0 ||
            (values != nullptr && values->status != nullptr &&
             FieldValueSet(r, 7, values->status, 1) == 0) ||
            (values != nullptr && values->subject != nullptr &&
             FieldValueSet(r, 8, values->subject, -1) == 0) ||
            (values != nullptr && values->body != nullptr &&
             FieldValueSet(r, 9, values->body, -1) == 0)) {
            return nullptr;
        }
        if (almback::AlmRecords::save(r) == 0 || !update.commit()) {
            return nullptr;
        }
        // The record outlives this function's handle of the log section.
        almback::AlmDefine::holdSection(r);
        return toApi(record.take());
    });
}

extern "C" HALMRECORD AlmAPISyncMapInsert(HALMSECTION syncMap, const AlmSyncMapValues* values) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle map = fromApi(syncMap);
        const Handle file = fileOfSection(map);
        checkWriteAccess(file);
        RecordGuard record(almback::AlmRecords::create(map));
        if (!record.valid() || almback::AlmFiles::beginUpdate(file) == 0) {
            return nullptr;
        }
        UpdateGuard update(file);
        const Handle r = record.get();
        if (values != nullptr && values->name != nullptr &&
            FieldValueSet(r, 2, values->name, -1) == 0) {
            return nullptr;
        }
        if (values != nullptr && values->count != nullptr) {
            const int count = *values->count;
            if (FieldValueSet(r, 3, values->count, 1) == 0 ||
                (values->source != nullptr &&
                 FieldValueSet(r, 4, values->source, count * 2) == 0) ||
                (values->dataType != nullptr &&
                 FieldValueSet(r, 5, values->dataType, count * 4) == 0) ||
                (values->dataTag != nullptr && FieldValueSet(r, 6, values->dataTag, -1) == 0)) {
                return nullptr;
            }
        }
        if (almback::AlmRecords::save(r) == 0 || !update.commit()) {
            return nullptr;
        }
        return toApi(record.take());
    });
}

extern "C" int AlmAPISyncSetLastSyncDate(HALMSECTION syncSet) {
    if (AlmAPIStartWriting(syncSet) != 1) {
        return 0;
    }
    bool changed = false;
    const int result = exportFrame(0, [&] {
        const Handle set = fromApi(syncSet);
        uint32_t n = 1;
        RecordGuard record(findLastSync(set, &n));
        if (!record.valid()) {
            record.reset(almback::AlmDefine::createWithoutId(set));
            if (!record.valid()) {
                return 0;
            }
            const uint32_t id[2] = {n, tickCount()};
            if (almback::AlmFields::write(record.get(), 0, id, 1) == 0) {
                almutil::raise(1);
            }
            const char uid[] = "\x7f\x7f\x7f";
            FieldValueSet(record.get(), kPdaUniqId, uid, -1);
        } else if (almback::AlmRecords::beginEdit(record.get()) != 1) {
            return 0;
        }
        const int32_t flag = ALMAPI_SYNC_LAST_SYNC_FLAG;
        if (FieldValueSet(record.get(), kFlags, &flag, 1) == 0 ||
            almback::AlmRecords::save(record.get()) == 0) {
            return 0;
        }
        changed = true;
        return 1;
    });
    AlmAPIFinishedWriting(syncSet, changed ? 1 : 0);
    return result;
}

extern "C" int AlmAPISyncGetLastSyncDate(HALMSECTION syncSet, AlmDateTime* date) {
    if (AlmAPIStartReading(syncSet) != 1) {
        return 0;
    }
    if (date != nullptr) {
        AlmAPISetNoDateLow(date);
    }
    const int result = exportFrame(0, [&] {
        RecordGuard record(findLastSync(fromApi(syncSet), nullptr));
        if (!record.valid()) {
            return 0;
        }
        const void* changed = almback::AlmFields::read(record.get(), 2, 0);
        if (changed == nullptr || date == nullptr) {
            return 0;
        }
        std::memcpy(date, changed, sizeof *date);
        return 1;
    });
    AlmAPIFinishedReading(syncSet);
    return result;
}

extern "C" int AlmAPISyncDeleteLastSyncDateRecord(HALMSECTION syncSet) {
    if (AlmAPIStartWriting(syncSet) != 1) {
        return 0;
    }
    bool deleted = false;
    const int result = exportFrame(0, [&] {
        RecordGuard record(findLastSync(fromApi(syncSet), nullptr));
        if (!record.valid() || almback::AlmRecords::beginEdit(record.get()) != 1) {
            return 0;
        }
        if (almback::AlmRecords::remove(record.get()) == 0) {
            almback::AlmRecords::cancelEdit(record.get());
            return 0;
        }
        deleted = true;
        return 1;
    });
    AlmAPIFinishedWriting(syncSet, deleted ? 1 : 0);
    return result;
}
