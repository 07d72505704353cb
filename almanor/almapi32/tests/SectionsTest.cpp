#include <cstring>
#include <string>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/PlannerStore.h"
#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/registry/Registry.h"

using almtest::PlannerTest;

namespace {

constexpr uint32_t kUserSection = 0xFEFFFFFCu;

std::vector<char> text(const std::string& s) {
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

std::vector<char> number(int32_t v) {
    std::vector<char> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

// Adds a user-defined calendar section to a closed planner file: its section,
// its catalogue group (header and entry) and its option record. The entry's id.
almback::UniqueId addUserSection(const std::string& path, const std::string& name, int32_t group) {
    auto store = almback::PlannerStore::open(path);
    store->begin(true);
    const long long calendar = store->section("CALENDAR")->id;
    const long long section = store->addSection(name, 256);
    for (int f = 0; f < 22; ++f) {
        store->defineField(section, *store->field(calendar, f));
    }
    const long long catalogue = store->section("__SECTIONS")->id;
    almback::RecordValues header;
    header[{3, 0}] = text(name);
    header[{5, 0}] = number(static_cast<int32_t>(kUserSection));
    header[{6, 0}] = number(group);
    store->store(0, catalogue, header);
    almback::RecordValues entry;
    entry[{3, 0}] = text(name);
    entry[{5, 0}] = number(256);
    entry[{6, 0}] = number(group);
    entry[{10, 0}] = text(name);
    const long long row = store->store(0, catalogue, entry);
    const almback::UniqueId id = store->uniqueId(row);
    almback::RecordValues option;
    std::vector<char> key(8);
    std::memcpy(key.data(), &id.serial, 4);
    std::memcpy(key.data() + 4, &id.tick, 4);
    option[{3, 0}] = key;
    store->store(0, store->section("CalendarOptions")->id, option);
    store->end(true);
    return id;
}

class SectionsTest : public PlannerTest {
protected:
    std::size_t entries() {
        std::lock_guard lock(almapi::libraryLock());
        const AlmFileEntry* entry = almapi::findFileEntry(almapi::fromApi(file_));
        return entry != nullptr ? entry->sections.size() : 0;
    }
    int errorNumber() { return static_cast<int>(AlmAPIGetErrorCode() & 0xFFFF); }
};

}  // namespace

TEST_F(SectionsTest, OpeningTwiceKeepsOneEntryThatOneCloseRemoves) {
    HALMSECTION first = AlmAPISectionOpen(file_, "CALENDAR");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AlmAPISectionOpen(file_, "CALENDAR"), first);
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(AlmAPISectionType(first), 256u);
    EXPECT_EQ(AlmAPISectionClose(first), 1);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(AlmAPISectionOpen(file_, "No such section"), nullptr);
    EXPECT_EQ(AlmAPISectionOpen(nullptr, "CALENDAR"), nullptr);
}

TEST_F(SectionsTest, CutoutStringAnswersItsFullLength) {
    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    ASSERT_NE(address, nullptr);
    char one[1] = {'x'};
    EXPECT_EQ(AlmAPISectionGetCutoutString(address, one, 1), 28);
    EXPECT_EQ(one[0], '\0');
    char full[64];
    std::memset(full, 'x', sizeof full);
    EXPECT_EQ(AlmAPISectionGetCutoutString(address, full, sizeof full), 28);
    EXPECT_STREQ(full, "#ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    char small[5];
    EXPECT_EQ(AlmAPISectionGetCutoutString(address, small, sizeof small), 28);
    EXPECT_STREQ(small, "#ABC");

    HALMSECTION calendar = AlmAPISectionOpen(file_, "CALENDAR");
    EXPECT_EQ(AlmAPISectionGetCutoutString(calendar, full, sizeof full), -1);
    HALMSECTION web = AlmAPISectionOpen(file_, "Web Address");
    EXPECT_EQ(AlmAPISectionGetCutoutString(web, full, sizeof full), -1);
}

TEST_F(SectionsTest, AddressCountLeavesOutTheTabs) {
    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    EXPECT_EQ(AlmAPISectionRecordCount(address), 0);
    AlmAPIRecordClose(addRecord(address, {{19, "Smith"}}, {{7, 0}}));
    AlmAPIRecordClose(addRecord(address, {{19, "Jones"}}, {{7, 0}}));
    EXPECT_EQ(AlmAPISectionRecordCount(address), 2);

    // Without two of its tabs, the book reports what the back end counts.
    const almback::Handle s = almapi::fromApi(address);
    for (int i = 0; i < 3; ++i) {
        const almback::Handle tab = almback::AlmRecords::byPosition(s, 0, almback::kFirst);
        ASSERT_EQ(almback::AlmRecords::beginEdit(tab), 1);
        almback::AlmRecords::remove(tab);
        almback::AlmRecords::release(tab);
    }
    EXPECT_EQ(AlmAPISectionRecordCount(address), 27);
}

TEST_F(SectionsTest, RenameNeedsLevelThreeAndAFreeName) {
    AlmAPIFileClose(file_);
    addUserSection(path_, "Holidays", 7);
    addUserSection(path_, "Trips", 8);
    file_ = openFile(5);

    EXPECT_EQ(AlmAPISectionRename(file_, "Missing", "Other"), 1);
    EXPECT_EQ(AlmAPISectionRename(file_, "Holidays", "Trips"), 2);
    EXPECT_EQ(errorNumber(), 87);
    EXPECT_EQ(AlmAPISectionRename(file_, "Holidays", "Journeys"), 1);
    EXPECT_EQ(AlmAPISectionRename(file_, "Journeys", "Holidays"), 1);

    EXPECT_EQ(AlmAPISectionRename(nullptr, "Holidays", "Other"), 2);
    EXPECT_EQ(errorNumber(), 44);
}

TEST_F(SectionsTest, DeleteRemovesGroupOptionsAndSection) {
    AlmAPIFileClose(file_);
    const almback::UniqueId id = addUserSection(path_, "Holidays", 7);
    file_ = openFile(5);
    HALMSECTION options = AlmAPISectionOpen(file_, "CalendarOptions");
    const int32_t optionsBefore = AlmAPISectionRecordCount(options);
    HALMSECTION catalogue = AlmAPISectionOpen(file_, "__SECTIONS");
    const int32_t catalogueBefore = AlmAPISectionRecordCount(catalogue);

    EXPECT_EQ(AlmAPISectionDelete(file_, "Holidays"), 1);
    EXPECT_EQ(AlmAPISectionOpen(file_, "Holidays"), nullptr);
    EXPECT_EQ(AlmAPISectionRecordCount(options), optionsBefore - 1);
    EXPECT_EQ(AlmAPISectionRecordCount(catalogue), catalogueBefore - 2);
    uint8_t key[8];
    std::memcpy(key, &id.serial, 4);
    std::memcpy(key + 4, &id.tick, 4);
    int32_t answer = -1;
    EXPECT_EQ(AlmAPIIsUNIQIDDeleted(file_, key, &answer), 1);
    EXPECT_EQ(answer, 1);

    // Unknown names are done at once; a low level is refused.
    EXPECT_EQ(AlmAPISectionDelete(file_, "Holidays"), 1);
    AlmAPIFileClose(file_);
    file_ = openFile(2);
    EXPECT_EQ(AlmAPISectionDelete(file_, "CALENDAR"), 0);
    EXPECT_EQ(errorNumber(), 44);
}

TEST_F(SectionsTest, PlannerKeysComeAsOneTextOrDefaults) {
    HALMSECTION planner = AlmAPISectionOpen(file_, "Planner");
    ASSERT_NE(planner, nullptr);
    char buffer[128];
    int32_t size = 0;
    EXPECT_EQ(AlmAPIGetPlannerKeys(file_, planner, nullptr, 10, &size), 2);

    // No keys stored: the default names.
    EXPECT_EQ(AlmAPIGetPlannerKeys(file_, planner, buffer, sizeof buffer, &size), 1);
    EXPECT_EQ(std::string(buffer).substr(0, 15), "Red,Green,Blue,");
    EXPECT_EQ(size, static_cast<int32_t>(std::strlen(buffer)) + 3);

    HALMSECTION options = AlmAPISectionOpen(file_, "PlannerOptions");
    const almback::Handle record =
        almback::AlmRecords::byPosition(almapi::fromApi(options), 0, almback::kFirst);
    ASSERT_EQ(almback::AlmRecords::beginEdit(record), 1);
    ASSERT_EQ(FieldValueSet(record, 9, "Red\0Blue\0", 10), 1);
    almback::AlmRecords::save(record);
    almback::AlmRecords::release(record);

    EXPECT_EQ(AlmAPIGetPlannerKeys(file_, planner, buffer, sizeof buffer, &size), 1);
    EXPECT_STREQ(buffer, "Red,Blue,");
    EXPECT_EQ(size, 10);
    EXPECT_EQ(AlmAPIGetPlannerKeys(file_, planner, buffer, 9, &size), 0);
    EXPECT_EQ(size, 10);

    // A section opened elsewhere has no entry here.
    HALMSECTION calendar = AlmAPISectionOpen(file_, "CALENDAR");
    AlmAPISectionClose(calendar);
    EXPECT_EQ(AlmAPIGetPlannerKeys(file_, calendar, buffer, sizeof buffer, &size), 0);
}

TEST_F(SectionsTest, KindOneOpensTheNabSectionAsAddress) {
    AlmAPITerm(session_);
    setBackend("Kind", 1);
    const std::string path = (home_.path() / "kind1.alm").string();
    almback::makeStandardFile(path, 1);
    int32_t error = 0;
    session_ = init(&error);
    HALMFILE file = AlmAPIFileOpen(session_, window_, path.c_str(), credentials_, 5, 0);
    ASSERT_NE(file, nullptr);
    HALMSECTION address = AlmAPISectionOpen(file, "Address");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(AlmAPISectionType(address), 1024u);
    char letters[64];
    EXPECT_EQ(AlmAPISectionGetCutoutString(address, letters, sizeof letters), 28);
    EXPECT_STREQ(letters, "#ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(AlmAPIGetCurrentBackendType(), 0);
    // The tabs of kind 1 are not records.
    AlmAPIRecordClose(addRecord(address, {{19, "Smith"}}, {{7, 0}}));
    EXPECT_EQ(AlmAPISectionRecordCount(address), 29);
}

TEST_F(SectionsTest, MarkedPlannerKeepsItsKeysInAnUndatedRecord) {
    almback::testing::setSectionMark(almapi::fromApi(file_), "Planner", 1);
    HALMSECTION planner = AlmAPISectionOpen(file_, "Planner");
    const almback::Handle record = almback::AlmRecords::create(almapi::fromApi(planner));
    AlmDateTime undated{};
    AlmAPISetNoDateLow(&undated);
    almback::AlmFields::write(record, 7, &undated, sizeof undated);
    FieldValueSet(record, 2, "Red\0Blue\0", 10);
    almback::AlmRecords::save(record);
    almback::AlmRecords::release(record);

    char buffer[64];
    int32_t size = 0;
    EXPECT_EQ(AlmAPIGetPlannerKeys(file_, planner, buffer, sizeof buffer, &size), 1);
    EXPECT_STREQ(buffer, "Red,Blue,");
    EXPECT_EQ(size, 10);
}

TEST_F(SectionsTest, KindOneTakesTheLettersOfTheFilesLanguage) {
    AlmAPITerm(session_);
    setBackend("Kind", 1);
    const std::string path = (home_.path() / "german.alm").string();
    almback::makeStandardFile(path, 1);
    int32_t error = 0;
    session_ = init(&error);
    HALMFILE file = AlmAPIFileOpen(session_, window_, path.c_str(), credentials_, 5, 0);
    almback::testing::setLanguage(almapi::fromApi(file), "1031");
    HALMSECTION address = AlmAPISectionOpen(file, "Address");
    char letters[64];
    AlmAPISectionGetCutoutString(address, letters, sizeof letters);
    EXPECT_STREQ(letters, "#ABCDEFGHIJKLMNOPQRSTUVWXYZ\xc3\x84\xc3\x96\xc3\x9c");
    AlmAPISectionClose(address);

    almback::testing::setLanguage(almapi::fromApi(file), "9999");
    address = AlmAPISectionOpen(file, "Address");
    AlmAPISectionGetCutoutString(address, letters, sizeof letters);
    EXPECT_STREQ(letters, "#ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(SectionsTest, FlaggedSectionsThatWillNotOpenAreReported) {
    AlmAPIFileClose(file_);
    {
        auto store = almback::PlannerStore::open(path_);
        almback::RecordValues ghost;
        ghost[{3, 0}] = text("Ghost");
        ghost[{5, 0}] = number(256);
        ghost[{6, 0}] = number(9);
        ghost[{12, 0}] = number(8);
        store->store(0, store->section("__SECTIONS")->id, ghost);
        // The address book keys its word index on field 17.
        const long long options = store->section("Address Options")->id;
        const long long row = store->ordered(options, 0).front();
        almback::RecordValues values = store->load(row);
        values[{6, 0}] = number(17);
        store->store(row, options, values);
    }
    file_ = openFile(5);
    almutil::clearError();
    EXPECT_EQ(AlmAPISectionOpen(file_, "Ghost"), nullptr);
    EXPECT_EQ(errorNumber(), 18);

    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    std::lock_guard lock(almapi::libraryLock());
    const AlmSectionEntry* entry = almapi::findSectionEntry(almapi::fromApi(address));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->letterField, 67);
    EXPECT_EQ(entry->cutoutKeyField, 17);
    EXPECT_EQ(entry->secondOption, 1);
}

TEST_F(SectionsTest, TabsChainedInACircleEndTheWalk) {
    const almback::Handle book = almback::AlmSections::open(almapi::fromApi(file_), "Address");
    const almback::Handle first = almback::AlmRecords::byPosition(book, 0, almback::kFirst);
    const almback::Handle last = almback::AlmRecords::byPosition(book, 0, almback::kLast);
    ASSERT_EQ(almback::AlmLinks::add(last, first, 2, 0), 1);
    almback::AlmRecords::release(first);
    almback::AlmRecords::release(last);
    almback::AlmSections::close(book);

    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    char letters[64];
    // Each of the 28 tabs once, and the walk ends where it began.
    EXPECT_EQ(AlmAPISectionGetCutoutString(address, letters, sizeof letters), 29);
    EXPECT_STREQ(letters, "#ABCDEFGHIJKLMNOPQRSTUVWXYZ#");
}
