#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "almanor/almutil/AlmUtil.h"

using namespace almback;
using almtest::openPlanner;
using almtest::PlannerFile;

namespace {

class RecordOperationsTest : public ::testing::Test {
protected:
    RecordOperationsTest() {
        file_ = openPlanner(planner_.path());
        catalogue_ = AlmSections::open(file_, "__SECTIONS");
        categories_ = AlmSections::open(file_, "__CATEGORIES");
    }
    ~RecordOperationsTest() override { AlmFiles::closeFile(file_); }

    Handle addCategory(const char* name) {
        const Handle r = AlmRecords::create(categories_);
        AlmFields::write(r, 3, name, -1);
        AlmRecords::save(r);
        return r;
    }
    static std::string nameOf(Handle r) {
        const void* v = AlmFields::read(r, 3, 0);
        return v != nullptr ? static_cast<const char*>(v) : "";
    }

    PlannerFile planner_;
    Handle file_ = kNoHandle;
    Handle catalogue_ = kNoHandle;
    Handle categories_ = kNoHandle;
};

}  // namespace

TEST_F(RecordOperationsTest, TextIndexesIgnoreCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"}) {
        AlmRecords::release(addCategory(name));
    }
    std::string order;
    for (Handle r = AlmRecords::byPosition(categories_, 3, kFirst); r != kNoHandle;
         r = AlmRecords::byPosition(categories_, 3, kNext)) {
        order += nameOf(r) + " ";
        AlmRecords::release(r);
    }
    EXPECT_EQ(order, "Alpha ALPHA2 beta gamma ");
    EXPECT_LT(AlmCollate::compare("apple", "Banana"), 0);
    EXPECT_EQ(AlmCollate::compare("Smith", "sMITH"), 0);
    EXPECT_EQ(AlmCollate::collate(file_, "  smith", "Smith"), 0);
    EXPECT_NE(AlmCollate::compare("  smith", "Smith"), 0);
}

TEST_F(RecordOperationsTest, FindSearchPositionAndSize) {
    for (const char* name : {"Work", "Home", "Work"}) {
        AlmRecords::release(addCategory(name));
    }
    int count = 0;
    const Handle work = AlmRecords::search(categories_, 3, "Work", -1, &count);
    ASSERT_NE(work, kNoHandle);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(AlmRecords::position(work), 1);
    EXPECT_EQ(AlmFields::size(work, 3), 5);
    EXPECT_EQ(AlmRecords::find(categories_, 3, "Play", -1), kNoHandle);

    uint8_t id[8];
    std::memcpy(id, AlmFields::read(work, 0, 0), sizeof id);
    const Handle same = AlmRecords::find(categories_, 0, id, 8);
    EXPECT_EQ(AlmRecords::number(same), AlmRecords::number(work));
    AlmRecords::release(same);
    AlmRecords::release(work);
}

TEST_F(RecordOperationsTest, RemovedRecordsTakeTheirLinksAndLeaveTheirIds) {
    const Handle a = addCategory("a");
    const Handle b = addCategory("b");
    ASSERT_EQ(AlmLinks::add(a, b, 2, 3), 1);
    EXPECT_EQ(AlmLinks::test(a, 2), 1);
    EXPECT_EQ(AlmLinks::test(b, 3), 1);
    EXPECT_EQ(AlmLinks::test(a, 3), 0);

    const Handle walk = AlmLinks::first(a, 2);
    ASSERT_NE(walk, kNoHandle);
    const Handle other = AlmLinks::other(walk);
    EXPECT_EQ(nameOf(other), "b");
    EXPECT_EQ(AlmLinks::next(walk), 0);
    AlmLinks::release(walk);
    AlmRecords::release(other);

    uint8_t id[8];
    std::memcpy(id, AlmFields::read(b, 0, 0), sizeof id);
    EXPECT_EQ(AlmFiles::deletedId(file_, id), 0);
    EXPECT_THROW(AlmRecords::remove(b), CAlmException);  // not being edited
    ASSERT_EQ(AlmRecords::beginEdit(b), 1);
    EXPECT_EQ(AlmRecords::remove(b), 1);
    EXPECT_EQ(AlmFiles::deletedId(file_, id), 1);
    EXPECT_EQ(AlmLinks::test(a, 2), 0);
    EXPECT_EQ(AlmSections::recordCount(categories_), 1);
    AlmRecords::release(a);
    AlmRecords::release(b);
}

TEST_F(RecordOperationsTest, KeyRangesAndSectionRemoval) {
    int32_t low = 1;
    int32_t high = 2;
    int count = 0;
    Handle* group = AlmRecords::keyRange(catalogue_, 6, &low, &high, &count);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(count, 9);  // the header and the eight user sections
    EXPECT_EQ(group[count], kNoHandle);
    EXPECT_EQ(AlmRecords::releaseKeyRange(group), 1);
    EXPECT_EQ(AlmRecords::releaseKeyRange(group), 0);

    const Handle notepad = AlmSections::open(file_, "Notepad");
    EXPECT_EQ(AlmSections::remove(file_, notepad), 1);
    AlmSections::close(notepad);
    EXPECT_EQ(AlmSections::open(file_, "Notepad"), kNoHandle);
    almutil::clearError();
}

TEST_F(RecordOperationsTest, MarksAndLanguage) {
    const Handle planner = AlmSections::open(file_, "Planner");
    int mark = -1;
    ASSERT_EQ(AlmSections::mark(planner, &mark), 1);
    EXPECT_EQ(mark, 0);
    almback::testing::setSectionMark(file_, "Planner", 1);
    AlmSections::mark(planner, &mark);
    EXPECT_EQ(mark, 1);
    // A section opened twice is one handle until closed as often.
    EXPECT_EQ(AlmSections::open(file_, "Planner"), planner);
    EXPECT_EQ(AlmSections::close(planner), 1);
    EXPECT_EQ(AlmSections::type(planner), 512u);
    AlmSections::close(planner);

    char code[8];
    ASSERT_EQ(AlmFiles::languageCode(file_, code, sizeof code), 1);
    EXPECT_STREQ(code, "1033");
    EXPECT_EQ(AlmFiles::languageCode(file_, code, 4), 0);

    const Handle r = addCategory("kept");
    EXPECT_EQ(AlmRecords::undeletable(r), 0);
    almback::testing::setUndeletable(r, true);
    EXPECT_EQ(AlmRecords::undeletable(r), 1);
    AlmRecords::release(r);
}
