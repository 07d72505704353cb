#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmUtil.h"

using almtest::PlannerTest;

namespace {

// Calendar store fields: 1 private mark, 4 the alarm mark (API 3), 9 the text (API 8).
constexpr int kPrivate = 1;
constexpr int kText = 9;

class RecordsTest : public PlannerTest {
protected:
    RecordsTest() { calendar_ = AlmAPISectionOpen(file_, "CALENDAR"); }

    void* add(const std::string& text, bool isPrivate = false) {
        return addRecord(calendar_, {{kText, text}}, {{kPrivate, isPrivate ? 1 : 0}});
    }
    static std::string textOf(HALMRECORD record) {
        const void* value = record != nullptr ? AlmAPIFieldGet(record, 8) : nullptr;
        return value != nullptr ? static_cast<const char*>(value) : "";
    }
    // Reopens the file at `level` and the calendar in it.
    void reopen(int32_t level) {
        AlmAPISectionClose(calendar_);
        AlmAPIFileClose(file_);
        file_ = openFile(level);
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
    }
    int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }

    HALMSECTION calendar_ = nullptr;
};

struct Hits {
    std::vector<int32_t> records;
    int stopAfter = 0;
};

int collect(int32_t record, uint32_t /*field*/, intptr_t user) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the user word carries our pointer
    auto* hits = reinterpret_cast<Hits*>(user);
    hits->records.push_back(record);
    return hits->stopAfter != 0 && static_cast<int>(hits->records.size()) >= hits->stopAfter ? 0
                                                                                             : 1;
}

}  // namespace

TEST_F(RecordsTest, FirstSkipsPrivateRecordsBelowLevelFive) {
    for (void* r : {add("one", true), add("two", true), add("three"), add("four", true)}) {
        AlmAPIRecordClose(r);
    }
    reopen(2);
    HALMRECORD first = AlmAPIRecordOpen(calendar_, -1);
    EXPECT_EQ(textOf(first), "three");
    EXPECT_EQ(AlmAPIRecordOpen(calendar_, -2), nullptr);  // four is private
    HALMRECORD last = AlmAPIRecordOpen(calendar_, -5);
    EXPECT_EQ(textOf(last), "three");
    // An absolute position is not checked for privacy, an order by field is.
    HALMRECORD absolute = AlmAPIRecordOpen(calendar_, 1);
    EXPECT_EQ(textOf(absolute), "one");
    EXPECT_EQ(AlmAPIRecordOpenByField(calendar_, 0, 1), nullptr);
    EXPECT_EQ(errorNumber(), 44);
    for (HALMRECORD r : {first, last, absolute}) {
        AlmAPIRecordClose(r);
    }

    reopen(5);
    HALMRECORD top = AlmAPIRecordOpen(calendar_, -1);
    EXPECT_EQ(textOf(top), "one");
    EXPECT_EQ(AlmAPIRecordPosition(top), 1);
    HALMRECORD byField = AlmAPIRecordOpenByField(calendar_, 0, 1);
    EXPECT_EQ(textOf(byField), "one");
    AlmAPIRecordClose(top);
    AlmAPIRecordClose(byField);
}

TEST_F(RecordsTest, OpenByUniqueIdHidesPrivateRecordsBelowLevelFive) {
    HALMRECORD record = add("secret", true);
    uint8_t id[8];
    std::memcpy(id, AlmAPIFieldGet(record, 0), sizeof id);
    AlmAPIRecordClose(record);
    HALMRECORD found = AlmAPIRecordOpenByUniqID(calendar_, id);
    EXPECT_EQ(textOf(found), "secret");
    AlmAPIRecordClose(found);
    reopen(2);
    EXPECT_EQ(AlmAPIRecordOpenByUniqID(calendar_, id), nullptr);
    EXPECT_EQ(errorNumber(), 44);
}

TEST_F(RecordsTest, TabsOfTheAddressBookAreNeverOpened) {
    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    EXPECT_EQ(AlmAPIRecordOpen(address, -1), nullptr);
    EXPECT_EQ(AlmAPIRecordOpen(address, 1), nullptr);
    EXPECT_EQ(errorNumber(), 44);
    AlmAPIRecordClose(addRecord(address, {{19, "Smith"}}, {{7, 0}}));
    HALMRECORD smith = AlmAPIRecordOpen(address, -1);
    ASSERT_NE(smith, nullptr);
    EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(smith, 8)), "Smith");
    AlmAPIRecordClose(smith);
}

TEST_F(RecordsTest, DeletingAnEntryDeletesItsReminderFirst) {
    HALMSECTION reminders = AlmAPISectionOpen(file_, "__REMINDER");
    HALMRECORD host = add("meeting");
    HALMRECORD reminder = addRecord(reminders, {{3, "ring"}});
    ASSERT_EQ(almback::AlmLinks::add(almapi::fromApi(host), almapi::fromApi(reminder), 32, 32), 1);
    uint8_t id[8];
    std::memcpy(id, AlmAPIFieldGet(reminder, 0), sizeof id);
    AlmAPIRecordClose(reminder);

    EXPECT_EQ(AlmAPIRecordDelete(host), 1);
    AlmAPIRecordClose(host);
    EXPECT_EQ(AlmAPISectionRecordCount(calendar_), 0);
    EXPECT_EQ(AlmAPISectionRecordCount(reminders), 0);
    int32_t deleted = 0;
    EXPECT_EQ(AlmAPIIsUNIQIDDeleted(file_, id, &deleted), 1);
    EXPECT_EQ(deleted, 1);
}

TEST_F(RecordsTest, DeletingAReminderClearsItsHostsMark) {
    HALMSECTION reminders = AlmAPISectionOpen(file_, "__REMINDER");
    HALMRECORD host = add("meeting");
    const almback::Handle h = almapi::fromApi(host);
    ASSERT_EQ(almback::AlmRecords::beginEdit(h), 1);
    const uint8_t on = 1;
    FieldValueSet(h, 3, &on, 1);
    almback::AlmRecords::save(h);
    HALMRECORD reminder = addRecord(reminders, {{3, "ring"}});
    almback::AlmLinks::add(h, almapi::fromApi(reminder), 32, 32);

    EXPECT_EQ(AlmAPIRecordDelete(reminder), 1);
    AlmAPIRecordClose(reminder);
    AlmAPIRecordClose(host);
    HALMRECORD again = AlmAPIRecordOpen(calendar_, -1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*static_cast<const uint8_t*>(AlmAPIFieldGet(again, 3)), 0);
    EXPECT_EQ(almback::AlmLinks::test(almapi::fromApi(again), 32), 0);
    AlmAPIRecordClose(again);
}

TEST_F(RecordsTest, WholeWordSearchIgnoresCaseAndStopsOnRequest) {
    for (void* r : {add("Annie"), add("Ann, Bob"), add("Joanna")}) {
        AlmAPIRecordClose(r);
    }
    Hits hits;
    EXPECT_EQ(AlmAPISectionAlphaSearch(calendar_, "ann", 1 | 2, &collect,
                                       reinterpret_cast<intptr_t>(&hits)),
              1);
    EXPECT_EQ(hits.records.size(), 1u);
    Hits upper;
    EXPECT_EQ(AlmAPISectionAlphaSearch(calendar_, "ANN", 1 | 2, &collect,
                                       reinterpret_cast<intptr_t>(&upper)),
              1);
    EXPECT_EQ(upper.records, hits.records);
    Hits cased;
    EXPECT_EQ(AlmAPISectionAlphaSearch(calendar_, "ANN", 1 | 2 | 4, &collect,
                                       reinterpret_cast<intptr_t>(&cased)),
              0);
    Hits anywhere;
    anywhere.stopAfter = 2;
    EXPECT_EQ(AlmAPISectionAlphaSearch(calendar_, "ann", 1, &collect,
                                       reinterpret_cast<intptr_t>(&anywhere)),
              1);
    EXPECT_EQ(anywhere.records.size(), 2u);
}

TEST_F(RecordsTest, AltSearchReportsTheSameMatchForUnchangedPositions) {
    for (void* r : {add("Annie"), add("Ann, Bob"), add("Joanna")}) {
        AlmAPIRecordClose(r);
    }
    int32_t record = 0;
    uint32_t field = 0;
    ASSERT_EQ(AlmAPISectionAlphaSearchAlt(calendar_, "ann", 1 | 2, &record, &field), 1);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(field, 8u);
    ASSERT_EQ(AlmAPISectionAlphaSearchAlt(calendar_, "ann", 2, &record, &field), 1);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(field, 8u);
    ++field;
    EXPECT_EQ(AlmAPISectionAlphaSearchAlt(calendar_, "ann", 2, &record, &field), 0);
}

TEST_F(RecordsTest, OrderOfTheLastOpenIsNoted) {
    AlmAPIRecordClose(add("one"));
    auto order = [&] {
        std::lock_guard lock(almapi::libraryLock());
        return almapi::findSectionEntry(almapi::fromApi(calendar_))->orderField;
    };
    HALMRECORD byDate = AlmAPIRecordOpenByField(calendar_, 6, -1);
    EXPECT_NE(byDate, nullptr);
    EXPECT_EQ(order(), 6);
    HALMRECORD plain = AlmAPIRecordOpen(calendar_, -1);
    EXPECT_EQ(order(), 0);
    // A field without a store field of its own opens nothing, quietly.
    almutil::clearError();
    EXPECT_EQ(AlmAPIRecordOpenByField(calendar_, 500, -1), nullptr);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0u);
    AlmAPIRecordClose(byDate);
    AlmAPIRecordClose(plain);
}
