#include "platform/sqlite/Sqlite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"

namespace zoq::platform::sqlite {
namespace {

struct StoreError {
    int code;
};

class SqliteTest : public testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(SqliteTest, FailuresReachTheHandlerAsValues) {
    std::optional<Error> seen;
    const auto remember = [&](const Error& error) { seen = error; };
    EXPECT_THROW(Connection(dir_ / "missing.db", OpenMode::existing, remember), Failure);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->primary(), 14);  // SQLITE_CANTOPEN
    EXPECT_EQ(seen->context, "open");

    { std::ofstream(dir_ / "text.db") << std::string(4096, 'x'); }
    // A store throws its own exception from the handler.
    Connection foreign(dir_ / "text.db", OpenMode::existing,
                       [](const Error& error) { throw StoreError{error.code}; });
    try {
        foreign.exec("SELECT count(*) FROM sqlite_master");
        FAIL() << "a file that is no database was read";
    } catch (const StoreError& error) {
        EXPECT_TRUE((Error{error.code, {}, {}}.damaged()));
    }
}

TEST_F(SqliteTest, BoundValuesComeBackAsStored) {
    Connection db(dir_ / "values.db", OpenMode::create);
    db.useWriteAheadLog(Durability::full);
    db.exec("CREATE TABLE t(i INTEGER, s TEXT, b BLOB)");
    const std::vector<std::uint8_t> bytes{0, 1, 0xFF};
    const std::string_view tricky = "it's; DROP TABLE t; --";
    db.prepare("INSERT INTO t VALUES(?1, ?2, ?3)")
        .bind(1, -5)
        .bind(2, tricky)
        .bindBlob(3, bytes)
        .run();
    db.prepare("INSERT INTO t VALUES(?1, ?2, ?3)").bind(1, 7).bindNull(2).bindBlob(3, {}).run();
    EXPECT_EQ(db.lastInsertId(), 2);

    Statement st = db.prepare("SELECT i, s, b FROM t ORDER BY rowid");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), -5);
    EXPECT_EQ(st.text(1), tricky);
    EXPECT_EQ(std::vector<std::uint8_t>(st.blob(2).begin(), st.blob(2).end()), bytes);
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.isNull(1));
    EXPECT_TRUE(st.isBlob(2));  // an empty blob stays a value, not NULL
    EXPECT_TRUE(st.blob(2).empty());
    EXPECT_FALSE(st.step());

    Statement mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
}

TEST_F(SqliteTest, CachedStatementsComeBackResetWithoutBindings) {
    Connection db(dir_ / "cache.db", OpenMode::create);
    db.exec("CREATE TABLE t(v)");
    for (int i = 0; i < 3; ++i) {
        db.cached("INSERT INTO t VALUES(?1)").bind(1, i).run();
    }
    {
        Statement first = db.cached("SELECT count(*), max(v) FROM t");
        ASSERT_TRUE(first.step());  // left mid-way: the next use starts afresh
    }
    Statement again = db.cached("SELECT count(*), max(v) FROM t");
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.integer(0), 3);
    EXPECT_EQ(again.integer(1), 2);
    Statement unbound = db.cached("SELECT ?1 IS NULL");
    ASSERT_TRUE(unbound.step());
    EXPECT_EQ(unbound.integer(0), 1);
}

TEST_F(SqliteTest, SavepointsUndoOnlyTheirOwnPart) {
    Connection db(dir_ / "tx.db", OpenMode::create);
    db.exec("CREATE TABLE t(v)");
    db.begin(Access::write);
    EXPECT_TRUE(db.inTransaction());
    db.exec("INSERT INTO t VALUES(1)");
    db.savepoint("inner");
    db.exec("INSERT INTO t VALUES(2)");
    db.rollbackTo("inner");
    db.release("inner");
    db.commit();
    EXPECT_FALSE(db.inTransaction());

    db.begin(Access::write);
    db.exec("INSERT INTO t VALUES(3)");
    db.rollback();

    Statement st = db.prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "1");
}

TEST_F(SqliteTest, WritersOfTwoConnectionsTakeTurns) {
    Connection a(dir_ / "shared.db", OpenMode::create);
    a.useWriteAheadLog(Durability::normal);
    a.exec("CREATE TABLE t(v)");
    Connection b(dir_ / "shared.db", OpenMode::existing);
    a.begin(Access::write);
    a.exec("INSERT INTO t VALUES(1)");
    // A reader is not held up by the writer under write-ahead logging.
    Statement count = b.prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 0);
    a.commit();
}

}  // namespace
}  // namespace zoq::platform::sqlite
