#include <sqlite3.h>

#include <cstring>
#include <set>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmUtil.h"

using almtest::ApiTest;

namespace {

class FilesTest : public ApiTest {
protected:
    FilesTest() {
        path_ = makePlanner();
        int32_t error = 0;
        session_ = init(&error);
    }
    ~FilesTest() override { AlmAPITerm(session_); }

    HALMFILE open(int32_t level, const std::string& path = {}) {
        return AlmAPIFileOpen(session_, window_, (path.empty() ? path_ : path).c_str(),
                              credentials_, level, 0);
    }

    std::string path_;
    HALMSESSION session_ = nullptr;
};

void removeCatalogueEntries(const std::string& path, const char* names) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "DELETE FROM records WHERE section = (SELECT id FROM sections WHERE name = '__SECTIONS') "
        "AND id IN (SELECT record FROM field_values WHERE field = 3 AND value IN (" +
        std::string(names) + "))";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

}  // namespace

TEST_F(FilesTest, OpenCountsReachTheBackEndCloseOnce) {
    ASSERT_NE(session_, nullptr);
    const std::size_t openBefore = almback::AlmFiles::state().open;
    HALMFILE first = open(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(open(3), first);
    EXPECT_EQ(AlmAPIFileGetPrivilege(first), 3);  // the level asked last
    const int closes = almback::AlmFiles::state().closes1118;
    EXPECT_EQ(AlmAPIFileClose(first), 1);
    EXPECT_EQ(almback::AlmFiles::state().closes1118, closes);
    EXPECT_EQ(almback::AlmFiles::state().open, openBefore + 1);
    EXPECT_EQ(AlmAPIFileClose(first), 1);
    EXPECT_EQ(almback::AlmFiles::state().closes1118, closes + 1);
    EXPECT_EQ(almback::AlmFiles::state().open, openBefore);
    EXPECT_EQ(AlmAPIFileGetPrivilege(first), -1);
}

TEST_F(FilesTest, LevelsBelowTwoOrAboveTheHeldOneAreRefused) {
    const std::size_t openBefore = almback::AlmFiles::state().open;
    EXPECT_EQ(open(1), nullptr);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0u);

    HALMFILE file = open(5);
    ASSERT_NE(file, nullptr);
    almback::AlmFiles::setGrantedLevel(almapi::fromApi(file), 3);
    AlmAPIFileClose(file);
    EXPECT_EQ(open(4), nullptr);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x8063002Cu);
    EXPECT_EQ(almback::AlmFiles::state().open, openBefore);
    HALMFILE held = open(3);
    EXPECT_NE(held, nullptr);
    // A refused open leaves the session's own open of the file alone.
    EXPECT_EQ(open(4), nullptr);
    EXPECT_EQ(AlmAPIFileGetPrivilege(held), 3);
    EXPECT_EQ(almback::AlmFiles::state().open, openBefore + 1);
    AlmAPIFileClose(held);
}

TEST_F(FilesTest, BadSessionsAndFilesAreErrors) {
    EXPECT_EQ(AlmAPIFileOpen(nullptr, window_, path_.c_str(), credentials_, 5, 0), nullptr);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x80630009u);
    EXPECT_EQ(open(5, (home_.path() / "missing.alm").string()), nullptr);
    EXPECT_NE(AlmAPIGetErrorCode(), 0u);
    // A relative name resolves below the planner folder and may not leave it.
    EXPECT_EQ(open(5, "../planner.alm"), nullptr);
    EXPECT_EQ(AlmAPIFileGetPrivilege(reinterpret_cast<HALMFILE>(4711)), -1);
}

TEST_F(FilesTest, AccessChecksCompareTheRecordedLevel) {
    HALMFILE file = open(3);
    const almback::Handle handle = almapi::fromApi(file);
    EXPECT_EQ(almapi::checkFileAccess(handle, 3, true), 1);
    EXPECT_EQ(almapi::checkFileAccess(handle, 4, false), 0);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0u);
    try {
        almapi::checkFileAccess(handle, 4, true);
        ADD_FAILURE() << "no error raised";
    } catch (const CAlmException& e) {
        EXPECT_EQ(e.number(), 44);
        EXPECT_EQ(e.mode(), 2);
        ASSERT_EQ(e.extras().size(), 2u);
        EXPECT_EQ(std::get<long long>(e.extras()[0]), 2);
        EXPECT_EQ(std::get<long long>(e.extras()[1]), 5);
    }
    EXPECT_EQ(almutil::errorMode(44), -1);  // the setting lasted for the raise only
    EXPECT_EQ(almapi::checkFileAccess(12345, 5, true), 2);
    AlmAPIFileClose(file);
}

TEST_F(FilesTest, SectionEnumerationsDeliverEveryNameOnce) {
    HALMFILE file = open(5);
    static std::vector<std::string> names;
    names.clear();
    EXPECT_EQ(
        AlmAPIEnumerateSections(
            file, [](const char* name, intptr_t user) { return names.push_back(name), int(user); },
            7),
        1);
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    uint16_t position = 1;
    char name[128];
    std::vector<std::string> alt;
    while (AlmAPIEnumerateSectionsAlt(file, &position, name, sizeof name) == 1) {
        alt.push_back(name);
    }
    EXPECT_EQ(alt, names);
    EXPECT_EQ(position, 24);
    AlmAPIFileClose(file);
}

TEST_F(FilesTest, SectionClassResumesAcrossCalls) {
    removeCatalogueEntries(path_, "'Notepad', 'Anniversary', 'Phone log'");
    HALMFILE file = open(5);
    ASSERT_NE(file, nullptr);
    AlmSectionClassEntry entries[2];
    // The resume position is process-wide: run any earlier walk to its end.
    for (int32_t count = 2; AlmAPISectionClass(file, entries, &count) == 1; count = 2) {
    }
    std::vector<std::string> seen;
    const std::pair<int, int32_t> expected[] = {{1, 2}, {1, 2}, {0, 1}};
    for (const auto& [result, filled] : expected) {
        std::memset(entries, 0, sizeof entries);
        int32_t count = 2;
        EXPECT_EQ(AlmAPISectionClass(file, entries, &count), result);
        EXPECT_EQ(count, filled);
        for (int i = 0; i < count; ++i) {
            seen.push_back(entries[i].sectionName);
        }
        if (seen.size() == 2) {
            EXPECT_STREQ(entries[0].ownerName, "User");
            EXPECT_EQ(entries[0].type, 256);
            EXPECT_EQ(entries[1].type, 512);
        }
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"CALENDAR", "Planner", "To Do", "Address", "Web Address"}));
    // A fresh start after the end.
    int32_t count = 2;
    EXPECT_EQ(AlmAPISectionClass(file, entries, &count), 1);
    EXPECT_STREQ(entries[0].sectionName, "CALENDAR");
    // A capacity of 0 fills no entry.
    std::memset(entries, 0, sizeof entries);
    int32_t none = 0;
    EXPECT_EQ(AlmAPISectionClass(file, entries, &none), 1);
    EXPECT_EQ(none, 0);
    EXPECT_STREQ(entries[0].sectionName, "");
    AlmAPIFileClose(file);
}

TEST_F(FilesTest, SingleUserFlagIsKeptInTheFile) {
    HALMFILE file = open(5);
    EXPECT_EQ(AlmAPIDBGetSingleUser(file, 0), 0);
    EXPECT_EQ(AlmAPIDBSetSingleUser(file, 1), 1);
    EXPECT_EQ(AlmAPIDBGetSingleUser(file, 0), 1);
    AlmAPIFileClose(file);
    file = open(5);
    EXPECT_EQ(AlmAPIDBGetSingleUser(file, 0), 1);
    AlmAPIFileClose(file);
    EXPECT_EQ(AlmAPIDBGetSingleUser(file, 0), 0);
}

TEST_F(FilesTest, NarrowFieldDefinitionsInADamagedFileAreReadWithinTheirValues) {
    // A damaged catalogue declares its numbers as single bytes: every read
    // must stay within the one-byte values the store hands out.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE fields SET type = 1 WHERE field IN (5, 12) AND section = "
                           "(SELECT id FROM sections WHERE name = '__SECTIONS')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    HALMFILE file = open(5);
    ASSERT_NE(file, nullptr);
    AlmSectionClassEntry entries[4];
    int32_t count = 4;
    AlmAPISectionClass(file, entries, &count);
    // The types read as their low byte only, so no section is a user section.
    EXPECT_EQ(count, 0);
    AlmAPIFileClose(file);
}
