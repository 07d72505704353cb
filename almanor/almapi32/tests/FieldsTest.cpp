#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"

using almtest::PlannerTest;

namespace {

class FieldsTest : public PlannerTest {
protected:
    FieldsTest() {
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        record_ = addRecord(calendar_, {{9, "note"}});
    }
    ~FieldsTest() override { AlmAPIRecordClose(record_); }

    int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }
    bool listed(const char* section, const char* item) {
        HALMSECTION s = AlmAPISectionOpen(file_, section);
        const almback::Handle found = almback::AlmRecords::find(almapi::fromApi(s), 3, item, -1);
        almback::AlmRecords::release(found);
        AlmAPISectionClose(s);
        return found != almback::kNoHandle;
    }

    HALMSECTION calendar_ = nullptr;
    HALMRECORD record_ = nullptr;
};

std::vector<std::string> items(const void* list) {
    std::vector<std::string> out;
    for (const char* p = static_cast<const char*>(list); p != nullptr && *p != '\0';
         p += std::strlen(p) + 1) {
        out.emplace_back(p);
    }
    return out;
}

}  // namespace

TEST_F(FieldsTest, CalendarTimesAreCappedAndChecked) {
    AlmDateTime late{2024, 3, 1, 25, 10, 42, 0};
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 6, sizeof late, &late), 1);
    const auto* stored = static_cast<const AlmDateTime*>(AlmAPIFieldGet(record_, 6));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bHour, 23);
    EXPECT_EQ(stored->bMinute, 55);
    EXPECT_EQ(stored->bSecond, 0);
    EXPECT_EQ(late.bHour, 25);  // the caller's value is left alone

    AlmDateTime invalid{2024, 13, 1, 10, 0, 0, 0};
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 7, sizeof invalid, &invalid), 2);
    EXPECT_EQ(AlmAPIFieldGet(record_, 7), nullptr);
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 0, 4, &invalid), 2);
}

TEST_F(FieldsTest, CategoriesBecomeAListKnownToTheFile) {
    char value[] = "Work , Home";
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 2, -1, value), 1);
    EXPECT_EQ(items(AlmAPIFieldGet(record_, 2)), (std::vector<std::string>{"Work", "Home"}));
    EXPECT_TRUE(listed("__CATEGORIES", "Work"));
    EXPECT_TRUE(listed("__CATEGORIES", "Home"));
    EXPECT_EQ(std::memcmp(value, "Work\0Home\0", 11), 0);  // fits: the caller sees the list

    // "Work" grows by the list's closing zero: the caller's bytes stay as they were.
    char exact[] = {'W', 'o', 'r', 'k', '#'};
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 2, 4, exact), 1);
    EXPECT_EQ(std::string(exact, 5), "Work#");
    EXPECT_EQ(items(AlmAPIFieldGet(record_, 2)), (std::vector<std::string>{"Work"}));
}

TEST_F(FieldsTest, CostsMarkTheRecordAndJoinTheirLists) {
    char code[] = "A12";
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 11, -1, code), 1);
    EXPECT_EQ(*static_cast<const uint8_t*>(AlmAPIFieldGet(record_, 10)), 1);
    EXPECT_TRUE(listed("__COSTCODE", "A12"));
    char cost[] = "9.50";
    EXPECT_EQ(AlmAPIFieldUpdate(record_, 12, -1, cost), 1);
    EXPECT_TRUE(listed("__COSTCOST", "9.50"));
}

TEST_F(FieldsTest, NotepadRulesAndUnlistedTypes) {
    HALMSECTION notepad = AlmAPISectionOpen(file_, "Notepad");
    HALMRECORD page = addRecord(notepad, {});
    char text[] = "page text";
    EXPECT_EQ(AlmAPIFieldUpdate(page, 8, -1, text), 2);
    EXPECT_EQ(AlmAPIFieldUpdate(page, 15, -1, text), 2);
    EXPECT_EQ(AlmAPIFieldUpdate(page, 7, -1, text), 1);
    const auto* stamp = static_cast<const AlmDateTime*>(AlmAPIFieldGet(page, 15));
    ASSERT_NE(stamp, nullptr);
    EXPECT_GE(stamp->wYear, 2024);
    AlmAPIRecordClose(page);

    HALMSECTION categories = AlmAPISectionOpen(file_, "__CATEGORIES");
    HALMRECORD item = addRecord(categories, {{3, "Work"}});
    EXPECT_EQ(AlmAPIFieldUpdate(item, 3, -1, text), 0);
    EXPECT_EQ(errorNumber(), 44);
    AlmAPIRecordClose(item);
}

TEST_F(FieldsTest, AnniversaryDateAlsoWritesItsDayCode) {
    HALMSECTION anniversaries = AlmAPISectionOpen(file_, "Anniversary");
    HALMRECORD day = addRecord(anniversaries, {});
    AlmDateTime date{2024, 3, 1, 0, 0, 0, 0};  // a Friday
    EXPECT_EQ(AlmAPIFieldUpdate(day, 6, sizeof date, &date), 1);
    EXPECT_EQ(*static_cast<const uint8_t*>(AlmAPIFieldGet(day, 17)), 5);
    AlmAPIRecordClose(day);
}

TEST_F(FieldsTest, EnumerationCountsAndSizes) {
    const uint32_t count = AlmAPIFieldGetFieldCount(calendar_);
    EXPECT_EQ(count, 19u);
    uint16_t at = 0;
    char name[64];
    uint32_t listed = 0;
    while (AlmAPIFieldEnumAlt(calendar_, &at, name, sizeof name) == 1) {
        ++listed;
    }
    EXPECT_EQ(listed, count - 1);
    EXPECT_EQ(AlmAPIFieldGetFieldType(calendar_, count), 0);
    EXPECT_EQ(AlmAPIFieldGetFieldType(calendar_, 8), 6);
    EXPECT_EQ(AlmAPIFieldGetSize(record_, 8), 5);
    EXPECT_EQ(AlmAPIFieldGetSize(record_, count), 0);
    EXPECT_EQ(AlmAPIFieldIsIndexed(calendar_, 6), 1);

    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    HALMRECORD person = addRecord(address, {}, {{7, 0}});
    almback::AlmRecords::beginEdit(almapi::fromApi(person));
    FieldValueSet(almapi::fromApi(person), 11, "Pellar Ltd", -1);
    almback::AlmRecords::save(almapi::fromApi(person));
    EXPECT_EQ(AlmAPIFieldGetSize(person, 11), 11);  // a sub-field: its text and the zero
    AlmAPIRecordClose(person);
}

TEST(StringListTest, LengthCountsEveryItemAndTheEnd) {
    const struct {
        const char* list;
        int32_t length;
    } cases[] = {{"ab\0c\0", 6}, {"\0c\0", 0}, {"x\0", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(AlmAPIStringListLength(c.list), c.length) << c.list;
    }
    EXPECT_EQ(AlmAPIStringListLength(nullptr), 0);
}

TEST(CategoryListTest, NormalisesSeparatorsAndBlanks) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Work , Home", std::string("Work\0Home\0\0", 11)},
        {"  a,b", std::string("a\0b\0\0", 5)},
        {std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5)},
        {"a,,b", std::string("a\0\0", 3)},
        {"a\tb\r\nc", std::string("a\0b\0\0", 5)},
        {"", std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        std::vector<char> block;
        ASSERT_TRUE(almapi::normaliseCategories(c.in.data(), c.in.size(), block));
        EXPECT_EQ(std::string(block.begin(), block.end()), c.out) << c.in;
    }
    std::vector<char> block;
    const std::string huge(1100, 'x');
    EXPECT_FALSE(almapi::normaliseCategories(huge.data(), huge.size(), block));
}
