#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/StandardFile.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "almanor/almutil/AlmDateTime.h"
#include "almanor/almutil/AlmUtil.h"

using namespace almback;
using almtest::inChild;
using almtest::openPlanner;
using almtest::PlannerFile;

namespace {

int countRows(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

std::string sectionNameAt(Handle file, int position) {
    char name[128] = "";
    AlmFiles::sectionName(file, position, name, sizeof name);
    return name;
}

// Writes one Calendar record with a text, a date-time, a byte and a list.
int writeCalendarRecord(const std::string& path, const char* text) {
    const Handle file = openPlanner(path);
    const Handle section = AlmSections::open(file, "CALENDAR");
    const Handle record = AlmRecords::create(section);
    const AlmDateTime start{2024, 2, 29, 9, 30, 0, 0};
    const uint8_t mark = 1;
    AlmFields::write(record, 9, text, -1);
    AlmFields::write(record, 7, &start, 1);
    AlmFields::write(record, 11, &mark, 1);
    AlmFields::writeElement(record, 3, 0, "Work", -1);
    AlmFields::writeElement(record, 3, 1, "Home", -1);
    const int saved = AlmRecords::save(record);
    AlmRecords::release(record);
    AlmSections::close(section);
    AlmFiles::closeFile(file);
    return saved;
}

}  // namespace

TEST(StandardFileTest, HoldsTheCatalogueSectionsAndCutouts) {
    PlannerFile planner;
    const Handle file = openPlanner(planner.path());
    ASSERT_NE(file, kNoHandle);
    // Every section in creation order, meta-sections included.
    EXPECT_EQ(AlmFiles::sectionCount(file), 1 + 8 * 2 + 6);
    EXPECT_EQ(sectionNameAt(file, 1), "__SECTIONS");
    EXPECT_EQ(sectionNameAt(file, 2), "CALENDAR");
    EXPECT_EQ(sectionNameAt(file, 3), "CalendarOptions");
    EXPECT_EQ(sectionNameAt(file, 8), "Address");
    EXPECT_EQ(sectionNameAt(file, 9), "Address Options");
    EXPECT_EQ(AlmFiles::levelHeld(file), 5);

    const Handle address = AlmSections::open(file, "Address");
    EXPECT_EQ(AlmSections::type(address), 1024u);
    // 28 cutout records: "#", "A" to "Z" and an empty text, marked -1.
    int cutouts = 0;
    for (Handle r = AlmRecords::byPosition(address, 0, kFirst); r != kNoHandle;
         r = AlmRecords::byPosition(address, 0, kNext)) {
        const auto* mark = static_cast<const int16_t*>(AlmFields::read(r, 7, 0));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(*mark, -1);
        const char* letter = static_cast<const char*>(AlmFields::readElement(r, 67, 0));
        const std::string expected = cutouts == 0    ? "#"
                                     : cutouts == 27 ? ""
                                                     : std::string(1, char('A' + cutouts - 1));
        EXPECT_STREQ(letter, expected.c_str());
        AlmRecords::release(r);
        ++cutouts;
    }
    EXPECT_EQ(cutouts, 28);
    // In letter order the tabs start at "#"; the empty one comes last.
    const Handle first = AlmRecords::byPosition(address, 67, kFirst);
    EXPECT_STREQ(static_cast<const char*>(AlmFields::read(first, 67, 0)), "#");
    const Handle last = AlmRecords::byPosition(address, 67, kLast);
    EXPECT_STREQ(static_cast<const char*>(AlmFields::read(last, 67, 0)), "");

    // The option record is keyed by the catalogue record's unique id.
    const Handle catalogue = AlmSections::open(file, "__SECTIONS");
    const Handle entry = AlmRecords::byPosition(catalogue, 6, 2);
    EXPECT_STREQ(static_cast<const char*>(AlmFields::read(entry, 3, 0)), "CALENDAR");
    const Handle options = AlmSections::open(file, "CalendarOptions");
    const Handle option = AlmRecords::byPosition(options, 0, kFirst);
    ASSERT_NE(AlmFields::read(option, 3, 0), nullptr);
    EXPECT_EQ(std::memcmp(AlmFields::read(option, 3, 0), AlmFields::read(entry, 0, 0), 8), 0);
    AlmFiles::closeFile(file);
    // Two address-type sections, each chained by 27 kind-2 links.
    EXPECT_EQ(countRows(planner.path(), "SELECT count(*) FROM links WHERE kind = 2"), 54);
}

TEST(StandardFileTest, KindOneNamesTheAddressSectionWithPrefix) {
    PlannerFile planner(1);
    const Handle file = openPlanner(planner.path());
    EXPECT_NE(AlmSections::open(file, "NAB Address"), kNoHandle);
    EXPECT_EQ(AlmSections::open(file, "Address"), kNoHandle);
    AlmFiles::closeFile(file);
}

TEST(PlannerStoreTest, ValuesWrittenInOneProcessReadBackInAnother) {
    PlannerFile planner;
    ASSERT_EQ(inChild([&] { return writeCalendarRecord(planner.path(), "Dentist") == 1 ? 0 : 1; }),
              0);

    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    const Handle record = AlmRecords::byPosition(section, 0, kLast);
    ASSERT_NE(record, kNoHandle);
    EXPECT_STREQ(static_cast<const char*>(AlmFields::read(record, 9, 0)), "Dentist");
    AlmDateTime start{};
    std::memcpy(&start, AlmFields::read(record, 7, 0), sizeof start);
    EXPECT_EQ(start.wYear, 2024);
    EXPECT_EQ(start.bMonth, 2);
    EXPECT_EQ(start.bDay, 29);
    EXPECT_EQ(start.bHour, 9);
    EXPECT_EQ(start.bMinute, 30);
    EXPECT_EQ(*static_cast<const uint8_t*>(AlmFields::read(record, 11, 0)), 1);
    // A whole list: its entries, then an empty entry.
    const char* list = static_cast<const char*>(AlmFields::read(record, 3, 0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::memcmp(list, "Work\0Home\0\0", 11), 0);
    EXPECT_STREQ(static_cast<const char*>(AlmFields::readElement(record, 3, 1)), "Home");
    // A missing value reads as null; store field 0 is the 8-byte unique id.
    EXPECT_EQ(AlmFields::read(record, 13, 0), nullptr);
    EXPECT_NE(AlmFields::read(record, 0, 0), nullptr);
    AlmRecords::release(record);
    AlmFiles::closeFile(file);
}

TEST(PlannerStoreTest, ProcessKilledInsideGuardedUpdateLeavesFileAsBefore) {
    PlannerFile planner;
    const int before = countRows(planner.path(), "SELECT count(*) FROM records");
    const int status = inChild([&] {
        const Handle file = openPlanner(planner.path());
        AlmFiles::beginUpdate(file);
        const Handle section = AlmSections::open(file, "CALENDAR");
        const Handle record = AlmRecords::create(section);
        AlmFields::write(record, 9, "lost", -1);
        AlmRecords::save(record);
        raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(status, -1);
    const Handle file = openPlanner(planner.path());
    ASSERT_NE(file, kNoHandle);
    AlmFiles::closeFile(file);
    EXPECT_EQ(countRows(planner.path(), "SELECT count(*) FROM records"), before);
}

TEST(PlannerStoreTest, GuardedUpdatesNestAndRollBackInner) {
    PlannerFile planner;
    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    ASSERT_EQ(AlmFiles::beginUpdate(file), 1);
    Handle kept = AlmRecords::create(section);
    AlmFields::write(kept, 9, "kept", -1);
    AlmRecords::save(kept);
    ASSERT_EQ(AlmFiles::beginUpdate(file), 1);
    Handle dropped = AlmRecords::create(section);
    AlmFields::write(dropped, 9, "dropped", -1);
    AlmRecords::save(dropped);
    AlmFiles::endUpdate(file, 0);
    AlmFiles::endUpdate(file, 1);
    AlmRecords::release(kept);
    AlmRecords::release(dropped);
    AlmFiles::closeFile(file);
    EXPECT_EQ(countRows(planner.path(), "SELECT count(*) FROM field_values WHERE value = 'kept'"),
              1);
    EXPECT_EQ(
        countRows(planner.path(), "SELECT count(*) FROM field_values WHERE value = 'dropped'"), 0);
}

// A guarded update whose caller goes on past a failed step and ends it with
// commit must not keep the steps before the failure.
TEST(PlannerStoreTest, UpdateWithAFailedStepIsNotCommitted) {
    PlannerFile planner;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(planner.path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON field_values "
                           "WHEN NEW.value = 'refused' BEGIN SELECT RAISE(ABORT, 'full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    auto add = [&](const char* text) {
        const Handle record = AlmRecords::create(section);
        AlmFields::write(record, 9, text, -1);
        try {
            AlmRecords::save(record);
        } catch (const CAlmException&) {
        }
        AlmRecords::release(record);
    };

    ASSERT_EQ(AlmFiles::beginUpdate(file), 1);
    add("first");
    add("refused");
    EXPECT_EQ(AlmFiles::endUpdate(file, 1), 0);

    ASSERT_EQ(AlmFiles::beginUpdate(file), 1);  // the file goes on working
    add("second");
    EXPECT_EQ(AlmFiles::endUpdate(file, 1), 1);
    AlmSections::close(section);
    AlmFiles::closeFile(file);
    const auto stored = [&](const char* text) {
        return countRows(planner.path(), ("SELECT count(*) FROM field_values WHERE value = '" +
                                          std::string(text) + "'")
                                             .c_str());
    };
    EXPECT_EQ(stored("first"), 0);
    EXPECT_EQ(stored("second"), 1);
}

TEST(PlannerStoreTest, RecordUnderEditIsBusyForOthersUntilItsEditorDies) {
    PlannerFile planner;
    ASSERT_EQ(writeCalendarRecord(planner.path(), "shared"), 1);
    auto beginEditInChild = [&](bool leaveLocked) {
        return inChild([&] {
            const Handle file = openPlanner(planner.path());
            const Handle section = AlmSections::open(file, "CALENDAR");
            const Handle record = AlmRecords::byPosition(section, 0, kFirst);
            const int answer = AlmRecords::beginEdit(record);
            if (leaveLocked) {
                _exit(answer);  // dies holding the lock
            }
            AlmRecords::release(record);
            return answer;
        });
    };
    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    const Handle record = AlmRecords::byPosition(section, 0, kFirst);
    ASSERT_EQ(AlmRecords::beginEdit(record), 1);
    EXPECT_EQ(beginEditInChild(false), 2);
    ASSERT_EQ(AlmRecords::cancelEdit(record), 1);
    EXPECT_EQ(beginEditInChild(false), 1);
    // A child that dies holding the lock does not keep the record busy.
    EXPECT_EQ(beginEditInChild(true), 1);
    EXPECT_EQ(AlmRecords::beginEdit(record), 1);
    AlmRecords::release(record);
    AlmFiles::closeFile(file);
}

TEST(PlannerStoreTest, CursorsFollowTheIndexOrder) {
    PlannerFile planner;
    for (const char* text : {"b", "c", "a"}) {
        ASSERT_EQ(writeCalendarRecord(planner.path(), text), 1);
    }
    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    auto textAt = [&](int index, int position) -> std::string {
        const Handle r = AlmRecords::byPosition(section, index, position);
        if (r == kNoHandle) {
            return "<none>";
        }
        std::string text = static_cast<const char*>(AlmFields::read(r, 9, 0));
        AlmRecords::release(r);
        return text;
    };
    // Index 0 is creation order; index 9 orders by the text.
    EXPECT_EQ(textAt(0, kFirst), "b");
    EXPECT_EQ(textAt(0, kLast), "a");
    EXPECT_EQ(textAt(9, kFirst), "a");
    EXPECT_EQ(textAt(9, kNext), "b");
    EXPECT_EQ(textAt(9, kCurrent), "b");
    EXPECT_EQ(textAt(9, kNext), "c");
    EXPECT_EQ(textAt(9, kNext), "<none>");
    EXPECT_EQ(textAt(9, kPrevious), "b");
    EXPECT_EQ(textAt(9, 3), "c");
    EXPECT_EQ(textAt(9, 4), "<none>");
    // Records saved here or by another process join the order at once.
    ASSERT_EQ(inChild([&] { return writeCalendarRecord(planner.path(), "d") == 1 ? 0 : 1; }), 0);
    EXPECT_EQ(textAt(9, kLast), "d");
    const Handle record = AlmRecords::create(section);
    AlmFields::write(record, 9, "aa", -1);
    AlmRecords::save(record);
    AlmRecords::release(record);
    EXPECT_EQ(textAt(9, 2), "aa");
    AlmFiles::closeFile(file);
}

TEST(PlannerStoreTest, WritesCheckTheFieldAndTheEdit) {
    PlannerFile planner;
    ASSERT_EQ(writeCalendarRecord(planner.path(), "x"), 1);
    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    const Handle record = AlmRecords::byPosition(section, 0, kFirst);
    // Not in edit: the write is refused.
    EXPECT_THROW(AlmFields::write(record, 9, "y", -1), CAlmException);
    ASSERT_EQ(AlmRecords::beginEdit(record), 1);
    EXPECT_THROW(AlmFields::write(record, 500, "y", -1), CAlmException);
    EXPECT_THROW(AlmFields::write(record, 0, "12345678", 8), CAlmException);
    // A fixed-size value always has its type's size, whatever length is given.
    const int32_t value = 0x01020304;
    EXPECT_EQ(AlmFields::write(record, 16, &value, 1), 1);
    EXPECT_EQ(*static_cast<const int32_t*>(AlmFields::read(record, 16, 0)), value);
    AlmRecords::release(record);
    AlmFiles::closeFile(file);
}

TEST(PlannerStoreTest, ForeignOrDamagedFilesAreErrors) {
    zoq::test::TempHome home;
    const std::string garbage = (home.path() / "garbage.alm").string();
    std::ofstream(garbage) << std::string(4096, '\x5a');
    const std::string foreign = (home.path() / "foreign.alm").string();
    sqlite3* db = nullptr;
    sqlite3_open(foreign.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string truncated = (home.path() / "truncated.alm").string();
    makeStandardFile(truncated, 2);
    std::filesystem::resize_file(truncated, 1000);
    const std::string empty = (home.path() / "empty.alm").string();
    std::ofstream(empty).flush();

    for (const std::string& path :
         {garbage, foreign, truncated, empty, (home.path() / "missing.alm").string()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(openPlanner(path), CAlmException);
        EXPECT_NE(almutil::lastErrorNumber(), 0);
    }
}

TEST(PlannerStoreTest, ChangeCheckSeesCommitsOfOtherProcesses) {
    PlannerFile planner;
    const Handle file = openPlanner(planner.path());
    static int calls = 0;
    static Handle seen = 0;
    calls = 0;
    ASSERT_EQ(AlmFiles::registerChange(
                  file, [](int, Handle key) { return ++calls, seen = key, 0; }, 0, 0),
              1);
    AlmFiles::changeCheck(0);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(inChild([&] { return writeCalendarRecord(planner.path(), "new") == 1 ? 0 : 1; }), 0);
    AlmFiles::changeCheck(0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, file);
    AlmFiles::changeCheck(0);
    EXPECT_EQ(calls, 1);
    AlmFiles::closeFile(file);
}

TEST(PlannerStoreTest, SavingARecordDeletedMeanwhileFailsAndLeavesNoValues) {
    PlannerFile planner;
    ASSERT_EQ(writeCalendarRecord(planner.path(), "x"), 1);
    const Handle file = openPlanner(planner.path());
    const Handle section = AlmSections::open(file, "CALENDAR");
    const Handle record = AlmRecords::byPosition(section, 0, kFirst);
    ASSERT_EQ(AlmRecords::beginEdit(record), 1);
    // Another process deletes the section's records under the edit.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(planner.path().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM field_values WHERE record IN (SELECT id FROM records "
                           "WHERE section = (SELECT id FROM sections WHERE name = 'CALENDAR'));"
                           "DELETE FROM records WHERE section = "
                           "(SELECT id FROM sections WHERE name = 'CALENDAR')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    AlmFields::write(record, 9, "edited", -1);
    EXPECT_THROW(AlmRecords::save(record), CAlmException);
    EXPECT_EQ(countRows(planner.path(),
                        "SELECT count(*) FROM field_values WHERE record NOT IN "
                        "(SELECT id FROM records)"),
              0);
    AlmRecords::release(record);
    AlmSections::close(section);
    AlmFiles::closeFile(file);
}
