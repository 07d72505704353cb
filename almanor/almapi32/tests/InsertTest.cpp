#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/almapi32.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almapi32/tests/StoredValues.h"

using almtest::readBack;
using almtest::stored;
using almtest::storedText;
using almtest::uniqueIdOf;

namespace {

AlmDateTime at(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
               uint8_t second = 0) {
    return AlmDateTime{year, month, day, hour, minute, second, 0};
}

AlmDateTime today(int days = 0, uint8_t hour = 9) {
    AlmDateTime now{};
    AlmAPIGetDateTime(&now);
    AlmAPIAdjustDateTime(&now, 0, 0, days, 0, 0, 0, 0);
    now.bHour = hour;
    now.bMinute = 0;
    now.bSecond = 0;
    return now;
}

class InsertTest : public almtest::PlannerTest {
protected:
    HALMSECTION open(const char* name) { return AlmAPISectionOpen(file_, name); }

    // The new record's unique id; the record is closed.
    std::vector<char> idAndClose(HALMRECORD record) {
        std::vector<char> id = uniqueIdOf(AlmAPIFieldGet(record, 0));
        AlmAPIRecordClose(record);
        return id;
    }
};

TEST_F(InsertTest, AppointmentTimesAreNormalisedInTheCallersValues) {
    HALMSECTION calendar = open("CALENDAR");
    struct Case {
        AlmDateTime given;
        AlmDateTime stored;
    };
    const Case cases[] = {
        {at(2026, 3, 2, 10, 7, 33), at(2026, 3, 2, 10, 5)},
        {at(2026, 3, 2, 24, 10), at(2026, 3, 2, 23, 55)},
        {at(2026, 3, 2, 8, 59), at(2026, 3, 2, 8, 55)},
    };
    for (const Case& c : cases) {
        AlmDateTime start = c.given;
        AlmDateTime end = c.given;
        char text[] = "Dentist";
        uint8_t mark = 0;
        AlmAppointmentInput in{&start, &end, text, nullptr, nullptr, nullptr, &mark};
        HALMRECORD record = AlmAPIAppointmentInsert(file_, calendar, &in);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::memcmp(&start, &c.stored, sizeof start), 0);
        const uint8_t one = 1;
        EXPECT_EQ(readBack(path_, "CALENDAR", idAndClose(record),
                           {stored(7, c.stored), stored(8, c.stored), storedText(9, "Dentist"),
                            stored(1, mark), stored(19, one), stored(15, one)}),
                  0);
    }
}

TEST_F(InsertTest, TooLongATextLeavesNoRecord) {
    HALMSECTION calendar = open("CALENDAR");
    const int32_t before = AlmAPISectionRecordCount(calendar);
    std::string text(32000, 'x');
    AlmAppointmentInput in{nullptr, nullptr, text.data(), nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(AlmAPIAppointmentInsert(file_, calendar, &in), nullptr);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x80630060u);
    EXPECT_EQ(AlmAPISectionRecordCount(calendar), before);
    EXPECT_EQ(almtest::countInFile(path_, "CALENDAR"), before);

    // 31,999 characters are fine.
    text.resize(31999);
    HALMRECORD record = AlmAPIAppointmentInsert(file_, calendar, &in);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readBack(path_, "CALENDAR", idAndClose(record), {storedText(9, text)}), 0);
}

TEST_F(InsertTest, TaskStatusIsComputedUnlessTheCallerSaysFour) {
    HALMSECTION todo = open("To Do");
    struct Case {
        int startDays;
        int dueDays;
        int32_t given;
        int32_t status;
    };
    const Case cases[] = {
        {-3, 0, 0, 1},  // due today
        {-3, -1, 0, 0},  // due yesterday
        {1, 7, 2, 2},   // starts tomorrow, due next week
        {-3, -1, 4, 4},  // the caller's 4 is kept
        {-3, 5, 0, 1},  // under way
    };
    for (const Case& c : cases) {
        AlmDateTime start = today(c.startDays);
        AlmDateTime due = today(c.dueDays);
        int32_t status = c.given;
        char text[] = "Taxes";
        AlmTaskInput in{text,    &start,  &due,    &status, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr};
        HALMRECORD record = AlmAPITaskInsert(file_, todo, &in);
        ASSERT_NE(record, nullptr);
        const int32_t four = 4;
        EXPECT_EQ(readBack(path_, "To Do", idAndClose(record),
                           {stored(20, c.status), stored(18, four), stored(7, start),
                            stored(8, due)}),
                  0)
            << c.startDays << " " << c.dueDays << " " << c.given;
    }
    // Without a start date the task is open.
    AlmDateTime due = today(-5);
    AlmTaskInput undated{nullptr, nullptr, &due,    nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr};
    HALMRECORD record = AlmAPITaskInsert(file_, todo, &undated);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readBack(path_, "To Do", idAndClose(record), {stored(20, int32_t{1})}), 0);
}

TEST_F(InsertTest, CallsEndOnTheirDayAndCarryTheirSubject) {
    HALMSECTION calls = open("Phone log");
    struct Case {
        AlmDateTime start;
        uint16_t minutes;
        AlmDateTime end;
    };
    const Case cases[] = {
        {at(2020, 5, 6, 23, 30, 12), 60, at(2020, 5, 6, 23, 59)},
        {at(2020, 5, 6, 10, 15), 50, at(2020, 5, 6, 11, 5)},
    };
    for (const Case& c : cases) {
        AlmDateTime start = c.start;
        uint16_t minutes = c.minutes;
        char who[] = "Ada";
        AlmCallInput in{&start,  &minutes, who,     nullptr, nullptr, nullptr,
                        nullptr, nullptr,  nullptr, nullptr, nullptr};
        HALMRECORD record = AlmAPICallInsert(file_, calls, &in);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(start.bSecond, 0);
        EXPECT_EQ(readBack(path_, "Phone log", idAndClose(record),
                           {stored(7, start), stored(8, c.end), storedText(19, "Ada"),
                            storedText(22, "Phone call"), stored(24, int32_t{1})}),
                  0);
    }
    // A call of today is not in the past.
    AlmDateTime start = today(0, 8);
    uint16_t minutes = 5;
    AlmCallInput in{&start,  &minutes, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr,  nullptr, nullptr, nullptr};
    HALMRECORD record = AlmAPICallInsert(file_, calls, &in);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readBack(path_, "Phone log", idAndClose(record), {stored(24, int32_t{0})}), 0);
}

TEST_F(InsertTest, PlannerAnniversaryAndNotepadRecords) {
    AlmDateTime start = at(2026, 12, 18, 0, 0, 1);
    AlmDateTime end = at(2026, 12, 18, 23, 59, 59);
    char title[] = "Pad 3";
    uint8_t four = 4;
    uint8_t mark = 0;
    AlmPlannerInput planner{title, nullptr, &four, &four, &start, &end, nullptr, nullptr, &mark};
    HALMRECORD entry = AlmAPIPlannerInsert(file_, open("Planner"), &planner);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(readBack(path_, "Planner", idAndClose(entry),
                       {storedText(9, "Pad 3"), stored(18, four), stored(19, four), stored(7, start),
                        stored(8, end), stored(1, mark)}),
              0);

    AlmDateTime date = at(2024, 3, 15, 8, 0);  // a Friday
    int32_t first = 3;
    int32_t second = 0x1FF;
    int32_t flag = 0;
    char name[] = "Wedding";
    AlmAnniversaryInput anniversary{name,    &date,   &first,  &second, &flag,
                                    nullptr, nullptr, nullptr, nullptr};
    HALMRECORD day = AlmAPIAnniversaryInsert(file_, open("Anniversary"), &anniversary);
    ASSERT_NE(day, nullptr);
    const uint32_t word = ((3u << 8 | 0xFFu) << 20) | 0x10000u | 2024u;
    EXPECT_EQ(readBack(path_, "Anniversary", idAndClose(day),
                       {stored(18, word), stored(19, uint8_t{0}), stored(20, uint8_t{5}),
                        stored(7, date), stored(8, at(2024, 3, 15, 23, 59, 59))}),
              0);

    HALMSECTION notepad = open("Notepad");
    const int32_t pages = AlmAPISectionRecordCount(notepad);
    char heading[] = "Ideas";
    char body[] = "More of them";
    AlmNotePadInput page{heading, body, nullptr, nullptr};
    HALMRECORD note = AlmAPINotePadInsert(file_, notepad, &page);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(readBack(path_, "Notepad", idAndClose(note),
                       {stored(9, pages + 1), stored(10, int32_t{0x02FFFFFF}),
                        storedText(7, "Ideas"), storedText(8, "More of them")}),
              0);
}

TEST_F(InsertTest, AddressFormsWriteTheirDefaultsFirst) {
    HALMSECTION address = open("Address");
    AlmAddressInput in{};
    char last[] = "Lovelace";
    char firstName[] = "Ada";
    char city[] = "London";
    in.texts[0] = last;
    in.texts[1] = firstName;
    in.texts[3 + 27 - 10] = city;  // field 27
    HALMRECORD record = AlmAPIAddressInsert(file_, address, &in);
    ASSERT_NE(record, nullptr);
    const int16_t order[7] = {1, 1, 0, 0, 0, 0, 1};
    const int16_t lists[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(readBack(path_, "Address", idAndClose(record),
                       {storedText(16, "Lovelace"), storedText(17, "Ada"), stored(9, order),
                        stored(11, lists)}),
              0);

    AlmAddressInputEx ex{};
    ex.size = sizeof ex;
    ex.version = 0x00050000;
    EXPECT_EQ(AlmAPIAddressInsertEx(file_, address, &ex), nullptr);

    // The extended form reads only the pointers inside the size it is given.
    ex.version = ALMAPI_INSERT_VERSION;
    AlmDateTime birthday = at(1815, 12, 10, 0, 0);
    char company[] = "Engines";
    char beyond[] = "never read";
    ex.fields[0] = last;        // field 7
    ex.fields[124 - 43 + 26] = &birthday;  // field 124
    ex.fields[ALMAPI_ADDRESS_EX_FIELDS - 1] = beyond;  // field 156
    ex.fields[2] = company;     // field 9
    ex.size = static_cast<uint32_t>(sizeof ex - sizeof(void*));
    record = AlmAPIAddressInsertEx(file_, address, &ex);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(AlmAPIFieldGet(record, 156), nullptr);
    EXPECT_EQ(readBack(path_, "Address", idAndClose(record),
                       {storedText(17, "Lovelace"), storedText(16, "Engines"),
                        stored(41, birthday)}),
              0);
}

TEST_F(InsertTest, WebAddressesAreUpdatedByTheirKeyUnlessOnlyNewOnesAreWanted) {
    HALMSECTION web = open("Web Address");
    char key[] = "https://example.org/";
    char title[] = "Example";
    AlmUrlInput in{};
    in.size = sizeof in;
    in.version = ALMAPI_INSERT_VERSION;
    in.texts[14 - 11] = key;
    in.texts[11 - 11] = title;
    const int32_t before = AlmAPISectionRecordCount(web);
    for (int i = 0; i < 2; ++i) {
        HALMRECORD record = AlmAPIUrlInsert(file_, web, &in, 0);
        ASSERT_NE(record, nullptr);
        AlmAPIRecordClose(record);
    }
    EXPECT_EQ(AlmAPISectionRecordCount(web), before + 1);
    char renamed[] = "Renamed";
    in.texts[0] = renamed;
    HALMRECORD updated = AlmAPIUrlInsert(file_, web, &in, 0);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(readBack(path_, "Web Address", idAndClose(updated),
                       {storedText(11, "Renamed"), storedText(14, key)}),
              0);
    EXPECT_EQ(AlmAPISectionRecordCount(web), before + 1);

    for (int i = 0; i < 2; ++i) {
        HALMRECORD record = AlmAPIUrlInsert(file_, web, &in, 1);
        ASSERT_NE(record, nullptr);
        AlmAPIRecordClose(record);
    }
    EXPECT_EQ(AlmAPISectionRecordCount(web), before + 3);
    EXPECT_EQ(almtest::countInFile(path_, "Web Address"), before + 3);

    in.version = 0x00050000;
    EXPECT_EQ(AlmAPIUrlInsert(file_, web, &in, 1), nullptr);
}

TEST_F(InsertTest, RecordInsertChoosesByTheSectionsType) {
    char text[] = "Chosen";
    AlmPlannerInput planner{text, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr};
    HALMRECORD entry = AlmAPIRecordInsert(open("Planner"), &planner);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(static_cast<const char*>(AlmAPIFieldGet(entry, 8)), "Chosen");
    AlmAPIRecordClose(entry);

    // Web addresses are always new records.
    HALMSECTION web = open("Web Address");
    const int32_t before = AlmAPISectionRecordCount(web);
    char key[] = "https://example.net/";
    AlmUrlInput url{};
    url.size = sizeof url;
    url.version = ALMAPI_INSERT_VERSION;
    url.texts[14 - 11] = key;
    for (int i = 0; i < 2; ++i) {
        HALMRECORD record = AlmAPIRecordInsert(web, &url);
        ASSERT_NE(record, nullptr);
        AlmAPIRecordClose(record);
    }
    EXPECT_EQ(AlmAPISectionRecordCount(web), before + 2);

    EXPECT_EQ(AlmAPIRecordInsert(open("__CATEGORIES"), &planner), nullptr);
    EXPECT_EQ(AlmAPIRecordInsert(nullptr, &planner), nullptr);
}

TEST_F(InsertTest, InsertsNeedLevelThreeAndTheirOwnKindOfSection) {
    char text[] = "Refused";
    AlmPlannerInput planner{text, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr};
    // A planner entry cannot go into the calendar.
    EXPECT_EQ(AlmAPIPlannerInsert(file_, open("CALENDAR"), &planner), nullptr);
    EXPECT_EQ(AlmAPIPlannerInsert(file_, open("Planner"), nullptr), nullptr);

    AlmAPIFileClose(file_);
    file_ = openFile(2);
    EXPECT_EQ(AlmAPIPlannerInsert(file_, AlmAPISectionOpen(file_, "Planner"), &planner), nullptr);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x8063002Cu);
}

TEST(InsertOrdinals, EveryInsertAndAlarmExportHasItsOrdinal) {
    struct Entry {
        int ordinal;
        void* proc;
    };
    const Entry table[] = {
        {450, reinterpret_cast<void*>(&AlmAPIRecordInsert)},
        {500, reinterpret_cast<void*>(&AlmAPIAppointmentInsert)},
        {501, reinterpret_cast<void*>(&AlmAPITaskInsert)},
        {502, reinterpret_cast<void*>(&AlmAPIAnniversaryInsert)},
        {503, reinterpret_cast<void*>(&AlmAPICallInsert)},
        {504, reinterpret_cast<void*>(&AlmAPIAddressInsert)},
        {505, reinterpret_cast<void*>(&AlmAPINotePadInsert)},
        {506, reinterpret_cast<void*>(&AlmAPIPlannerInsert)},
        {507, reinterpret_cast<void*>(&AlmAPIUrlInsert)},
        {508, reinterpret_cast<void*>(&AlmAPIAddressInsertEx)},
        {700, reinterpret_cast<void*>(&AlmAPIAlarmInsert)},
        {701, reinterpret_cast<void*>(&AlmAPIAlarmGetHost)},
        {702, reinterpret_cast<void*>(&AlmAPIAlarmGetAlarmUniqID)},
        {709, reinterpret_cast<void*>(&AlmAPIAlarmInsertEx)},
    };
    for (const Entry& e : table) {
        EXPECT_EQ(AlmAPIProcByOrdinal(e.ordinal), e.proc) << e.ordinal;
    }
}

}  // namespace
