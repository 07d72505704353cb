#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "almanor/almutil/AlmDateTime.h"
#include "almanor/almutil/AlmUtil.h"

using namespace almback;
using almtest::openPlanner;
using almtest::PlannerFile;

namespace {

class DefineTest : public ::testing::Test {
protected:
    DefineTest() : file_(openPlanner(planner_.path())) {}
    ~DefineTest() override {
        almback::testing::clearFaults();
        AlmFiles::closeFile(file_);
    }

    void reopen() {
        AlmFiles::closeFile(file_);
        file_ = openPlanner(planner_.path());
    }
    // A section of type 4096 with the sync set's fields and key.
    Handle makeSet(const char* name) {
        EXPECT_EQ(AlmDefine::createSection(file_, name, 4096), 1);
        const Handle s = AlmSections::open(file_, name);
        const AlmFieldDefinition defs[] = {{3, "AlmSequence", 3, 1},
                                           {4, "PdaUniqId", 0x4006, 1},
                                           {5, "PdaSequence", 6, 1},
                                           {6, "Flags", 0x4003, 1}};
        EXPECT_EQ(AlmDefine::defineFields(s, defs, 4), 4);
        const int16_t key[] = {4, 0};
        EXPECT_EQ(AlmDefine::declareKey(s, 6, key), 1);
        return s;
    }
    Handle withId(Handle section, uint32_t serial, uint32_t tick) {
        const Handle r = AlmDefine::createWithoutId(section);
        const uint32_t id[2] = {serial, tick};
        AlmFields::write(r, 0, id, 1);
        return r;
    }

    PlannerFile planner_;
    Handle file_;
};

TEST_F(DefineTest, CreatedSectionsKeepTheirFieldsAndKeysInTheFile) {
    Handle s = makeSet("Partner");
    const int16_t logKey[] = {5, 7, 0};
    EXPECT_EQ(AlmDefine::declareKey(s, 3, logKey), 0);  // no field 7
    EXPECT_EQ(AlmDefine::createSection(file_, "Partner", 4096), 0);
    AlmSections::close(s);
    reopen();
    s = AlmSections::open(file_, "Partner");
    ASSERT_NE(s, kNoHandle);
    EXPECT_EQ(AlmSections::type(s), 4096u);
    EXPECT_EQ(AlmSections::fieldType(s, 4), 0x4006);
    EXPECT_EQ(AlmSections::fieldType(s, 6), 0x4003);
    char name[32];
    ASSERT_NE(AlmSections::fieldName(s, 3, name, sizeof name), 0);
    EXPECT_STREQ(name, "AlmSequence");
    int16_t fields[4];
    EXPECT_EQ(AlmDefine::keyFields(s, 6, fields, 4), 1);
    EXPECT_EQ(fields[0], 4);
    EXPECT_EQ(fields[1], 0);
    EXPECT_EQ(AlmDefine::keyFields(s, 7, fields, 4), 0);
}

TEST_F(DefineTest, CallerWrittenIdsAndTheChangeTime) {
    const Handle s = makeSet("Partner");
    const Handle a = withId(s, 7, 1234);
    const char uid[] = "\x7f\x7f\x7f";
    AlmFields::write(a, 4, uid, -1);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(AlmRecords::save(a), 1);
    const auto* id = static_cast<const uint32_t*>(AlmFields::read(a, 0, 0));
    EXPECT_EQ(id[0], 7u);
    EXPECT_EQ(id[1], 1234u);
    // Store field 2 is the change time, and it is read-only.
    const auto* changed = static_cast<const AlmDateTime*>(AlmFields::read(a, 2, 0));
    ASSERT_NE(changed, nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(changed->wYear, local.tm_year + 1900);
    EXPECT_EQ(changed->bDay, local.tm_mday);
    AlmRecords::beginEdit(a);
    const AlmDateTime other{};
    EXPECT_THROW(AlmFields::write(a, 2, &other, 1), CAlmException);
    AlmRecords::cancelEdit(a);
    // The same id again is refused; the allocator skips serials in use.
    const Handle b = withId(s, 7, 1234);
    EXPECT_THROW(AlmRecords::save(b), CAlmException);
    AlmRecords::release(b);
    const Handle c = withId(s, 1, 1);
    ASSERT_EQ(AlmRecords::save(c), 1);
    // A record of 1240 must have its id written before it is saved.
    const Handle d = AlmDefine::createWithoutId(s);
    EXPECT_THROW(AlmRecords::save(d), CAlmException);
    AlmSections::close(s);
    reopen();
    const Handle again = AlmSections::open(file_, "Partner");
    const uint32_t key[2] = {7, 1234};
    const Handle found = AlmRecords::find(again, 0, key, 8);
    ASSERT_NE(found, kNoHandle);
    EXPECT_STREQ(static_cast<const char*>(AlmFields::read(found, 4, 0)), uid);
    EXPECT_EQ(AlmSections::recordCount(again), 2);
}

TEST_F(DefineTest, FaultsRefuseCreation) {
    for (int ordinal : {1143, 1204, 1217}) {
        almback::testing::setFault(ordinal, 0);
    }
    EXPECT_EQ(AlmDefine::createSection(file_, "Refused", 4097), 0);
    almback::testing::clearFaults();
    ASSERT_EQ(AlmDefine::createSection(file_, "Refused", 4097), 1);
    const Handle s = AlmSections::open(file_, "Refused");
    almback::testing::setFault(1204, 3);
    almback::testing::setFault(1217, 0);
    const AlmFieldDefinition defs[] = {{3, "PdaName", 0x4006, 1}};
    EXPECT_EQ(AlmDefine::defineFields(s, defs, 1), 3);
    const int16_t key[] = {3, 0};
    EXPECT_EQ(AlmDefine::declareKey(s, 7, key), 0);
    EXPECT_EQ(AlmSections::fieldType(s, 3), -1);
    AlmSections::close(s);
}

}  // namespace
