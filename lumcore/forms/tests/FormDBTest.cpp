/*
 * These tests check how a form's fields become a database table and rows through an ODBC library
 * that FormDB loads by name at run time. Success is tested with the real driver manager and an
 * SQLite file, which is then read back directly through sqlite3 so that FormDB is not its own
 * witness. Failures use a fake driver manager whose answer to connecting is set from the test and
 * which refuses each statement, or a library without ODBC functions. The fake's settings and
 * handle count live in the loaded library, so tests that change the answer to connecting put it
 * back at the end.
 */
#include "lumcore/forms/FormDB.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/Field.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/Requirement.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

namespace fs = std::filesystem;

// Expects `operation` to throw SQLException with `code` and `message`.
template <class Operation>
void expectSqlFailure(Operation&& operation, int code, const std::string& message) {
    try {
        operation();
        // Records a failure without leaving the function, so callers that check several failures
        // in a row go on to the next.
        ADD_FAILURE() << "no exception";
    } catch (const SQLException& e) {
        EXPECT_EQ(e.getReturnCode(), code);
        EXPECT_EQ(e.getMessage(), message);
    }
}

// Builds one row of two columns. Type 12 with length 30 shows up as VARCHAR(30) in the CREATE
// statement, and type 605 as CURRENCY.
HandleVector<Field> nameAndAmount(const std::string& name, const std::string& amount) {
    HandleVector<Field> fields;
    Handle<Field> text = makeHandle<StringField>(12, 0, BoundingBox(), "Name", "", 30);
    text->setValue(name);
    Handle<Field> money = makeHandle<CurrencyField>(605, 0, BoundingBox(), "Amount", "");
    money->setValue(amount);
    fields.add(text);
    fields.add(money);
    return fields;
}

constexpr zoq::test::Requirement sqliteOdbc{"the SQLite ODBC driver", "libsqliteodbc"};

// A data source "forms" on an SQLite file, configured only in a private folder.
class FormDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver's path is a macro set by the build, and a value containing NOTFOUND counts as
        // having no driver.
        const bool found = std::string(SQLITE_ODBC_DRIVER).find("NOTFOUND") == std::string::npos;
        if (!zoq::test::have(sqliteOdbc, found)) {
            return;
        }
        // The driver manager unloads the driver and its own set-up library
        // after each connection, and what they allocated for the process is
        // lost each time: kept loaded here, the leak check sees only ours.
        // Kept loaded, the set-up library reads its configuration once, so
        // every test shares one folder and starts from an empty database.
        std::ofstream(dir / "odbcinst.ini")
            << "[SQLite3]\nDriver=" << SQLITE_ODBC_DRIVER << "\nDontDLClose=1\n";
        // The returned handle is not needed: RTLD_NODELETE keeps the library in memory even if it
        // is closed elsewhere.
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        // Removing a file that does not exist is no error, so this also works for the first test.
        fs::remove(database);
        std::ofstream(dir / "odbc.ini")
            << "[forms]\nDriver=SQLite3\nDatabase=" << database.string() << "\n";
    }

    // Returns each row as its columns joined by "|", with NULL shown as empty text. It uses EXPECT
    // because the ASSERT macros can't be used in a function that returns a value.
    std::vector<std::string> rows(const std::string& sql) const {
        sqlite3* db = nullptr;
        std::vector<std::string> out;
        EXPECT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        // After a failed prepare the statement is null, so the loop is skipped; sqlite3_finalize
        // accepts null.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                row +=
                    (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(row);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }

    static const zoq::test::TempDir& sharedFolder() {
        // Created on first use and kept until the process ends, so the tests get the same folder.
        static const zoq::test::TempDir folder;
        return folder;
    }

    // Members are initialised in the order of declaration: dir must come before database and the
    // two environment settings, which are built from it. The variables are thus in place before
    // SetUp() and any connection.
    const zoq::test::TempDir& dir = sharedFolder();
    fs::path database = dir / "forms.db";
    zoq::test::ScopedEnv sysIni{"ODBCSYSINI", dir.path().string()};
    zoq::test::ScopedEnv ini{"ODBCINI", (dir / "odbc.ini").string()};
    // Belongs to the fixture, so it outlives the FormDB objects in the test bodies that hold its
    // address.
    std::ostringstream log;
};

TEST_F(FormDBTest, CreatesTheTableAndInsertsRowsUnchanged) {
    FormDB db("libodbc.so.2", &log);
    db.connectDB("forms", "", "secret-password");
    HandleVector<Field> fields = nameAndAmount("O'Neil", "1250");
    db.createDB(fields, "Orders");
    db.updateDB(fields, "Orders", true);
    // This value would break out of a quoted literal. It must arrive in the table as plain text,
    // which works because values are bound to the ? markers and never put into the statement.
    HandleVector<Field> second = nameAndAmount("Robert'); DROP TABLE \"Orders\";--", "7");
    // A copy shares the open connection: it inserts without a connectDB() call of its own. The
    // last argument, false here, leaves out the column names, as the logged statements show.
    FormDB copy = db;
    copy.updateDB(second, "Orders", false);
    db.disconnectDB();
    // A second disconnect must do nothing and not throw.
    db.disconnectDB();

    EXPECT_EQ(rows("SELECT sql FROM sqlite_master WHERE name = 'Orders'"),
              std::vector<std::string>{
                  "CREATE TABLE \"Orders\" (\"Name\" VARCHAR(30), \"Amount\" CURRENCY)"});
    EXPECT_EQ(rows("SELECT Name, Amount FROM Orders"),
              (std::vector<std::string>{"O'Neil|1250", "Robert'); DROP TABLE \"Orders\";--|7"}));
    // The log holds the statements with their markers, so the values are not in it, and the
    // password must not be either.
    EXPECT_EQ(log.str(),
              "FormDB::createDB :\n\tCREATE TABLE \"Orders\" (\"Name\" VARCHAR(30), \"Amount\" "
              "CURRENCY)\n"
              "FormDB::updateDB :\n\tINSERT INTO \"Orders\" (\"Name\", \"Amount\") VALUES (?, ?)\n"
              "FormDB::updateDB :\n\tINSERT INTO \"Orders\" VALUES (?, ?)\n");
    EXPECT_EQ(log.str().find("secret"), std::string::npos);
}

TEST_F(FormDBTest, IdentifiersThatCannotBeDelimitedAreRefusedBeforeAnyStatement) {
    FormDB db("libodbc.so.2", &log);
    db.connectDB("forms", "", "");
    HandleVector<Field> fields = nameAndAmount("a", "1");
    // A quote, an empty name and an embedded NUL. The explicit length 3 keeps the characters from
    // the NUL on, which a plain C string would cut off.
    for (const std::string& table :
         {std::string("Or\"ders"), std::string(), std::string("a\0b", 3)}) {
        expectSqlFailure([&] { db.createDB(fields, table); }, -1,
                         "Invalid identifier for a table or column: " + table);
        expectSqlFailure([&] { db.updateDB(fields, table, true); }, -1,
                         "Invalid identifier for a table or column: " + table);
    }
    fields.at(1)->setValue("x");
    // A bad column after two good ones must refuse the whole statement, and the empty log below
    // shows that it was never issued.
    Handle<Field> bad = makeHandle<NumberField>(4, 0, BoundingBox(), "Am\"ount", "");
    fields.add(bad);
    expectSqlFailure([&] { db.createDB(fields, "T"); }, -1,
                     "Invalid identifier for a table or column: Am\"ount");
    EXPECT_EQ(log.str(), "");
    db.disconnectDB();
    // Opening the file through sqlite3 creates it if needed, so the query works even when nothing
    // was ever written.
    EXPECT_TRUE(rows("SELECT name FROM sqlite_master").empty());
}

TEST_F(FormDBTest, UnusableLibrariesFailBeforeAnyCall) {
    HandleVector<Field> fields = nameAndAmount("a", "1");
    // Constructing with an unusable library does not fail; the error comes with the first
    // operation and includes the loader's own text.
    FormDB missing((dir / "libnothing.so").string(), &log);
    expectSqlFailure([&] { missing.connectDB("forms", "", ""); }, -1,
                     "Unable to load ODBC library " + (dir / "libnothing.so").string() + ": " +
                         (dir / "libnothing.so").string() +
                         ": cannot open shared object file: No such file or directory");
    // This library exists and loads but has no ODBC functions, so the message names the first one
    // that was looked up. Updating without a connection meets the same check, and disconnecting
    // must still pass quietly.
    FormDB lacking(FAKE_VORN, &log);
    expectSqlFailure([&] { lacking.connectDB("forms", "", ""); }, -1,
                     "ODBC library lacks SQLAllocHandle");
    expectSqlFailure([&] { lacking.updateDB(fields, "T", true); }, -1,
                     "ODBC library lacks SQLAllocHandle");
    lacking.disconnectDB();

    FormDB unconnected("libodbc.so.2", &log);
    // With a working library but no connection, the code is the driver manager's own answer, -2
    // for an invalid handle, rather than the -1 seen for library problems.
    expectSqlFailure([&] { unconnected.createDB(fields, "T"); }, -2,
                     "Unable to allocate statement handle");
}

TEST_F(FormDBTest, SuccessWithInformationIsAFailure) {
    FormDB db(FAKE_ODBC, &log);
    // The fake answers 1 (success with information) unless told otherwise. Just 0 counts as
    // connected, and the answer becomes the exception's return code.
    expectSqlFailure([&] { db.connectDB("forms", "user", "pw"); }, 1,
                     "Unable to open database connection");
}

// Handles left open by a failed operation, or by a caller that never
// disconnects, go back to the driver manager when the last copy goes.
TEST_F(FormDBTest, OpenHandlesAreFreedWithTheLastCopy) {
    const auto fake = zoq::platform::SharedLibrary::load(FAKE_ODBC);
    const auto openHandles = fake.function<int()>("FakeOdbcOpenHandles");
    // The count is compared with a starting value because the fake never sets it back to zero.
    const int before = openHandles();
    {
        FormDB refused(FAKE_ODBC, nullptr);
        EXPECT_THROW(refused.connectDB("forms", "", ""), SQLException);
    }
    EXPECT_EQ(openHandles(), before);
    // With 0 connecting succeeds, and the failure moves on to the statement, which the fake
    // refuses with -1.
    fake.function<void(short)>("FakeOdbcConnectAnswer")(0);
    {
        FormDB db(FAKE_ODBC, nullptr);
        db.connectDB("forms", "", "");
        HandleVector<Field> fields = nameAndAmount("a", "1");
        EXPECT_THROW(db.createDB(fields, "T"), SQLException);
        // Both objects go at the closing brace. Too high a count afterwards would mean a leak, too
        // low a count that a handle was freed twice.
        const FormDB copy = db;
    }
    EXPECT_EQ(openHandles(), before);
    fake.function<void(short)>("FakeOdbcConnectAnswer")(1);
}

TEST_F(FormDBTest, RefusedTablesAreExplained) {
    const auto fake = zoq::platform::SharedLibrary::load(FAKE_ODBC);
    fake.function<void(short)>("FakeOdbcConnectAnswer")(0);
    FormDB db(FAKE_ODBC, nullptr);
    db.connectDB("forms", "", "");
    // Names the fields f0, f1 and so on, except the one at index longAt, which gets 70 characters.
    // An index of -1 matches none.
    const auto fieldsNamed = [](int count, int longAt) {
        HandleVector<Field> fields;
        for (int i = 0; i < count; ++i) {
            const std::string name = i == longAt ? std::string(70, 'n') : "f" + std::to_string(i);
            fields.add(makeHandle<NumberField>(4, 0, BoundingBox(), name, ""));
        }
        return fields;
    };
    HandleVector<Field> many = fieldsNamed(83, -1);
    try {
        db.createDB(many, "T");
        ADD_FAILURE() << "no exception";
    } catch (const SQLException& e) {
        EXPECT_EQ(e.getReturnCode(), -1);
        // Compares just the beginning of the message, since the rest lists the 83 columns.
        EXPECT_EQ(e.getMessage().rfind("Unable to create database table: T, because the maximum "
                                       "number of columns 82 < the number requested 83: CREATE "
                                       "TABLE \"T\" (\"f0\" INTEGER, ",
                                       0),
                  0u)
            << e.getMessage();
    }
    // Exactly 82 columns is within the limit, so the refused statement is reported without a
    // reason.
    HandleVector<Field> limit = fieldsNamed(82, -1);
    expectSqlFailure([&] { db.createDB(limit, "T"); }, -1, "Unable to create database table: T");
    // One name of 70 characters is over the limit of 64. The message lists such names with a space
    // after each, hence the space at its end.
    HandleVector<Field> longName = fieldsNamed(3, 1);
    expectSqlFailure([&] { db.createDB(longName, "T"); }, -1,
                     "Unable to create database table: T, because these field-names have "
                     "length > 64: " +
                         std::string(70, 'n') + " ");
    // A refused update gets the bare message, with no reason added.
    expectSqlFailure([&] { db.updateDB(limit, "T", true); }, -1,
                     "Unable to update database table: T");
    fake.function<void(short)>("FakeOdbcConnectAnswer")(1);
}

}  // namespace
}  // namespace Lumora
