#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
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

AlmDateTime today(int days = 0) {
    AlmDateTime value{};
    almutil::currentDateTime(&value);
    value.bHour = 12;
    value.bMinute = 0;
    value.bSecond = 0;
    almutil::adjustDateTime(&value, 0, 0, days, 0, 0, 0, 0);
    return value;
}

AlmDateTime noDateLow() {
    AlmDateTime value{};
    almutil::setNoDateLow(&value);
    return value;
}

int errorNumber() {
    return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF);
}

class SyncAccessTest : public PlannerTest {
protected:
    SyncAccessTest() { calendar_ = AlmAPISectionOpen(file_, "CALENDAR"); }

    // A new record of `section` with API field values, saved; the caller's handle.
    static HALMRECORD addApi(HALMSECTION section,
                             const std::vector<std::pair<uint32_t, std::vector<char>>>& values) {
        const Handle record = almback::AlmRecords::create(almapi::fromApi(section));
        for (const auto& [field, bytes] : values) {
            FieldValueSet(record, field, bytes.data(), static_cast<int>(bytes.size()));
        }
        almback::AlmRecords::save(record);
        return almapi::toApi(record);
    }
    template <typename T>
    static std::vector<char> bytesOf(const T& value) {
        std::vector<char> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    }
    static std::vector<char> textOf(const std::string& text) {
        return {text.c_str(), text.c_str() + text.size() + 1};
    }
    static std::vector<char> shorts(const std::vector<uint16_t>& values) {
        std::vector<char> bytes(values.size() * 2);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    }

    // A repeat made through the back end: a pattern record in "__REPEAT" and
    // a calendar master linked to it.
    struct Repeat {
        HALMRECORD master;
        HALMRECORD pattern;
    };
    Repeat addRepeat(const std::vector<uint16_t>& days, const std::vector<AlmDateTime>& starts) {
        repeat_ = AlmAPISectionOpen(file_, "__REPEAT");
        const AlmDateTime end = today(30);
        const Handle pattern = almback::AlmRecords::create(almapi::fromApi(repeat_));
        const uint16_t frame = 1;
        const uint16_t every = 2;
        const uint16_t quantity = 1;
        const uint16_t unit = 3;
        const uint16_t weekends = 4;
        const int32_t reserved = 0;
        almback::AlmFields::write(pattern, 3, &frame, 1);
        almback::AlmFields::write(pattern, 4, &every, 1);
        const std::vector<char> dayBytes = shorts(days);
        almback::AlmFields::write(pattern, 5, dayBytes.data(), static_cast<int>(dayBytes.size()));
        almback::AlmFields::write(pattern, 6, &reserved, 1);
        almback::AlmFields::write(pattern, 7, &end, 1);
        almback::AlmFields::write(pattern, 8, &quantity, 1);
        almback::AlmFields::write(pattern, 10, &unit, 1);
        almback::AlmFields::write(pattern, 11, &weekends, 1);
        almback::AlmFields::write(pattern, 12, starts.data(),
                                  static_cast<int>(starts.size() * sizeof(AlmDateTime)));
        almback::AlmFields::write(pattern, 13, starts.data(),
                                  static_cast<int>(starts.size() * sizeof(AlmDateTime)));
        almback::AlmRecords::save(pattern);
        HALMRECORD master = addApi(calendar_, {{8, textOf("weekly")}});
        almback::AlmLinks::add(almapi::fromApi(master), pattern, almback::kLinkMaster,
                               almback::kLinkPatternMaster);
        return {master, almapi::toApi(pattern)};
    }

    HALMSECTION calendar_ = nullptr;
    HALMSECTION repeat_ = nullptr;
};

TEST_F(SyncAccessTest, EveryExportStandsAtItsOrdinal) {
    const std::pair<int, void*> table[] = {
        {1300, reinterpret_cast<void*>(&AlmAPIStartReading)},
        {1301, reinterpret_cast<void*>(&AlmAPIFinishedReading)},
        {1302, reinterpret_cast<void*>(&AlmAPIStartWriting)},
        {1303, reinterpret_cast<void*>(&AlmAPIFinishedWriting)},
        {1400, reinterpret_cast<void*>(&AlmAPIRecordGetSequence)},
        {1401, reinterpret_cast<void*>(&AlmAPIRecordCreateConflict)},
        {1402, reinterpret_cast<void*>(&AlmAPIRecordOpenEx)},
        {1404, reinterpret_cast<void*>(&AlmAPIRecordRepeatSelect)},
        {1405, reinterpret_cast<void*>(&AlmAPIRecordRepeatInfo)},
        {1406, reinterpret_cast<void*>(&AlmAPIRecordGetType)},
        {1407, reinterpret_cast<void*>(&AlmAPISectionInfoFirst)},
        {1408, reinterpret_cast<void*>(&AlmAPISectionInfoNext)},
        {1409, reinterpret_cast<void*>(&AlmAPISectionInfoClose)},
        {1410, reinterpret_cast<void*>(&AlmAPIRecordCollectionFind)},
        {1411, reinterpret_cast<void*>(&AlmAPIRecordCollectionRemoveRecord)},
        {1412, reinterpret_cast<void*>(&AlmAPIRecordCollectionClose)},
        {1413, reinterpret_cast<void*>(&AlmAPIRecordRepeatOpen)},
        {1414, reinterpret_cast<void*>(&AlmAPIRecordRepeatClose)},
        {1500, reinterpret_cast<void*>(&AlmAPICalcTodoStatus)},
        {1501, reinterpret_cast<void*>(&AlmAPIUpdateTodoStatus)},
    };
    for (const auto& [ordinal, proc] : table) {
        EXPECT_EQ(AlmAPIProcByOrdinal(ordinal), proc) << ordinal;
    }
    EXPECT_EQ(AlmAPIProcByOrdinal(1403), nullptr);
}

TEST_F(SyncAccessTest, TodoStatusFollowsStartAndDueDates) {
    HALMSECTION todo = AlmAPISectionOpen(file_, "To Do");
    struct Case {
        const char* what;
        std::optional<AlmDateTime> start;
        std::optional<AlmDateTime> due;
        int status;
    };
    const Case cases[] = {
        {"no start date", std::nullopt, today(), 3},
        {"start no-date-low, whatever the due date", noDateLow(), today(-5), 1},
        {"due today", today(-3), today(), 1},
        {"due yesterday", today(-3), today(-1), 0},
        {"starts and is due tomorrow", today(1), today(1), 2},
        {"started yesterday, due tomorrow", today(-1), today(1), 1},
        {"no due date", today(-1), std::nullopt, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, std::vector<char>>> values;
        if (c.start) {
            values.emplace_back(6, bytesOf(*c.start));
        }
        if (c.due) {
            values.emplace_back(7, bytesOf(*c.due));
        }
        HALMRECORD record = addApi(todo, values);
        EXPECT_EQ(AlmAPICalcTodoStatus(record), c.status) << c.what;
        AlmAPIRecordClose(record);
    }
}

TEST_F(SyncAccessTest, UpdateTodoStatusRewritesCurrentAndNotStartedRecords) {
    HALMSECTION todo = AlmAPISectionOpen(file_, "To Do");
    auto add = [&](int32_t status, AlmDateTime start, AlmDateTime due) {
        HALMRECORD r = addApi(todo, {{6, bytesOf(start)}, {7, bytesOf(due)}, {17, bytesOf(status)}});
        const int number = almback::AlmRecords::number(almapi::fromApi(r));
        AlmAPIRecordClose(r);
        return number;
    };
    // Each walks into another status group when rewritten.
    const int overdue = add(1, today(-5), today(-1));
    const int started = add(2, today(-1), today(1));
    const int stillCurrent = add(1, today(-1), today(2));
    const int notYet = add(1, today(2), today(3));
    const int done = add(4, today(-5), today(-1));
    EXPECT_EQ(AlmAPIUpdateTodoStatus(nullptr), 1);
    ASSERT_EQ(AlmAPIUpdateTodoStatus(todo), 1);
    EXPECT_EQ(almutil::bracketDepth(), 0);

    // Read back in a fresh session on the stored file.
    AlmAPISectionClose(todo);
    AlmAPIFileClose(file_);
    file_ = openFile(5);
    todo = AlmAPISectionOpen(file_, "To Do");
    std::map<int, int32_t> statuses;
    for (HALMRECORD r = AlmAPIRecordOpen(todo, -1); r != nullptr; r = AlmAPIRecordOpen(todo, -2)) {
        int32_t status = -1;
        std::memcpy(&status, AlmAPIFieldGet(r, 17), 4);
        statuses[almback::AlmRecords::number(almapi::fromApi(r))] = status;
        AlmAPIRecordClose(r);
    }
    EXPECT_EQ(statuses[overdue], 0);
    EXPECT_EQ(statuses[started], 1);
    EXPECT_EQ(statuses[stillCurrent], 1);
    EXPECT_EQ(statuses[notYet], 2);
    EXPECT_EQ(statuses[done], 4);
}

TEST_F(SyncAccessTest, SectionScanReportsEachSectionOnceUnderItsHeader) {
    // Replace the catalogue with header, section, header, hidden section,
    // header, section.
    HALMSECTION catalogue = AlmAPISectionOpen(file_, "__SECTIONS");
    const Handle c = almapi::fromApi(catalogue);
    for (Handle r = almback::AlmRecords::byPosition(c, 0, -1); r != 0;
         r = almback::AlmRecords::byPosition(c, 0, -1)) {
        almback::AlmRecords::beginEdit(r);
        almback::AlmRecords::remove(r);
        almback::AlmRecords::release(r);
    }
    const int32_t header = static_cast<int32_t>(0xFEFFFFFCu);
    auto add = [&](const std::string& name, int32_t type, int32_t flags) {
        AlmAPIRecordClose(addRecord(catalogue, {{3, name}, {10, name + " text"}},
                                    {{5, type}, {6, 1}, {12, flags}}));
    };
    add("Work", header, 0);
    add("Meetings", 256, 0);
    add("Private", header, 0);
    add("Diary", 512, 8);
    add("Home", header, 0);
    add("Errands", 768, 0);
    AlmAPISectionClose(catalogue);

    AlmSectionInfo info;
    std::memset(&info, 0x5A, sizeof info);
    HALMSECTION scan = AlmAPISectionInfoFirst(file_, &info);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(info.reserved, 0x5A5A5A5Au);
    EXPECT_EQ(info.type, 256u);
    EXPECT_STREQ(info.groupName, "Work");
    EXPECT_STREQ(info.sectionName, "Meetings");
    EXPECT_STREQ(info.secondText, "Meetings text");
    std::vector<std::string> seen = {std::string(info.groupName) + "/" + info.sectionName};
    while (AlmAPISectionInfoNext(scan, &info) == 1 && info.type != 0) {
        seen.push_back(std::string(info.groupName) + "/" + info.sectionName);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Work/Meetings", "Home/Errands"}));
    EXPECT_EQ(AlmAPISectionInfoClose(scan), 1);
}

TEST_F(SyncAccessTest, SectionScanCutsLongTextsToFit) {
    HALMSECTION catalogue = AlmAPISectionOpen(file_, "__SECTIONS");
    const Handle first = almback::AlmRecords::byPosition(almapi::fromApi(catalogue), 6, 1);
    almback::AlmRecords::beginEdit(first);
    const std::string longName(200, 'g');
    almback::AlmFields::write(first, 3, longName.c_str(), -1);
    almback::AlmRecords::save(first);
    almback::AlmRecords::release(first);
    AlmSectionInfo info{};
    HALMSECTION scan = AlmAPISectionInfoFirst(file_, &info);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(std::string(info.groupName), std::string(30, 'g'));
    EXPECT_EQ(info.type, 256u);
    EXPECT_STREQ(info.sectionName, "CALENDAR");
    AlmAPISectionInfoClose(scan);
}

TEST_F(SyncAccessTest, RepeatInfoFillsTheDescriptionAndTheDateLists) {
    const std::vector<AlmDateTime> starts = {today(0), today(7), today(14)};
    const Repeat made = addRepeat({1, 3, 52, 60}, starts);
    HALMRECORD repeat = AlmAPIRecordRepeatOpen(made.master);
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(AlmAPIRecordGetType(repeat), 8);
    EXPECT_EQ(AlmAPIRecordGetType(made.master), 3);

    AlmDateTime end{};
    AlmRepeatInfo info;
    std::memset(&info, 0x11, sizeof info);
    info.lpdtEndTime = &end;
    const AlmDateTime* untouched = &starts[0];
    const AlmDateTime* dates = untouched;
    const AlmDateTime* second = untouched;
    // Without a count pointer the list pointers stay as they were.
    EXPECT_EQ(AlmAPIRecordRepeatInfo(repeat, &info, nullptr, &dates, &second), 1);
    EXPECT_EQ(dates, untouched);
    EXPECT_EQ(second, untouched);
    EXPECT_EQ(info.rptTimeFrame, 1);
    EXPECT_EQ(info.rptEvery, 2);
    EXPECT_EQ(info.rptDay[1], 1);
    EXPECT_EQ(info.rptDay[3], 1);
    EXPECT_EQ(info.rptDay[2], 0);
    EXPECT_EQ(info.rptDay[51], 0);
    EXPECT_EQ(info.rptCount, 4);  // days 52 and 60 count but set nothing
    EXPECT_EQ(info.bQtyOrEndTme, 1);
    EXPECT_EQ(info.rptUnit, 3);
    EXPECT_EQ(info.wAtWeekends, 4);
    const AlmDateTime expectedEnd = today(30);
    EXPECT_EQ(almutil::compareDateTime(&end, &expectedEnd), 0);

    int32_t count = 0;
    ASSERT_EQ(AlmAPIRecordRepeatInfo(repeat, &info, &count, &dates, &second), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(dates, starts.data(), 3 * sizeof(AlmDateTime)), 0);
    EXPECT_EQ(std::memcmp(second, starts.data(), 3 * sizeof(AlmDateTime)), 0);
    EXPECT_EQ(AlmAPIRecordRepeatClose(repeat), 1);
}

TEST_F(SyncAccessTest, RepeatOpenWithoutALinkRaisesErrorOne) {
    HALMRECORD plain = addApi(calendar_, {{8, textOf("once")}});
    EXPECT_EQ(AlmAPIRecordRepeatOpen(plain), nullptr);
    EXPECT_EQ(errorNumber(), 1);
    // A repeat record missing a field is not described.
    const Repeat made = addRepeat({1}, {today()});
    HALMRECORD repeat = AlmAPIRecordRepeatOpen(made.master);
    const Handle r = almapi::fromApi(repeat);
    almback::AlmRecords::beginEdit(r);
    almback::AlmFields::write(r, 11, nullptr, 0);
    AlmRepeatInfo info{};
    EXPECT_EQ(AlmAPIRecordRepeatInfo(repeat, &info, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(info.rptTimeFrame, 0);
}

int32_t gSelected = 0;
int32_t selectAll(int32_t, int32_t, int32_t instance, int32_t, int32_t, int32_t) {
    ++gSelected;
    return instance;
}

TEST_F(SyncAccessTest, RepeatSelectWalksTheStoredInstances) {
    const Repeat made = addRepeat({1}, {today()});
    HALMRECORD instance = addApi(calendar_, {{8, textOf("next")}});
    almback::AlmLinks::add(almapi::fromApi(instance), almapi::fromApi(made.master),
                           almback::kLinkMaster, almback::kLinkInstance);
    almback::AlmLinks::add(almapi::fromApi(made.master), almapi::fromApi(instance),
                           almback::kLinkNext, almback::kLinkPrevious);
    EXPECT_EQ(AlmAPIRecordRepeatSelect(instance, 0, 0, 0, 0), 1);
    // The instance's repeat record is reached through its master.
    HALMRECORD repeat = AlmAPIRecordRepeatOpen(instance);
    EXPECT_EQ(AlmAPIRecordGetType(repeat), 8);
    AlmAPIRecordRepeatClose(repeat);

    const Handle context = almback::AlmRepeats::openContext(almback::AlmSections::file(
        almapi::fromApi(calendar_)));
    int32_t found = 0;
    gSelected = 0;
    EXPECT_EQ(almback::AlmRepeats::select(0, context, almapi::fromApi(instance), 0, &found, 0, 0,
                                          0, 0, 0, &selectAll),
              1);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(gSelected, 2);
    almback::AlmRepeats::closeContext(context);
    HALMRECORD plain = addApi(calendar_, {{8, textOf("once")}});
    EXPECT_EQ(AlmAPIRecordRepeatSelect(plain, 0, 0, 0, 0), 2);
}

TEST_F(SyncAccessTest, OpenExTurnsTheApiFieldIntoAKey) {
    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    EXPECT_EQ(AlmAPIRecordOpenEx(address, 19, 1), nullptr);
    EXPECT_EQ(errorNumber(), 9);
    HALMRECORD b = addRecord(address, {{33, "555-2"}});
    HALMRECORD a = addRecord(address, {{33, "555-1"}});
    HALMRECORD first = AlmAPIRecordOpenEx(address, 17, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(almback::AlmRecords::number(almapi::fromApi(first)),
              almback::AlmRecords::number(almapi::fromApi(a)));
    for (HALMRECORD r : {a, b, first}) {
        AlmAPIRecordClose(r);
    }
}

TEST_F(SyncAccessTest, CollectionListsExactlyTheRecordsInItsKeyRange) {
    // Calendar store field 18 is a 32-bit number (API 15).
    std::vector<int> inRange;
    for (int32_t value : {5, 10, 15, 20, 25}) {
        HALMRECORD r = addRecord(calendar_, {}, {{18, value}});
        if (value >= 10 && value <= 20) {
            inRange.push_back(almback::AlmRecords::number(almapi::fromApi(r)));
        }
        AlmAPIRecordClose(r);
    }
    const int32_t low = 10;
    const int32_t high = 20;
    int32_t count = 0;
    HALMCOLLECTION collection = AlmAPIRecordCollectionFind(calendar_, 15, &low, &high, &count);
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(count, 3);
    const auto* ids = static_cast<const uint32_t*>(collection);
    std::vector<int> listed;
    for (int i = 0; ids[i] != 0; ++i) {
        listed.push_back(almback::AlmRecords::number(ids[i]));
    }
    EXPECT_EQ(listed, inRange);

    const HALMRECORD middle = almapi::toApi(ids[1]);
    EXPECT_EQ(AlmAPIRecordCollectionRemoveRecord(collection, middle), 1);
    EXPECT_EQ(AlmAPIRecordCollectionRemoveRecord(collection, middle), 0);
    EXPECT_EQ(ids[2], 0u);
    EXPECT_EQ(AlmAPIRecordCollectionClose(collection), 1);
    EXPECT_EQ(AlmAPIRecordCollectionClose(collection), 0);
}

TEST_F(SyncAccessTest, BracketsNestPerThreadAndKeepWhatWasWritten) {
    EXPECT_EQ(AlmAPIStartWriting(calendar_), 1);
    EXPECT_EQ(AlmAPIStartReading(calendar_), 1);
    EXPECT_EQ(almutil::bracketDepth(), 2);
    std::thread([] { EXPECT_EQ(almutil::bracketDepth(), 0); }).join();
    HALMRECORD r = addRecord(calendar_, {{9, "inside"}});
    // Ends out of order are refused; the caller still ends its bracket.
    EXPECT_EQ(AlmAPIFinishedWriting(calendar_, 1), 0);
    AlmAPIFinishedReading(calendar_);
    AlmAPIStartWriting(calendar_);
    EXPECT_EQ(AlmAPIFinishedWriting(calendar_, 1), 1);
    EXPECT_EQ(AlmAPIFinishedWriting(calendar_, 0), 1);
    EXPECT_EQ(almutil::bracketDepth(), 0);

    int32_t sequence = 0;
    ASSERT_EQ(AlmAPIRecordGetSequence(r, &sequence), 1);
    EXPECT_EQ(sequence, 1);
    const Handle h = almapi::fromApi(r);
    almback::AlmRecords::beginEdit(h);
    almback::AlmRecords::save(h);
    AlmAPIRecordGetSequence(r, &sequence);
    EXPECT_EQ(sequence, 2);

    const int copy = AlmAPIRecordCreateConflict(r);
    ASSERT_GT(copy, 0);
    AlmAPIRecordClose(r);
    AlmAPISectionClose(calendar_);
    AlmAPIFileClose(file_);
    file_ = openFile(5);
    calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
    int found = 0;
    for (HALMRECORD x = AlmAPIRecordOpen(calendar_, -1); x != nullptr;
         x = AlmAPIRecordOpen(calendar_, -2)) {
        const Handle xh = almapi::fromApi(x);
        EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(x, 8)), "inside");
        if (almback::AlmRecords::number(xh) == copy) {
            EXPECT_NE(almback::AlmSync::conflictOf(xh), 0);
        } else {
            EXPECT_EQ(almback::AlmSync::conflictOf(xh), 0);
        }
        ++found;
        AlmAPIRecordClose(x);
    }
    EXPECT_EQ(found, 2);
}

TEST_F(SyncAccessTest, ClosingASectionEndsItsOpenBrackets) {
    HALMSECTION todo = AlmAPISectionOpen(file_, "To Do");
    ASSERT_EQ(almback::AlmSync::startWriting(almapi::fromApi(todo)), 1);
    AlmAPIRecordClose(addRecord(todo, {{9, "kept"}}));
    AlmAPISectionClose(todo);
    AlmAPIFileClose(file_);
    file_ = openFile(5);
    todo = AlmAPISectionOpen(file_, "To Do");
    EXPECT_EQ(AlmAPISectionRecordCount(todo), 1);
}

TEST_F(SyncAccessTest, BeingEditedFollowsTheEdit) {
    HALMRECORD r = addRecord(calendar_, {{9, "x"}});
    const Handle h = almapi::fromApi(r);
    EXPECT_EQ(almback::AlmSync::beingEdited(h), 0);
    almback::AlmRecords::beginEdit(h);
    EXPECT_EQ(almback::AlmSync::beingEdited(h), 1);
    almback::AlmRecords::cancelEdit(h);
    EXPECT_EQ(almback::AlmSync::beingEdited(h), 0);
    AlmAPIRecordClose(r);
}

}  // namespace
