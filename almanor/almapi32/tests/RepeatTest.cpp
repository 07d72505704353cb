#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

using almtest::PlannerTest;

namespace {

using almback::Handle;

AlmDateTime at(int year, int month, int day, int hour = 9, int minute = 0) {
    AlmDateTime value{};
    value.wYear = static_cast<uint16_t>(year);
    value.bMonth = static_cast<uint8_t>(month);
    value.bDay = static_cast<uint8_t>(day);
    value.bHour = static_cast<uint8_t>(hour);
    value.bMinute = static_cast<uint8_t>(minute);
    return value;
}

AlmDateTime dateOf(const void* value) {
    AlmDateTime out{};
    if (value != nullptr) {
        std::memcpy(&out, value, sizeof out);
    }
    return out;
}

bool sameTime(const AlmDateTime& a, const AlmDateTime& b) {
    return almutil::compareDateTime(&a, &b) == 0;
}

int errorNumber() {
    return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF);
}

class RepeatTest : public PlannerTest {
protected:
    RepeatTest() { calendar_ = AlmAPISectionOpen(file_, "CALENDAR"); }

    // A saved record of `section` with API fields 6 (start) and 7 (end).
    static HALMRECORD addTimed(HALMSECTION section, const AlmDateTime& start,
                               const AlmDateTime& end, int32_t status = -1) {
        const Handle record = almback::AlmRecords::create(almapi::fromApi(section));
        FieldValueSet(record, 6, &start, 1);
        FieldValueSet(record, 7, &end, 1);
        if (status >= 0) {
            FieldValueSet(record, 17, &status, 1);
        }
        almback::AlmRecords::save(record);
        return almapi::toApi(record);
    }
    static AlmRepeatInfo weekly(std::initializer_list<int> days, int quantity, int unit) {
        AlmRepeatInfo info{};
        info.rptTimeFrame = 1;
        info.rptEvery = 1;
        for (int d : days) {
            info.rptDay[d] = 1;
        }
        info.bQtyOrEndTme = 1;
        info.rptCount = quantity;
        info.rptUnit = unit;
        return info;
    }
    // The chain from the master on, as instance start dates.
    static std::vector<AlmDateTime> chainFrom(HALMRECORD master) {
        std::vector<AlmDateTime> out;
        HALMRECORD at = master;
        while (at != nullptr) {
            out.push_back(dateOf(AlmAPIFieldGet(at, 6)));
            HALMRECORD next = AlmAPIRecordOpenRepeatNext(at);
            if (at != master) {
                AlmAPIRecordClose(at);
            }
            at = next;
        }
        return out;
    }

    HALMSECTION calendar_ = nullptr;
};

TEST_F(RepeatTest, EveryExportStandsAtItsOrdinal) {
    const std::pair<int, void*> table[] = {
        {510, reinterpret_cast<void*>(&AlmAPIRecordRepeatInsert)},
        {515, reinterpret_cast<void*>(&AlmAPIRecordRepeatDelete)},
        {516, reinterpret_cast<void*>(&AlmAPIRecordIsRepeating)},
        {517, reinterpret_cast<void*>(&AlmAPIRecordRepeatInsertAlt)},
        {519, reinterpret_cast<void*>(&AlmAPIRepeatArrayInsert)},
        {521, reinterpret_cast<void*>(&AlmAPIRecordRepeatGetMaster)},
        {522, reinterpret_cast<void*>(&AlmAPIRecordGetRepeatInfo)},
        {523, reinterpret_cast<void*>(&AlmAPIRecordRepeatScanRecord)},
        {524, reinterpret_cast<void*>(&AlmAPIRecordOpenRepeatFirst)},
        {525, reinterpret_cast<void*>(&AlmAPIRecordOpenRepeatNext)},
    };
    for (const auto& [ordinal, proc] : table) {
        EXPECT_EQ(AlmAPIProcByOrdinal(ordinal), proc) << ordinal;
    }
}

TEST_F(RepeatTest, RepeatArrayTakesTheFirstFiftyTwoDays) {
    EXPECT_EQ(AlmAPIRepeatArrayInsert(51), 1);
    EXPECT_EQ(AlmAPIRepeatArrayInsert(52), 0);
    EXPECT_EQ(AlmAPIRepeatArrayInsert(-1), 0);
}

TEST_F(RepeatTest, WeeklyRepeatMakesItsInstancesAndDescribesThem) {
    // Monday 4 March 2030, an hour long; Mondays and Wednesdays for 3 weeks.
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4, 9), at(2030, 3, 4, 10));
    AlmRepeatInfo info = weekly({1, 3, 10}, 3, 1);
    char text[1024];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, text), 1) << AlmAPIGetErrorCode();
    EXPECT_NE(std::string(text).find("Repeating appointment"), std::string::npos) << text;
    EXPECT_EQ(AlmAPIRecordIsRepeating(master), 1);

    const std::vector<AlmDateTime> chain = chainFrom(master);
    const std::vector<AlmDateTime> expected = {at(2030, 3, 4), at(2030, 3, 6), at(2030, 3, 11),
                                               at(2030, 3, 13), at(2030, 3, 18)};
    ASSERT_EQ(chain.size(), expected.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_TRUE(sameTime(chain[i], expected[i])) << i;
    }

    // Read back: flags 1 and 3 only (10 lies beyond a week), five instances.
    AlmDateTime end{};
    AlmRepeatInfo back{};
    back.lpdtEndTime = &end;
    AlmRepeatDate dates[3];
    int32_t size = 48;
    ASSERT_EQ(AlmAPIRecordGetRepeatInfo(master, &back, dates, &size), 1);
    EXPECT_EQ(size, 80);
    EXPECT_EQ(back.lpdtEndTime, &end);
    EXPECT_EQ(back.rptCount, 2);
    EXPECT_EQ(back.rptDay[1], 1);
    EXPECT_EQ(back.rptDay[3], 1);
    EXPECT_EQ(back.rptDay[10], 0);
    EXPECT_TRUE(sameTime(end, at(2030, 3, 18)));
    EXPECT_TRUE(sameTime(dates[2].start, at(2030, 3, 11)));
    EXPECT_TRUE(sameTime(dates[2].end, at(2030, 3, 11, 10)));

    // An instance reads the same repeat and names the master.
    HALMRECORD second = AlmAPIRecordOpenRepeatNext(master);
    ASSERT_NE(second, nullptr);
    size = 0;
    EXPECT_EQ(AlmAPIRecordGetRepeatInfo(second, nullptr, nullptr, &size), 1);
    EXPECT_EQ(size, 80);
    uint8_t masterId[8] = {};
    uint8_t ownId[8] = {};
    ASSERT_EQ(AlmAPIRecordRepeatGetMaster(second, masterId), 1);
    std::memcpy(ownId, AlmAPIFieldGet(master, 0), 8);
    EXPECT_EQ(std::memcmp(masterId, ownId, 8), 0);
    AlmAPIRecordClose(second);
}

TEST_F(RepeatTest, QuantitiesOneAndTwoBothEndOneUnitAfterTheStart) {
    for (int quantity : {1, 2}) {
        HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
        AlmRepeatInfo info = weekly({}, quantity, 2);
        ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1);
        AlmDateTime end{};
        AlmRepeatInfo back{};
        back.lpdtEndTime = &end;
        ASSERT_EQ(AlmAPIRecordGetRepeatInfo(master, &back, nullptr, nullptr), 1);
        EXPECT_TRUE(sameTime(end, at(2030, 4, 4))) << quantity;
        AlmAPIRecordClose(master);
    }
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    AlmRepeatInfo badUnit = weekly({}, 2, 4);
    EXPECT_EQ(AlmAPIRecordRepeatInsert(master, &badUnit, nullptr), 0);
    EXPECT_EQ(errorNumber(), 1);
    EXPECT_EQ(AlmAPIRecordIsRepeating(master), 0);
}

TEST_F(RepeatTest, KindsWithoutRepeatsAndLowLevelsAreRefused) {
    HALMSECTION notepad = AlmAPISectionOpen(file_, "Notepad");
    HALMRECORD note = addRecord(notepad, {{9, "note"}});
    AlmRepeatInfo info = weekly({1}, 2, 1);
    EXPECT_EQ(AlmAPIRecordRepeatInsert(note, &info, nullptr), 2);
    EXPECT_EQ(AlmAPIRecordRepeatDelete(note, 100, 0), 2);

    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    const int number = almback::AlmRecords::number(almapi::fromApi(master));
    AlmAPIRecordClose(master);
    AlmAPISectionClose(calendar_);
    AlmAPIFileClose(file_);
    file_ = openFile(2);
    calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
    master = AlmAPIRecordOpen(calendar_, -1);
    ASSERT_EQ(almback::AlmRecords::number(almapi::fromApi(master)), number);
    EXPECT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 0);
    EXPECT_EQ(errorNumber(), 44);
}

TEST_F(RepeatTest, ChainWalksFirstToLastAndBack) {
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    AlmRepeatInfo info = weekly({}, 4, 1);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1);
    ASSERT_EQ(chainFrom(master).size(), 4u);

    HALMRECORD last = master;
    for (HALMRECORD next = AlmAPIRecordOpenRepeatNext(last); next != nullptr;
         next = AlmAPIRecordOpenRepeatNext(last)) {
        if (last != master) {
            AlmAPIRecordClose(last);
        }
        last = next;
    }
    EXPECT_TRUE(sameTime(dateOf(AlmAPIFieldGet(last, 6)), at(2030, 3, 25)));
    HALMRECORD first = AlmAPIRecordOpenRepeatFirst(last);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(almback::AlmRecords::number(almapi::fromApi(first)),
              almback::AlmRecords::number(almapi::fromApi(master)));
    EXPECT_EQ(AlmAPIRecordOpenRepeatFirst(master), master);

    // The scan visits the later instances, then the earlier ones, then the record.
    struct Visits {
        std::vector<int> days;
    } visits;
    auto visit = [](HALMRECORD record, intptr_t user) -> int32_t {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the user word carries our pointer
        reinterpret_cast<Visits*>(user)->days.push_back(dateOf(AlmAPIFieldGet(record, 6)).bDay);
        return 0;
    };
    HALMRECORD second = AlmAPIRecordOpenRepeatNext(master);
    int32_t answer = 7;
    EXPECT_EQ(
        AlmAPIRecordRepeatScanRecord(second, visit, reinterpret_cast<intptr_t>(&visits), &answer),
        1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(visits.days, (std::vector<int>{18, 25, 4, 11}));
    for (HALMRECORD r : {second, last, first}) {
        AlmAPIRecordClose(r);
    }
}

TEST_F(RepeatTest, DeleteModesRejoinTheChain) {
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    AlmRepeatInfo info = weekly({}, 5, 1);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1);
    const int before = AlmAPISectionRecordCount(calendar_);

    // This instance only: its neighbours join.
    HALMRECORD second = AlmAPIRecordOpenRepeatNext(master);
    ASSERT_EQ(AlmAPIRecordRepeatDelete(second, 101, 0), 1);
    AlmAPIRecordClose(second);
    std::vector<AlmDateTime> chain = chainFrom(master);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_TRUE(sameTime(chain[1], at(2030, 3, 18)));
    int32_t size = 0;
    AlmAPIRecordGetRepeatInfo(master, nullptr, nullptr, &size);
    EXPECT_EQ(size, 4 * 16);

    // This and the later ones.
    HALMRECORD third = AlmAPIRecordOpenRepeatNext(AlmAPIRecordOpenRepeatNext(master));
    ASSERT_EQ(AlmAPIRecordRepeatDelete(third, 102, 0), 1);
    AlmAPIRecordClose(third);
    EXPECT_EQ(chainFrom(master).size(), 2u);
    EXPECT_EQ(AlmAPISectionRecordCount(calendar_), before - 3);

    // Everything, the repeat record with it.
    ASSERT_EQ(AlmAPIRecordRepeatDelete(master, 100, 0), 1);
    EXPECT_EQ(AlmAPISectionRecordCount(calendar_), before - 5);
    HALMSECTION repeats = AlmAPISectionOpen(file_, "__REPEAT");
    EXPECT_EQ(AlmAPISectionRecordCount(repeats), 0);
}

TEST_F(RepeatTest, DeletingOneInstanceKeepsItsNeighboursSyncRecordsInStep) {
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    AlmRepeatInfo info = weekly({}, 3, 1);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1);
    ASSERT_EQ(AlmAPISyncSetCreate(file_, "Pda"), 1);
    HALMSECTION set = AlmAPISectionOpen(file_, "Pda");
    const auto sequenceOf = [](HALMRECORD record) {
        int32_t sequence = 0;
        AlmAPIRecordGetSequence(record, &sequence);
        return sequence;
    };
    const auto syncRecord = [&](HALMRECORD planner, int32_t sequence) {
        const AlmSyncSetValues values{nullptr, "u", "s", &sequence, nullptr};
        AlmAPIRecordClose(AlmAPISyncSetInsert(set, planner, &values, nullptr));
    };
    // The sync records' "AlmSequence" values, in link order.
    const auto almSequences = [&](HALMRECORD planner) {
        std::vector<int32_t> out;
        for (HALMRECORD r = AlmAPIFirstSyncRecFromSectionRec(set, planner); r != nullptr;
             r = AlmAPINextSyncRecFromSectionRec(set, planner)) {
            int32_t n = -1;
            std::memcpy(&n, AlmAPIFieldGet(r, 2), 4);
            out.push_back(n);
            AlmAPIRecordClose(r);
        }
        return out;
    };
    HALMRECORD second = AlmAPIRecordOpenRepeatNext(master);
    HALMRECORD third = AlmAPIRecordOpenRepeatNext(second);
    syncRecord(master, sequenceOf(master));
    syncRecord(master, sequenceOf(master) - 5);  // out of step: left alone
    syncRecord(third, sequenceOf(third));
    const int32_t masterBefore = sequenceOf(master);
    const int32_t thirdBefore = sequenceOf(third);

    ASSERT_EQ(AlmAPIRecordRepeatDelete(second, 101, 0), 1);
    AlmAPIRecordClose(second);
    // Joined to each other, both changed, and their partners followed.
    EXPECT_GT(sequenceOf(master), masterBefore);
    EXPECT_GT(sequenceOf(third), thirdBefore);
    EXPECT_EQ(almSequences(master), (std::vector<int32_t>{sequenceOf(master), masterBefore - 5}));
    EXPECT_EQ(almSequences(third), std::vector<int32_t>{sequenceOf(third)});
    AlmAPIRecordClose(third);
}

TEST_F(RepeatTest, EveryInstanceGetsItsOwnReminder) {
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    AlmDateTime when = at(2030, 3, 4, 8, 45);
    const AlmAlarmInfo alarm{&when, 0, 0, nullptr, nullptr, 0};
    ASSERT_EQ(AlmAPIAlarmInsert(file_, master, &alarm), 1);
    uint8_t masterReminder[8] = {};
    ASSERT_EQ(AlmAPIAlarmGetAlarmUniqID(master, masterReminder), 1);
    HALMSECTION reminders = AlmAPISectionOpen(file_, "__REMINDER");

    AlmRepeatInfo info = weekly({}, 3, 1);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1) << AlmAPIGetErrorCode();
    EXPECT_EQ(AlmAPISectionRecordCount(reminders), 3);
    HALMRECORD at1 = AlmAPIRecordOpenRepeatNext(master);
    for (HALMRECORD instance = at1; instance != nullptr;) {
        const AlmDateTime start = dateOf(AlmAPIFieldGet(instance, 6));
        const Handle own = almback::AlmRepeats::linked(almapi::fromApi(instance), 32);
        ASSERT_NE(own, 0u);
        EXPECT_NE(std::memcmp(almback::AlmFields::read(own, 0, 0), masterReminder, 8), 0);
        EXPECT_TRUE(sameTime(dateOf(FieldValueGet(own, 2)), start));
        EXPECT_EQ(*static_cast<const uint8_t*>(FieldValueGet(own, 3)), 0);
        uint8_t ownId[8] = {};
        EXPECT_EQ(AlmAPIAlarmGetAlarmUniqID(instance, ownId), 1);
        EXPECT_EQ(std::memcmp(ownId, almback::AlmFields::read(own, 0, 0), 8), 0);
        almback::AlmRecords::release(own);
        HALMRECORD next = AlmAPIRecordOpenRepeatNext(instance);
        AlmAPIRecordClose(instance);
        instance = next;
    }
}

TEST_F(RepeatTest, RemindersOfLongPastInstancesAreMarked) {
    AlmDateTime start{};
    almutil::currentDateTime(&start);
    almutil::adjustDateTime(&start, 0, 0, -30, 0, 0, 0, 0);
    AlmDateTime end = start;
    almutil::adjustDateTime(&end, 0, 0, 0, 1, 0, 0, 0);
    HALMRECORD master = addTimed(calendar_, start, end);
    const AlmAlarmInfo alarm{&start, 0, 0, nullptr, nullptr, 0};
    ASSERT_EQ(AlmAPIAlarmInsert(file_, master, &alarm), 1);
    // After the master: 23, 16, 9 and 2 days ago.
    AlmRepeatInfo info = weekly({}, 5, 1);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1) << AlmAPIGetErrorCode();
    std::vector<int> marks;
    for (HALMRECORD instance = AlmAPIRecordOpenRepeatNext(master); instance != nullptr;) {
        const Handle own = almback::AlmRepeats::linked(almapi::fromApi(instance), 32);
        ASSERT_NE(own, 0u);
        marks.push_back(*static_cast<const uint8_t*>(FieldValueGet(own, 3)));
        almback::AlmRecords::release(own);
        HALMRECORD next = AlmAPIRecordOpenRepeatNext(instance);
        AlmAPIRecordClose(instance);
        instance = next;
    }
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 1, 0}));
}

TEST_F(RepeatTest, TodoInstancesGetTheirComputedStatus) {
    HALMSECTION todo = AlmAPISectionOpen(file_, "To Do");
    AlmDateTime start{};
    almutil::currentDateTime(&start);
    AlmDateTime due = start;
    almutil::adjustDateTime(&due, 0, 0, 1, 0, 0, 0, 0);
    HALMRECORD master = addTimed(todo, start, due, 1);
    AlmRepeatInfo info = weekly({}, 2, 1);
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1) << AlmAPIGetErrorCode();
    HALMRECORD next = AlmAPIRecordOpenRepeatNext(master);
    ASSERT_NE(next, nullptr);
    int32_t status = -1;
    std::memcpy(&status, AlmAPIFieldGet(next, 17), 4);
    EXPECT_EQ(status, 2);
    std::memcpy(&status, AlmAPIFieldGet(master, 17), 4);
    EXPECT_EQ(status, 1);
}

TEST_F(RepeatTest, SessionArrayKeepsDayThirtyFourOfTimeFrameThree) {
    HALMRECORD master = addTimed(calendar_, at(2030, 3, 4), at(2030, 3, 4, 10));
    ASSERT_EQ(AlmAPIRepeatArrayInsert(34), 1);
    AlmRepeatInfo info = weekly({}, 3, 2);
    info.rptTimeFrame = 3;
    ASSERT_EQ(AlmAPIRecordRepeatInsertAlt(master, &info, nullptr), 1) << AlmAPIGetErrorCode();
    EXPECT_EQ(info.rptDay[34], 1);
    AlmRepeatInfo back{};
    ASSERT_EQ(AlmAPIRecordGetRepeatInfo(master, &back, nullptr, nullptr), 1);
    EXPECT_EQ(back.rptDay[34], 1);
    // Day 34: the last Saturday of March and April, after the master.
    const std::vector<AlmDateTime> chain = chainFrom(master);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_TRUE(sameTime(chain[1], at(2030, 3, 30)));
    EXPECT_TRUE(sameTime(chain[2], at(2030, 4, 27)));
}

TEST_F(RepeatTest, AnniversaryInstancesCarryTheirPackedDate) {
    HALMSECTION anniversaries = AlmAPISectionOpen(file_, "Anniversary");
    HALMRECORD master = addTimed(anniversaries, at(2030, 5, 1, 0), at(2030, 5, 1, 23, 59));
    AlmRepeatInfo info{};
    info.rptTimeFrame = 4;
    info.rptEvery = 1;
    info.bQtyOrEndTme = 1;
    info.rptCount = 3;
    info.rptUnit = 3;
    ASSERT_EQ(AlmAPIRecordRepeatInsert(master, &info, nullptr), 1) << AlmAPIGetErrorCode();
    HALMRECORD next = AlmAPIRecordOpenRepeatNext(master);
    ASSERT_NE(next, nullptr);
    const AlmDateTime start = dateOf(AlmAPIFieldGet(next, 6));
    AlmDateTime last = at(2031, 5, 1, 23, 59);
    last.bSecond = 59;
    EXPECT_TRUE(sameTime(start, at(2031, 5, 1, 0)));
    EXPECT_TRUE(sameTime(dateOf(AlmAPIFieldGet(next, 7)), last));
    uint32_t packed = 0;
    std::memcpy(&packed, AlmAPIFieldGet(next, 15), 4);
    EXPECT_EQ(packed, 2031u | 0x10000u | (1u << 20) | (5u << 28));
    EXPECT_EQ(*static_cast<const uint8_t*>(AlmAPIFieldGet(next, 17)), almutil::dayCode(&start));
    EXPECT_EQ(chainFrom(master).size(), 3u);
}

TEST_F(RepeatTest, APlainRecordReadsAsAOneTimeRepeat) {
    HALMSECTION anniversaries = AlmAPISectionOpen(file_, "Anniversary");
    HALMRECORD record = addTimed(anniversaries, at(2030, 5, 1, 0), at(2030, 5, 1, 23, 59));
    AlmDateTime end{};
    AlmRepeatInfo info;
    std::memset(&info, 0x7F, sizeof info);
    info.lpdtEndTime = &end;
    AlmRepeatDate dates[1];
    int32_t size = 16;
    ASSERT_EQ(AlmAPIRecordGetRepeatInfo(record, &info, dates, &size), 1);
    EXPECT_EQ(info.rptTimeFrame, 0);
    EXPECT_EQ(info.bQtyOrEndTme, 1);
    EXPECT_EQ(info.rptCount, 1);
    EXPECT_EQ(info.rptDay[17], 0);
    EXPECT_TRUE(sameTime(end, at(2030, 5, 1, 0)));
    EXPECT_EQ(size, 16);
    EXPECT_TRUE(sameTime(dates[0].end, at(2030, 5, 1, 23, 59)));
    EXPECT_EQ(AlmAPIRecordIsRepeating(record), 0);
}

}  // namespace
