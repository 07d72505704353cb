#include <cstring>
#include <string>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"

using almtest::PlannerTest;

namespace {

// Store fields: 9 a diary record's text (API 8); an Address record's
// API 9, 7 and 8 are store fields 16, 17 and 19.
constexpr int kText = 9;

class LinksTest : public PlannerTest {
protected:
    LinksTest() {
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        planner_ = AlmAPISectionOpen(file_, "Planner");
        address_ = AlmAPISectionOpen(file_, "Address");
    }
    HALMRECORD entry(HALMSECTION section, const std::string& text) {
        return addRecord(section, {{kText, text}});
    }
    HALMRECORD person(const char* title, const char* first, const char* last) {
        return addRecord(address_, {{16, title}, {17, first}, {19, last}}, {{7, 0}});
    }
    static std::string textOf(HALMRECORD record) {
        const void* value = record != nullptr ? AlmAPIFieldGet(record, 8) : nullptr;
        return value != nullptr ? static_cast<const char*>(value) : "";
    }
    void reopen(int32_t level) {
        for (HALMSECTION s : {calendar_, planner_, address_}) {
            AlmAPISectionClose(s);
        }
        AlmAPIFileClose(file_);
        file_ = openFile(level);
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        planner_ = AlmAPISectionOpen(file_, "Planner");
        address_ = AlmAPISectionOpen(file_, "Address");
    }
    static int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }

    HALMSECTION calendar_ = nullptr;
    HALMSECTION planner_ = nullptr;
    HALMSECTION address_ = nullptr;
};

}  // namespace

TEST_F(LinksTest, WalkDescribesEachLinkedRecordThenEnds) {
    HALMRECORD source = entry(planner_, "plan");
    HALMRECORD who = person("Dr", "Ann", "Lee");
    HALMRECORD meeting = entry(calendar_, "Meeting");
    ASSERT_EQ(AlmAPIRecordLinkInsert(source, who), 1);
    ASSERT_EQ(AlmAPIRecordLinkInsert(source, meeting), 1);
    EXPECT_EQ(AlmAPIRecordLinkExists(source), 1);
    EXPECT_EQ(AlmAPIRecordLinkExists(meeting), 1);  // both directions

    AlmLinkDescription link;
    std::memset(&link, 0x5A, sizeof link);
    ASSERT_EQ(AlmAPIRecordLinkGetFirst(source, &link), 1);
    EXPECT_EQ(link.kind, 1);
    EXPECT_STREQ(link.text, "Dr Ann Lee");
    EXPECT_STREQ(link.sectionName, "Address");
    EXPECT_EQ(std::memcmp(link.uniqueId, AlmAPIFieldGet(who, 0), 8), 0);
    ASSERT_EQ(AlmAPIRecordLinkGetNext(source, &link), 1);
    EXPECT_EQ(link.kind, 3);
    EXPECT_STREQ(link.text, "Meeting");
    EXPECT_STREQ(link.sectionName, "CALENDAR");
    EXPECT_EQ(AlmAPIRecordLinkGetNext(source, &link), 0);
    EXPECT_EQ(link.kind, 0);  // cleared first
    EXPECT_STREQ(link.text, "");

    // The second kind is a walk of its own.
    EXPECT_EQ(AlmAPIRecordLinkGetFirstEx(source, &link, 1), 0);
    ASSERT_EQ(AlmAPIRecordLinkInsertEx(source, meeting, 1), 1);
    EXPECT_EQ(AlmAPIRecordLinkExistsEx(source, 1), 1);
    ASSERT_EQ(AlmAPIRecordLinkGetFirstEx(source, &link, 1), 1);
    EXPECT_STREQ(link.text, "Meeting");
    EXPECT_EQ(AlmAPIRecordLinkGetNextEx(source, &link, 1), 0);
    for (HALMRECORD r : {source, who, meeting}) {
        AlmAPIRecordClose(r);
    }
}

TEST_F(LinksTest, WalkPutsTheSourceSectionBackOnTheSource) {
    HALMRECORD a = entry(calendar_, "a");
    HALMRECORD b = entry(calendar_, "b");
    HALMRECORD c = entry(calendar_, "c");
    ASSERT_EQ(AlmAPIRecordLinkInsert(b, a), 1);
    HALMRECORD last = AlmAPIRecordOpen(calendar_, -5);  // the section stands on c
    AlmLinkDescription link;
    ASSERT_EQ(AlmAPIRecordLinkGetFirst(b, &link), 1);
    EXPECT_STREQ(link.text, "a");
    HALMRECORD next = AlmAPIRecordOpen(calendar_, -2);
    EXPECT_EQ(textOf(next), "c");
    for (HALMRECORD r : {a, b, c, last, next}) {
        AlmAPIRecordClose(r);
    }
}

TEST_F(LinksTest, AnAddressWithoutNamesHasNoText) {
    HALMRECORD source = entry(planner_, "plan");
    HALMRECORD nobody = person("", "", "");
    ASSERT_EQ(AlmAPIRecordLinkInsert(source, nobody), 1);
    AlmLinkDescription link;
    ASSERT_EQ(AlmAPIRecordLinkGetFirst(source, &link), 1);
    EXPECT_EQ(link.kind, 1);
    EXPECT_STREQ(link.text, "");
    AlmAPIRecordClose(source);
    AlmAPIRecordClose(nobody);
}

TEST_F(LinksTest, KindsOtherThanZeroAndOneAreRefused) {
    HALMRECORD a = entry(calendar_, "a");
    HALMRECORD b = entry(calendar_, "b");
    AlmLinkDescription link;
    EXPECT_EQ(AlmAPIRecordLinkInsertEx(a, b, 2), 0);
    EXPECT_EQ(errorNumber(), 44);
    EXPECT_EQ(AlmAPIRecordLinkGetFirstEx(a, &link, 2), 0);
    EXPECT_EQ(errorNumber(), 44);
    EXPECT_EQ(AlmAPIRecordLinkGetNextEx(a, &link, -1), 0);
    EXPECT_EQ(AlmAPIRecordLinkExistsEx(a, 2), 0);
    EXPECT_EQ(AlmAPIRecordLinkBreakEx(a, b, 2), 0);
    EXPECT_EQ(errorNumber(), 44);
    EXPECT_EQ(AlmAPIRecordLinked(a), 0);  // nothing was linked
    AlmAPIRecordClose(a);
    AlmAPIRecordClose(b);
}

TEST_F(LinksTest, BreakRemovesBothDirectionsOrReportsFailure) {
    HALMRECORD a = entry(calendar_, "a");
    HALMRECORD b = entry(calendar_, "b");
    const almback::Handle ha = almapi::fromApi(a);
    const almback::Handle hb = almapi::fromApi(b);

    ASSERT_EQ(AlmAPIRecordLinkInsert(a, b), 1);
    EXPECT_EQ(AlmAPIRecordLinkBreak(a, b), 1);
    EXPECT_EQ(AlmAPIRecordLinkExists(a), 0);
    EXPECT_EQ(AlmAPIRecordLinkExists(b), 0);

    // a -> b missing: nothing is removed.
    ASSERT_EQ(AlmAPIRecordLinkInsert(a, b), 1);
    ASSERT_EQ(almback::AlmLinks::remove(ha, hb, 1), 1);
    EXPECT_EQ(AlmAPIRecordLinkBreak(a, b), 0);
    EXPECT_EQ(almback::AlmLinks::test(hb, ha, 1), 1);
    ASSERT_EQ(almback::AlmLinks::remove(hb, ha, 1), 1);

    // Only b -> a missing: a -> b goes, and the answer is still 0.
    ASSERT_EQ(AlmAPIRecordLinkInsert(a, b), 1);
    ASSERT_EQ(almback::AlmLinks::remove(hb, ha, 1), 1);
    EXPECT_EQ(AlmAPIRecordLinkBreak(a, b), 0);
    EXPECT_EQ(almback::AlmLinks::test(ha, hb, 1), 0);
    AlmAPIRecordClose(a);
    AlmAPIRecordClose(b);
}

TEST_F(LinksTest, LevelsGuardWalkingAndChanging) {
    HALMRECORD a = entry(calendar_, "a");
    HALMRECORD b = entry(calendar_, "b");
    ASSERT_EQ(AlmAPIRecordLinkInsert(a, b), 1);
    AlmAPIRecordClose(a);
    AlmAPIRecordClose(b);
    reopen(2);
    a = AlmAPIRecordOpen(calendar_, -1);
    b = AlmAPIRecordOpen(calendar_, -2);
    EXPECT_EQ(AlmAPIRecordLinkExists(a), 1);
    EXPECT_EQ(AlmAPIRecordLinkInsert(a, b), 0);
    EXPECT_EQ(errorNumber(), 44);
    EXPECT_EQ(AlmAPIRecordLinkBreak(a, b), 0);
    EXPECT_EQ(errorNumber(), 44);
    EXPECT_EQ(almback::AlmLinks::test(almapi::fromApi(a), almapi::fromApi(b), 1), 1);
    AlmAPIRecordClose(a);
    AlmAPIRecordClose(b);
}

TEST_F(LinksTest, LinkedSeesEveryKind) {
    HALMRECORD a = entry(calendar_, "a");
    HALMRECORD b = entry(calendar_, "b");
    EXPECT_EQ(AlmAPIRecordLinked(a), 0);
    ASSERT_EQ(almback::AlmLinks::add(almapi::fromApi(a), almapi::fromApi(b), 32, 32), 1);
    EXPECT_EQ(AlmAPIRecordLinked(a), 1);
    EXPECT_EQ(AlmAPIRecordLinkExists(a), 0);  // an alarm link is no ordinary link
    EXPECT_EQ(AlmAPIRecordLinked(reinterpret_cast<HALMRECORD>(0x7777)), -1);
    AlmAPIRecordClose(a);
    AlmAPIRecordClose(b);
}
