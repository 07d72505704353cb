#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/PlannerStore.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "almanor/almutil/AlmDateTime.h"

using namespace almback;

namespace {

constexpr int kListed = 0x10000;  // a list of texts

struct Row {
    const char* section;
    int field;
    int type;
};

// The store fields that the typed inserts and alarms write, with the types
// their values are given in.
const Row kRows[] = {
    // Appointments: mark, categories, kind code, times, text, costs, flags.
    {"CALENDAR", 1, kTypeByte},
    {"CALENDAR", 3, kTypeText | kListed},
    {"CALENDAR", 4, kTypeByte},
    {"CALENDAR", 5, kTypeText},
    {"CALENDAR", 7, kTypeDateTime},
    {"CALENDAR", 8, kTypeDateTime},
    {"CALENDAR", 9, kTypeMemo},
    {"CALENDAR", 11, kTypeByte},
    {"CALENDAR", 12, kTypeText},
    {"CALENDAR", 13, kTypeText},
    {"CALENDAR", 15, kTypeByte},
    {"CALENDAR", 19, kTypeByte},
    // Tasks: the status (20) is 32-bit, the value (18) too, the third date 19.
    {"To Do", 1, kTypeByte},
    {"To Do", 4, kTypeByte},
    {"To Do", 7, kTypeDateTime},
    {"To Do", 8, kTypeDateTime},
    {"To Do", 9, kTypeMemo},
    {"To Do", 18, kTypeLong},
    {"To Do", 19, kTypeDateTime},
    {"To Do", 20, kTypeLong},
    // Anniversaries: the repeat word, the flag and the day code.
    {"Anniversary", 1, kTypeByte},
    {"Anniversary", 5, kTypeText},
    {"Anniversary", 7, kTypeDateTime},
    {"Anniversary", 8, kTypeDateTime},
    {"Anniversary", 18, kTypeLong},
    {"Anniversary", 19, kTypeByte},
    {"Anniversary", 20, kTypeByte},
    // Calls: five texts, the subject (22) and the "in the past" number (24).
    {"Phone log", 1, kTypeByte},
    {"Phone log", 4, kTypeByte},
    {"Phone log", 7, kTypeDateTime},
    {"Phone log", 8, kTypeDateTime},
    {"Phone log", 18, kTypeText},
    {"Phone log", 19, kTypeText},
    {"Phone log", 20, kTypeText},
    {"Phone log", 21, kTypeText},
    {"Phone log", 22, kTypeText},
    {"Phone log", 24, kTypeLong},
    // Planner entries: two one-byte values.
    {"Planner", 1, kTypeByte},
    {"Planner", 4, kTypeByte},
    {"Planner", 5, kTypeText},
    {"Planner", 7, kTypeDateTime},
    {"Planner", 8, kTypeDateTime},
    {"Planner", 18, kTypeByte},
    {"Planner", 19, kTypeByte},
    // Notepad pages: the page number (9), the new-page mark (10), two dates.
    {"Notepad", 1, kTypeByte},
    {"Notepad", 7, kTypeText},
    {"Notepad", 8, kTypeMemo},
    {"Notepad", 9, kTypeLong},
    {"Notepad", 10, kTypeLong},
    {"Notepad", 12, kTypeDateTime},
    {"Notepad", 15, kTypeDateTime},
    // Addresses: the layout defaults, names, the extended form's dates.
    {"Address", 1, kTypeByte},
    {"Address", 9, kTypeShort | kTypeArray},
    {"Address", 10, kTypeText | kListed},
    {"Address", 11, kTypeShort | kTypeArray},
    {"Address", 12, kTypeByte},
    {"Address", 13, kTypeText},
    {"Address", 16, kTypeText},
    {"Address", 17, kTypeText},
    {"Address", 19, kTypeText},
    {"Address", 40, kTypeText},
    {"Address", 41, kTypeDateTime},
    {"Address", 42, kTypeDateTime},
    {"Address", 70, kTypeText | kListed},
    // Web addresses: numbers, the date, the key.
    {"Web Address", 1, kTypeByte},
    {"Web Address", 8, kTypeLong},
    {"Web Address", 9, kTypeLong},
    {"Web Address", 10, kTypeLong},
    {"Web Address", 14, kTypeText},
    {"Web Address", 16, kTypeDateTime},
    {"Web Address", 39, kTypeLong},
    {"Web Address", 41, kTypeLong},
    // Reminders.
    {"__REMINDER", 1, kTypeByte},
    {"__REMINDER", 3, kTypeDateTime},
    {"__REMINDER", 4, kTypeByte},
    {"__REMINDER", 5, kTypeByte},
    {"__REMINDER", 6, kTypeByte},
    {"__REMINDER", 7, kTypeText},
    {"__REMINDER", 8, kTypeText},
    {"__REMINDER", 10, kTypeByte},
    {"__REMINDER", 12, kTypeByte},
    // File links: the virtual-file value and its 32-bit value.
    {"__FILELINKS", 3, kTypeText},
    {"__FILELINKS", 7, kTypeLong},
    // Repeats: 16-bit values, a list of them, a date and two lists of dates.
    {"__REPEAT", 3, kTypeShort},
    {"__REPEAT", 4, kTypeShort},
    {"__REPEAT", 5, kTypeShort | kTypeArray},
    {"__REPEAT", 7, kTypeDateTime},
    {"__REPEAT", 8, kTypeShort},
    {"__REPEAT", 10, kTypeShort},
    {"__REPEAT", 11, kTypeShort},
    {"__REPEAT", 12, kTypeDateTime | kTypeArray},
    {"__REPEAT", 13, kTypeDateTime | kTypeArray},
};

template <typename T>
void append(std::vector<char>& bytes, const T& value) {
    const auto* p = reinterpret_cast<const char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// A value of the row's type that differs from row to row.
std::vector<char> valueFor(const Row& row, int i) {
    std::vector<char> bytes;
    const AlmDateTime date{static_cast<uint16_t>(2000 + i), 12, 18, 10, 5,
                           static_cast<uint8_t>(i % 60),    0};
    switch (row.type) {
        case kTypeByte:
            append(bytes, static_cast<uint8_t>(0x80 + i));
            break;
        case kTypeShort:
            append(bytes, static_cast<int16_t>(-1000 - i));
            break;
        case kTypeLong:
            append(bytes, static_cast<int32_t>(0x01020304 + i));
            break;
        case kTypeDateTime:
            append(bytes, date);
            break;
        case kTypeShort | kTypeArray:
            for (int k = 0; k < 7; ++k) {
                append(bytes, static_cast<int16_t>(i * 10 + k));
            }
            break;
        case kTypeDateTime | kTypeArray:
            append(bytes, date);
            append(bytes, AlmDateTime{2031, 2, 28, 23, 59, 59, 0});
            break;
        case kTypeText | kListed: {
            const std::string list = "first " + std::to_string(i) + '\0' + "second" + '\0' + '\0';
            bytes.assign(list.begin(), list.end());
            break;
        }
        default: {
            const std::string text = "text " + std::to_string(i);
            bytes.assign(text.begin(), text.end());
            bytes.push_back('\0');
        }
    }
    return bytes;
}

TEST(FieldDefinitionTest, EveryInsertAndAlarmFieldHoldsWhatItIsGiven) {
    almtest::PlannerFile planner;
    const Handle file = almtest::openPlanner(planner.path());
    ASSERT_NE(file, kNoHandle);
    std::map<std::string, std::vector<char>> ids;  // section -> unique id
    std::map<std::string, Handle> records;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        const Handle section = AlmSections::open(file, row.section);
        ASSERT_NE(section, kNoHandle) << row.section;
        EXPECT_EQ(AlmSections::fieldType(section, row.field), row.type & ~kListed)
            << row.section << " field " << row.field;
        EXPECT_EQ(AlmSections::fieldIsList(section, row.field), (row.type & kListed) != 0 ? 1 : 0)
            << row.section << " field " << row.field;
        Handle& record = records[row.section];
        if (record == kNoHandle) {
            record = AlmRecords::create(section);
        }
        const std::vector<char> value = valueFor(row, static_cast<int>(i));
        ASSERT_EQ(AlmFields::write(record, row.field, value.data(), static_cast<int>(value.size())),
                  1);
    }
    for (auto& [name, record] : records) {
        ASSERT_EQ(AlmRecords::save(record), 1) << name;
        const auto* id = static_cast<const char*>(AlmFields::read(record, 0, 0));
        ids[name].assign(id, id + 8);
    }
    const Handle todo = AlmSections::open(file, "To Do");
    EXPECT_EQ(AlmSections::fieldIndexed(todo, 20), 1);
    AlmFiles::closeFile(file);

    // Another process reads every value back as it was given.
    const int mismatch = almtest::inChild([&] {
        const Handle f = almtest::openPlanner(planner.path());
        for (std::size_t i = 0; i < std::size(kRows); ++i) {
            const Row& row = kRows[i];
            const Handle section = AlmSections::open(f, row.section);
            const Handle record = AlmRecords::find(section, 0, ids[row.section].data(), 8);
            const std::vector<char> want = valueFor(row, static_cast<int>(i));
            const auto* got = static_cast<const char*>(AlmFields::read(record, row.field, 0));
            const int size = AlmFields::size(record, row.field);
            const auto expectedSize = static_cast<int>(want.size());
            if (got == nullptr || size != expectedSize ||
                std::memcmp(got, want.data(), static_cast<std::size_t>(size)) != 0) {
                return static_cast<int>(i) + 1;
            }
            AlmRecords::release(record);
        }
        return 0;
    });
    EXPECT_EQ(mismatch, 0) << "row " << mismatch - 1;
}

TEST(FieldDefinitionTest, ReminderListsKeepListedRecordsThatStillExist) {
    almtest::PlannerFile planner;
    const Handle file = almtest::openPlanner(planner.path());
    const Handle reminders = AlmSections::open(file, "__REMINDER");
    const Handle early = AlmRecords::create(reminders);
    // Listed before its first save, it joins the list when saved.
    ASSERT_EQ(AlmAlarms::listReminder(reminders, early), 1);
    EXPECT_EQ(AlmAlarms::listedReminder(reminders, 0), kNoHandle);
    ASSERT_EQ(AlmRecords::save(early), 1);
    const Handle late = AlmRecords::create(reminders);
    ASSERT_EQ(AlmRecords::save(late), 1);
    ASSERT_EQ(AlmAlarms::listReminder(reminders, late), 1);
    ASSERT_EQ(AlmAlarms::listReminder(reminders, late), 1);  // listed once
    const Handle dropped = AlmRecords::create(reminders);
    ASSERT_EQ(AlmAlarms::listReminder(reminders, dropped), 1);
    AlmRecords::release(dropped);  // never saved: never listed

    const auto idOf = [](Handle record) {
        const auto* id = static_cast<const char*>(AlmFields::read(record, 0, 0));
        return std::string(id, 8);
    };
    const std::string lateId = idOf(late);
    const int listed = almtest::inChild([&] {
        const Handle f = almtest::openPlanner(planner.path());
        const Handle s = AlmSections::open(f, "__REMINDER");
        int count = 0;
        while (const Handle r = AlmAlarms::listedReminder(s, count)) {
            AlmRecords::release(r);
            ++count;
        }
        return count;
    });
    EXPECT_EQ(listed, 2);

    // A deleted reminder leaves the list.
    ASSERT_EQ(AlmRecords::beginEdit(early), 1);
    ASSERT_EQ(AlmRecords::remove(early), 1);
    const Handle first = AlmAlarms::listedReminder(reminders, 0);
    ASSERT_NE(first, kNoHandle);
    EXPECT_EQ(idOf(first), lateId);
    EXPECT_EQ(AlmAlarms::listedReminder(reminders, 1), kNoHandle);

    // The companion is a second handle on the same saved record.
    const Handle companion = AlmAlarms::companion(0, late);
    ASSERT_NE(companion, kBadHandle);
    EXPECT_NE(companion, late);
    EXPECT_EQ(idOf(companion), lateId);
    EXPECT_EQ(AlmRecords::release(companion), 1);
    EXPECT_EQ(AlmAlarms::companion(0, AlmRecords::create(reminders)), kBadHandle);
    AlmFiles::closeFile(file);
}

}  // namespace
