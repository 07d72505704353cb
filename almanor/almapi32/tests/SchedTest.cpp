#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSchedApi.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmUtil.h"

using almtest::PlannerTest;

namespace {

// A list field's value: the names, each terminated, then an empty name.
std::string names(const std::vector<std::string>& list) {
    std::string value;
    for (const std::string& name : list) {
        value += name + '\0';
    }
    return value + '\0';
}

class SchedTest : public PlannerTest {
protected:
    SchedTest() { calendar_ = AlmAPISectionOpen(file_, "CALENDAR"); }

    HALMRECORD meeting(const char* mark, const std::vector<std::string>& required,
                       const std::vector<std::string>& optional = {}) {
        const almback::Handle r = almback::AlmRecords::create(almapi::fromApi(calendar_));
        almback::AlmFields::write(r, 5, mark, -1);
        const std::string a = names(required);
        const std::string b = names(optional);
        almback::AlmFields::write(r, 22, a.data(), static_cast<int>(a.size()));
        almback::AlmFields::write(r, 23, b.data(), static_cast<int>(b.size()));
        almback::AlmFields::write(r, 9, "Budget review", -1);  // API field 8
        const int32_t reminder = 15;
        almback::AlmFields::write(r, 18, &reminder, 4);  // API field 15
        almback::AlmRecords::save(r);
        return almapi::toApi(r);
    }
    void setLevel(int level) {
        std::lock_guard lock(almapi::libraryLock());
        almapi::findFileEntry(almapi::fromApi(file_))->level = level;
    }
    static std::vector<std::string> walk(HALMRECORD record, std::vector<int>* results = nullptr) {
        std::vector<std::string> seen;
        AlmAttendeeInfo info;
        int result = AlmAPIRecordAttendeeGetFirst(record, &info);
        for (int i = 0; i < 10 && result == 1; ++i) {
            if (results != nullptr) {
                results->push_back(result);
            }
            seen.emplace_back(info.name);
            if (info.name[0] == '\0') {
                break;
            }
            result = AlmAPIRecordAttendeeGetNext(record, &info);
        }
        return seen;
    }

    HALMSECTION calendar_ = nullptr;
};

TEST_F(SchedTest, OnlyTheExactMarkIsScheduled) {
    EXPECT_EQ(AlmAPIRecordHasSchedInfo(meeting("3", {"Ann"})), 1);
    HALMRECORD blank = meeting("3 ", {"Ann"});
    EXPECT_EQ(AlmAPIRecordHasSchedInfo(blank), 0);
    EXPECT_EQ(AlmAPIRecordGetAttendeeList(blank, nullptr, 0), 0);
    AlmSchedInfo info;
    EXPECT_EQ(AlmAPIRecordGetSchedInfo(blank, &info, nullptr, nullptr), 2);
}

TEST_F(SchedTest, AttendeeListJoinsBothLists) {
    HALMRECORD r = meeting("3", {"Ann", "Bob"}, {"Carl"});
    char buffer[64];
    EXPECT_EQ(AlmAPIRecordGetAttendeeList(r, buffer, sizeof buffer), 15);
    EXPECT_STREQ(buffer, "Ann, Bob, Carl");
    char small[6];
    EXPECT_EQ(AlmAPIRecordGetAttendeeList(r, small, sizeof small), 15);
    EXPECT_STREQ(small, "Ann, ");

    HALMRECORD empty = meeting("3", {});
    EXPECT_EQ(AlmAPIRecordGetAttendeeList(empty, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    AlmAttendeeInfo info;
    EXPECT_EQ(AlmAPIRecordAttendeeGetFirst(empty, &info), 0);
    EXPECT_EQ(info.kind, 5);
}

TEST_F(SchedTest, SchedulingBlock) {
    HALMRECORD r = meeting("3", {"Ann", "Bob"}, {"Carl"});
    AlmSchedInfo info;
    std::memset(&info, 0x55, sizeof info);
    char required[1024] = "old";
    char optional[1024] = "old";
    EXPECT_EQ(AlmAPIRecordGetSchedInfo(r, &info, required, optional), 1);
    EXPECT_STREQ(required, "Ann, Bob");
    EXPECT_STREQ(optional, "Carl");
    EXPECT_STREQ(info.text8, "Budget review");
    EXPECT_STREQ(info.list2, "");
    EXPECT_STREQ(info.text11, "");
    EXPECT_EQ(info.value15, 15);
    EXPECT_EQ(info.value1, 0);
}

TEST_F(SchedTest, WalkGivesEachNameThenAnEmptyOne) {
    HALMRECORD r = meeting("3", {"Ann", "bob@example.org"}, {"#Room 4"});
    std::vector<int> results;
    EXPECT_EQ(walk(r, &results),
              (std::vector<std::string>{"Ann", "bob@example.org", "#Room 4", ""}));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1}));
    // The cursor is gone at the end: another next stays empty.
    AlmAttendeeInfo info;
    EXPECT_EQ(AlmAPIRecordAttendeeGetNext(r, &info), 1);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(AlmAPIRecordAttendeeGetFirst(nullptr, &info), 2);
    EXPECT_EQ(AlmAPIRecordAttendeeGetNext(r, nullptr), 2);
}

TEST_F(SchedTest, KindsAndTypesFromTheBackEnd) {
    HALMRECORD r = meeting("3", {"Ann (organiser)", "bob@example.org", "[Cleo]", "#Room", "*Team"});
    struct Expect {
        uint8_t kind;
        uint16_t type;
    };
    const Expect expected[] = {{0, 1}, {1, 2}, {2, 1}, {3, 8}, {4, 64}};
    AlmAttendeeInfo info;
    int result = AlmAPIRecordAttendeeGetFirst(r, &info);
    for (const Expect& e : expected) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(info.kind, e.kind) << info.name;
        EXPECT_EQ(info.type, e.type) << info.name;
        result = AlmAPIRecordAttendeeGetNext(r, &info);
    }
}

TEST_F(SchedTest, TheCursorIsSharedByTheFilesRecords) {
    HALMRECORD a = meeting("3", {"Ann", "Bob"});
    HALMRECORD b = meeting("3", {"Xena", "Yuri"});
    AlmAttendeeInfo info;
    AlmAPIRecordAttendeeGetFirst(a, &info);
    AlmAPIRecordAttendeeGetFirst(b, &info);
    EXPECT_EQ(AlmAPIRecordAttendeeGetNext(a, &info), 1);
    EXPECT_STREQ(info.name, "Yuri");
}

TEST_F(SchedTest, LowLevelRaisesAccessError) {
    HALMRECORD r = meeting("3", {"Ann"});
    setLevel(1);
    EXPECT_EQ(AlmAPIRecordHasSchedInfo(r), 0);
    EXPECT_EQ(AlmAPIGetErrorCode() & 0xFFFF, 44u);
    char buffer[16];
    EXPECT_EQ(AlmAPIRecordGetAttendeeList(r, buffer, sizeof buffer), -1);
    AlmAttendeeInfo info;
    EXPECT_EQ(AlmAPIRecordAttendeeGetFirst(r, &info), 0);
    setLevel(5);
}

TEST_F(SchedTest, ClosingAndReopeningFreesTheCursorUnderEitherKind) {
    for (uint32_t kind : {1u, 2u}) {
        setBackend("Kind", kind);
        HALMRECORD r = meeting("3", {"Ann", "Bob"});
        AlmAttendeeInfo info;
        ASSERT_EQ(AlmAPIRecordAttendeeGetFirst(r, &info), 1);
        AlmAPIRecordClose(r);
        AlmAPISectionClose(calendar_);
        AlmAPIFileClose(file_);
        file_ = openFile(5);
        calendar_ = AlmAPISectionOpen(file_, "CALENDAR");
        std::lock_guard lock(almapi::libraryLock());
        EXPECT_EQ(almapi::findFileEntry(almapi::fromApi(file_))->textBuffer, nullptr);
    }
}

TEST(CommaList, StopsAtTheEmptyNameTheByteCountAndTheLimit) {
    const std::string list = names({"Ann", "Bob", "Carl"});
    EXPECT_EQ(almapi::commaList(list.data(), list.size(), 3000), "Ann, Bob, Carl");
    EXPECT_EQ(almapi::commaList(list.data(), 5, 3000), "Ann, B");
    EXPECT_EQ(almapi::commaList(list.data(), list.size(), 6), "Ann, ");
    EXPECT_EQ(almapi::commaList(list.data(), list.size(), 5), "Ann,");
    EXPECT_EQ(almapi::commaList("\0\0", 2, 3000), "");
    EXPECT_EQ(almapi::commaList("Ann", 3, 3000), "Ann");  // no terminator within the bytes
}

}  // namespace
