#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/AlmSyncSets.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"

using almtest::PlannerTest;

namespace {

class SyncSetsTest : public PlannerTest {
protected:
    SyncSetsTest() {
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        EXPECT_EQ(AlmAPISyncSetCreate(file_, "Pda"), 1);
        set_ = AlmAPISectionOpen(file_, "Pda");
    }

    HALMRECORD planner(const char* text) { return addRecord(calendar_, {{9, text}}); }
    static int32_t sequenceOf(HALMRECORD record) {
        int32_t sequence = 0;
        AlmAPIRecordGetSequence(record, &sequence);
        return sequence;
    }
    static int32_t almSequence(HALMRECORD syncRecord) {
        const void* value = AlmAPIFieldGet(syncRecord, 2);
        int32_t n = -1;
        if (value != nullptr) {
            std::memcpy(&n, value, 4);
        }
        return n;
    }
    HALMRECORD insert(HALMRECORD p, int32_t sequence, const char* uid = "u") {
        const AlmSyncSetValues values{nullptr, uid, "s1", &sequence, nullptr};
        return AlmAPISyncSetInsert(set_, p, &values, nullptr);
    }
    void setLevel(int level) {
        std::lock_guard lock(almapi::libraryLock());
        almapi::findFileEntry(almapi::fromApi(file_))->level = level;
    }
    int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }

    HALMSECTION calendar_ = nullptr;
    HALMSECTION set_ = nullptr;
};

TEST_F(SyncSetsTest, InsertKeepsTheInStepRecordsInStep) {
    HALMRECORD p = planner("meeting");
    const int32_t seq = sequenceOf(p);
    HALMRECORD a = insert(p, seq, "a");
    HALMRECORD b = insert(p, seq, "b");
    HALMRECORD stale = insert(p, seq - 7, "c");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(stale, nullptr);
    HALMRECORD fresh = insert(p, seq, "d");
    ASSERT_NE(fresh, nullptr);
    for (HALMRECORD r : {a, b, stale}) {
        AlmAPIRecordClose(r);
    }
    // Read back what the file holds.
    std::vector<std::string> uids;
    std::vector<int32_t> sequences;
    for (HALMRECORD r = AlmAPIFirstSyncRecFromSectionRec(set_, p); r != nullptr;
         r = AlmAPINextSyncRecFromSectionRec(set_, p)) {
        ASSERT_NE(r, almapi::toApi(almback::kBadHandle));
        uids.emplace_back(static_cast<const char*>(AlmAPIFieldGet(r, 3)));
        sequences.push_back(almSequence(r));
        // And back from the sync record to its planner record.
        HALMSECTION in = nullptr;
        HALMRECORD back = AlmAPIFirstSectionRecFromSyncRec(r, &in);
        EXPECT_EQ(in, calendar_);
        EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(back, 8)), "meeting");
        AlmAPIRecordClose(back);
        AlmAPIRecordClose(r);
    }
    const int32_t now = sequenceOf(p);
    EXPECT_EQ(uids, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(sequences, (std::vector<int32_t>{now, now, seq - 7, seq}));
}

TEST_F(SyncSetsTest, AtMost255InStepRecordsAreCollected) {
    HALMRECORD p = planner("busy");
    const int32_t seq = sequenceOf(p);
    for (int i = 0; i < 256; ++i) {
        AlmAPIRecordClose(insert(p, seq));
    }
    std::vector<almback::Handle> records =
        almapi::collectInStepRecords(almapi::fromApi(p), almback::kNoHandle);
    EXPECT_EQ(records.size(), 255u);
    almapi::updateInStepRecords(almapi::fromApi(p), records, false);
    EXPECT_TRUE(records.empty());
}

TEST_F(SyncSetsTest, LogIsCreatedOnTheFirstInsert) {
    AlmSyncLogValues values{};
    values.pdaName = "Pocket";
    const int32_t status = 3;
    values.status = &status;
    HALMRECORD first = AlmAPISyncLogInsert(file_, &values);
    ASSERT_NE(first, nullptr);
    AlmAPIRecordClose(first);
    HALMSECTION log = AlmAPISectionOpen(file_, "__SYNCLOG");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(AlmAPISectionType(log), 4097u);
    EXPECT_EQ(almback::AlmSections::fieldType(almapi::fromApi(log), 5), 0x1006);
    EXPECT_EQ(almback::AlmSections::fieldType(almapi::fromApi(log), 7), 0x4008);
    int16_t fields[4];
    EXPECT_EQ(almback::AlmDefine::keyFields(almapi::fromApi(log), 7, fields, 4), 2);
    EXPECT_EQ(fields[1], 5);
    EXPECT_EQ(almback::AlmDefine::keyFields(almapi::fromApi(log), 3, fields, 4), 2);
    EXPECT_EQ(fields[1], 7);
    // A null date and time stores now, with gmtOffset 0.
    HALMRECORD r = AlmAPIRecordOpen(log, -1);
    const auto* when = static_cast<const AlmDateTime*>(AlmAPIFieldGet(r, 6));
    ASSERT_NE(when, nullptr);
    AlmDateTime now{};
    AlmAPIGetDateTime(&now);
    EXPECT_EQ(when->wYear, now.wYear);
    EXPECT_EQ(when->bDay, now.bDay);
    EXPECT_EQ(when->gmtOffset, 0);
    EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(r, 2)), "Pocket");
    AlmAPIRecordClose(r);
    AlmAPISectionClose(log);
    // The second insert reuses the section.
    HALMRECORD second = AlmAPISyncLogInsert(file_, &values);
    ASSERT_NE(second, nullptr);
    AlmAPIRecordClose(second);
}

TEST_F(SyncSetsTest, FailedCreationsAnswerNull) {
    almback::testing::setFault(1204, 0);
    AlmSyncLogValues values{};
    EXPECT_EQ(AlmAPISyncLogInsert(file_, &values), nullptr);
    EXPECT_EQ(errorNumber(), 1);
    almback::testing::clearFaults();
    almback::testing::setFault(1143, 0);
    EXPECT_EQ(AlmAPISyncMapCreate(file_, "Map"), 2);
    almback::testing::clearFaults();
    almback::testing::setFault(1217, 0);
    EXPECT_EQ(AlmAPISyncSetCreate(file_, "Other"), 2);
    EXPECT_EQ(errorNumber(), 1);
}

TEST_F(SyncSetsTest, MapWithoutCountWritesOnlyTheName) {
    ASSERT_EQ(AlmAPISyncMapCreate(file_, "Map"), 1);
    HALMSECTION map = AlmAPISectionOpen(file_, "Map");
    const uint16_t source[] = {1, 2};
    const AlmSyncMapValues partial{"only", nullptr, source, nullptr, "tag"};
    HALMRECORD r = AlmAPISyncMapInsert(map, &partial);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(r, 2)), "only");
    EXPECT_EQ(AlmAPIFieldGet(r, 4), nullptr);
    EXPECT_EQ(AlmAPIFieldGet(r, 6), nullptr);
    const uint16_t count = 2;
    const int32_t types[] = {7, 9};
    const AlmSyncMapValues full{"all", &count, source, types, "tag"};
    HALMRECORD s = AlmAPISyncMapInsert(map, &full);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AlmAPIFieldGetSize(s, 5), 8);
    EXPECT_EQ(static_cast<const int32_t*>(AlmAPIFieldGet(s, 5))[1], 9);
}

TEST_F(SyncSetsTest, LastSyncDate) {
    AlmDateTime date{};
    EXPECT_EQ(AlmAPISyncGetLastSyncDate(set_, &date), 0);
    EXPECT_EQ(AlmAPIIsNoDateLow(&date), 1);
    // Records whose ids begin 1, 2 and 3.
    for (uint32_t serial = 1; serial <= 3; ++serial) {
        const almback::Handle r = almback::AlmDefine::createWithoutId(almapi::fromApi(set_));
        const uint32_t id[2] = {serial, 99};
        almback::AlmFields::write(r, 0, id, 1);
        almback::AlmRecords::save(r);
        almback::AlmRecords::release(r);
    }
    ASSERT_EQ(AlmAPISyncSetLastSyncDate(set_), 1);
    ASSERT_EQ(AlmAPISyncGetLastSyncDate(set_, &date), 1);
    AlmDateTime now{};
    AlmAPIGetDateTime(&now);
    EXPECT_EQ(date.wYear, now.wYear);
    HALMRECORD last = AlmAPIRecordOpen(set_, -5);
    const auto* id = static_cast<const uint32_t*>(AlmAPIFieldGet(last, 0));
    EXPECT_EQ(id[0], 4u);
    EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(last, 3)), "\x7f\x7f\x7f");
    AlmAPIRecordClose(last);
    // Setting it again updates the same record.
    ASSERT_EQ(AlmAPISyncSetLastSyncDate(set_), 1);
    EXPECT_EQ(AlmAPISectionRecordCount(set_), 4);
    EXPECT_EQ(AlmAPISyncDeleteLastSyncDateRecord(set_), 1);
    EXPECT_EQ(AlmAPISyncGetLastSyncDate(set_, &date), 0);
    EXPECT_EQ(AlmAPISyncDeleteLastSyncDateRecord(set_), 0);
}

TEST_F(SyncSetsTest, LowLevelRefusesInserts) {
    setLevel(2);
    EXPECT_EQ(insert(planner("x"), 1), nullptr);
    EXPECT_EQ(errorNumber(), 44);
    AlmSyncLogValues values{};
    EXPECT_EQ(AlmAPISyncLogInsert(file_, &values), nullptr);
    setLevel(5);
}

TEST_F(SyncSetsTest, DeletingKeepsTheOthersInStepAndUnlinks) {
    HALMRECORD p = planner("shared");
    const int32_t seq = sequenceOf(p);
    HALMRECORD a = insert(p, seq, "a");
    HALMRECORD b = insert(p, seq, "b");
    EXPECT_EQ(AlmAPISyncSetDelete(a), 1);
    AlmAPIRecordClose(a);
    AlmAPIRecordClose(b);
    std::vector<std::string> left;
    for (HALMRECORD r = AlmAPIFirstSyncRecFromSectionRec(set_, p); r != nullptr;
         r = AlmAPINextSyncRecFromSectionRec(set_, p)) {
        left.emplace_back(static_cast<const char*>(AlmAPIFieldGet(r, 3)));
        EXPECT_EQ(almSequence(r), sequenceOf(p));
        AlmAPIRecordClose(r);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"b"}));
    EXPECT_EQ(AlmAPISectionRecordCount(set_), 1);
}

TEST_F(SyncSetsTest, ReadBackInANewProcess) {
    HALMRECORD p = planner("kept");
    AlmAPIRecordClose(insert(p, sequenceOf(p), "z"));
    ASSERT_EQ(AlmAPISyncSetLastSyncDate(set_), 1);
    AlmSyncLogValues values{};
    values.subject = "synced";
    AlmAPIRecordClose(AlmAPISyncLogInsert(file_, &values));
    const std::string path = path_;
    const int status = almtest::inChild([&] {
        const almback::Handle file = almtest::openPlanner(path);
        const almback::Handle set = almback::AlmSections::open(file, "Pda");
        const almback::Handle log = almback::AlmSections::open(file, "__SYNCLOG");
        if (set == almback::kNoHandle || log == almback::kNoHandle ||
            almback::AlmSections::recordCount(set) != 2) {
            return 1;
        }
        const almback::Handle entry = almback::AlmRecords::byPosition(log, 0, almback::kFirst);
        const void* subject = almback::AlmFields::read(entry, 9, 0);
        if (subject == nullptr || std::strcmp(static_cast<const char*>(subject), "synced") != 0) {
            return 2;
        }
        int16_t key[2];
        return almback::AlmDefine::keyFields(set, 6, key, 2) == 1 && key[0] == 4 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST(OrdinalTable, SyncExports) {
    const std::pair<int, void*> table[] = {
        {1100, reinterpret_cast<void*>(&AlmAPISyncSetCreate)},
        {1101, reinterpret_cast<void*>(&AlmAPISyncSetInsert)},
        {1102, reinterpret_cast<void*>(&AlmAPIFirstSyncRecFromSectionRec)},
        {1103, reinterpret_cast<void*>(&AlmAPINextSyncRecFromSectionRec)},
        {1104, reinterpret_cast<void*>(&AlmAPIFirstSectionRecFromSyncRec)},
        {1105, reinterpret_cast<void*>(&AlmAPINextSectionRecFromSyncRec)},
        {1106, reinterpret_cast<void*>(&AlmAPISyncSetLinkSectionRec)},
        {1107, reinterpret_cast<void*>(&AlmAPISyncLogCreate)},
        {1108, reinterpret_cast<void*>(&AlmAPISyncLogInsert)},
        {1109, reinterpret_cast<void*>(&AlmAPISyncMapCreate)},
        {1110, reinterpret_cast<void*>(&AlmAPISyncMapInsert)},
        {1112, reinterpret_cast<void*>(&AlmAPISyncSetDelete)},
        {1113, reinterpret_cast<void*>(&AlmAPISyncSetLastSyncDate)},
        {1114, reinterpret_cast<void*>(&AlmAPISyncGetLastSyncDate)},
        {1115, reinterpret_cast<void*>(&AlmAPISyncDeleteLastSyncDateRecord)},
    };
    for (const auto& [ordinal, proc] : table) {
        EXPECT_EQ(AlmAPIProcByOrdinal(ordinal), proc) << ordinal;
    }
}

}  // namespace
