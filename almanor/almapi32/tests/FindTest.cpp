#include <string>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"

using almtest::PlannerTest;

namespace {

// Calendar store fields: 1 the private mark, 7 the start (API 6), 9 the text (API 8).
constexpr uint32_t kStart = 6;

AlmDateTime day(int d) {
    return AlmDateTime{2026, 1, static_cast<uint8_t>(d), 9, 0, 0, 0};
}

class FindTest : public PlannerTest {
protected:
    FindTest() {
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        address_ = AlmAPISectionOpen(file_, "Address");
    }

    void addEntry(const char* text, int d, bool isPrivate = false) {
        const almback::Handle r = almback::AlmRecords::create(almapi::fromApi(calendar_));
        const AlmDateTime start = day(d);
        const int32_t mark = isPrivate ? 1 : 0;
        almback::AlmFields::write(r, 9, text, -1);
        almback::AlmFields::write(r, 7, &start, 1);
        almback::AlmFields::write(r, 1, &mark, 1);
        almback::AlmRecords::save(r);
        almback::AlmRecords::release(r);
    }
    // A person through the interface, so the index fields are made.
    void addPerson(const char* first, const char* last, const char* categories = "") {
        HALMRECORD p = addRecord(address_, {}, {{7, 0}});
        std::string a = first;
        std::string b = last;
        std::string c = categories;
        AlmAPIFieldUpdate(p, 7, -1, a.data());
        AlmAPIFieldUpdate(p, 8, -1, b.data());
        if (!c.empty()) {
            AlmAPIFieldUpdate(p, 2, -1, c.data());
        }
        AlmAPIRecordClose(p);
    }
    // The text of a found record (API field 8 of a calendar entry, the last
    // name of a person, else its first name), "" for none; closes it.
    static std::string found(HALMRECORD r, uint32_t field = 8) {
        if (r == nullptr) {
            return "";
        }
        const void* v = AlmAPIFieldGet(r, field);
        std::string text = v != nullptr ? static_cast<const char*>(v) : "";
        if (text.empty() && field == 8) {
            v = AlmAPIFieldGet(r, 7);
            text = v != nullptr ? static_cast<const char*>(v) : "";
        }
        AlmAPIRecordClose(r);
        return text;
    }
    void reopen(int32_t level) {
        AlmAPISectionClose(calendar_);
        AlmAPISectionClose(address_);
        AlmAPIFileClose(file_);
        file_ = openFile(level);
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        address_ = AlmAPISectionOpen(file_, "Address");
    }
    static int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }

    HALMSECTION calendar_ = nullptr;
    HALMSECTION address_ = nullptr;
};

}  // namespace

TEST_F(FindTest, BadFieldsAndPatternsAreRefused) {
    const AlmDateTime d = day(1);
    const uint32_t count = AlmAPIFieldGetFieldCount(calendar_);
    const struct {
        HALMSECTION* section;
        uint32_t field;
        const void* pattern;
    } cases[] = {
        {&calendar_, count, &d},  // past the last field
        {&calendar_, kStart, nullptr},
        {&calendar_, 8, "text"},  // not indexed
        {&address_, 21, "x"},     // the second entry of a list field
    };
    for (const auto& c : cases) {
        AlmAPIGetErrorCode();
        EXPECT_EQ(AlmAPIRecordFindFirst(*c.section, c.field, c.pattern, 0), nullptr) << c.field;
        EXPECT_EQ(errorNumber(), 9) << c.field;
    }
    EXPECT_EQ(AlmAPIRecordFindNext(calendar_, count), nullptr);
    EXPECT_EQ(errorNumber(), 9);
}

TEST_F(FindTest, DatesExactlyOrTheNearestFollowing) {
    addEntry("late", 15);
    addEntry("first of 12", 12);
    addEntry("early", 10);
    addEntry("second of 12", 12);
    const AlmDateTime twelfth = day(12);
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, kStart, &twelfth, ALMAPI_FIND_EXACT)),
              "first of 12");
    EXPECT_EQ(found(AlmAPIRecordFindNext(calendar_, kStart)), "second of 12");
    EXPECT_EQ(found(AlmAPIRecordFindNext(calendar_, kStart)), "late");
    EXPECT_EQ(AlmAPIRecordFindNext(calendar_, kStart), nullptr);  // after the last

    const AlmDateTime eleventh = day(11);
    EXPECT_EQ(AlmAPIRecordFindFirst(calendar_, kStart, &eleventh, ALMAPI_FIND_EXACT), nullptr);
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, kStart, &eleventh, 0)), "first of 12");
    const AlmDateTime later = day(20);
    EXPECT_EQ(AlmAPIRecordFindFirst(calendar_, kStart, &later, 0), nullptr);
}

TEST_F(FindTest, OnlyTheAlmanorStyleHidesPrivateRecordsBelowLevelFive) {
    addEntry("hidden", 12, true);
    addEntry("open", 14);
    reopen(2);
    const AlmDateTime twelfth = day(12);
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, kStart, &twelfth, 0)), "hidden");
    EXPECT_EQ(found(AlmAPIRecordFindFirstAlmanorStyle(calendar_, kStart, &twelfth, 0)), "open");
    // A hidden record gives way to the next one, even after an exact find.
    EXPECT_EQ(
        found(AlmAPIRecordFindFirstAlmanorStyle(calendar_, kStart, &twelfth, ALMAPI_FIND_EXACT)),
        "open");
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, kStart, &twelfth, ALMAPI_FIND_EXACT)),
              "hidden");
    EXPECT_EQ(found(AlmAPIRecordFindNextAlmanorStyle(calendar_, kStart)), "open");
    reopen(5);
    EXPECT_EQ(found(AlmAPIRecordFindFirstAlmanorStyle(calendar_, kStart, &twelfth, 0)), "hidden");
}

TEST_F(FindTest, LastNamesFallBackToFirstNames) {
    addPerson("Mason", "");
    addPerson("", "Miller");
    // The plain pair passes over a blank field 8, its alias 39 does not.
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 8, "Mason", 0)), "Miller");
    EXPECT_EQ(AlmAPIRecordFindFirst(address_, 8, "Mason", ALMAPI_FIND_EXACT), nullptr);
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 39, "Mason", ALMAPI_FIND_EXACT)), "Mason");
    EXPECT_EQ(found(AlmAPIRecordFindFirstAlmanorStyle(address_, 8, "mason", 0)), "Mason");
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 8, "Miller", ALMAPI_FIND_EXACT)), "Miller");
    EXPECT_EQ(AlmAPIRecordFindNext(address_, 8), nullptr);
}

TEST_F(FindTest, APersonStandsUnderEachCategory) {
    addPerson("Ann", "Lee", "B,A");
    addPerson("Bob", "Ray", "C");
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 2, "A", ALMAPI_FIND_EXACT)), "Lee");
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 2, "B", ALMAPI_FIND_EXACT)), "Lee");
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 2, "c", ALMAPI_FIND_EXACT)), "Ray");
    // Between two categories: the following record, or none when exact.
    EXPECT_EQ(found(AlmAPIRecordFindFirst(address_, 2, "Bz", 0)), "Ray");
    EXPECT_EQ(AlmAPIRecordFindFirst(address_, 2, "Bz", ALMAPI_FIND_EXACT), nullptr);
}

TEST_F(FindTest, TextKeysAreWholeTextsOrPrefixes) {
    for (const auto& [text, categories] :
         {std::pair<const char*, std::string>{"home only", std::string("Home\0\0", 6)},
          {"both", std::string("Home\0Work\0\0", 11)}}) {
        const almback::Handle r = almback::AlmRecords::create(almapi::fromApi(calendar_));
        almback::AlmFields::write(r, 9, text, -1);
        almback::AlmFields::write(r, 3, categories.data(), static_cast<int>(categories.size()));
        almback::AlmRecords::save(r);
        almback::AlmRecords::release(r);
    }
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, 2, "work", ALMAPI_FIND_EXACT)), "both");
    EXPECT_EQ(AlmAPIRecordFindFirst(calendar_, 2, "Wo", ALMAPI_FIND_EXACT), nullptr);
    EXPECT_EQ(found(AlmAPIRecordFindFirstAlmanorStyle(calendar_, 2, "Wo", ALMAPI_FIND_EXACT)),
              "both");
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, 2, "Home", ALMAPI_FIND_EXACT)), "home only");
    EXPECT_EQ(found(AlmAPIRecordFindNext(calendar_, 2)), "both");  // under Home
    EXPECT_EQ(found(AlmAPIRecordFindNext(calendar_, 2)), "both");  // and under Work
    // An empty text pattern starts at the first record of the key's order.
    EXPECT_EQ(found(AlmAPIRecordFindFirst(calendar_, 2, "", 0)), "home only");
}
