/*
 * Stores each calendar entry as one row plus numbered description items, and finds the database
 * file through the registry. Inserting and updating write the row and its items in one
 * transaction, and loading reads both in one, so a reader does not see half an entry. Times are
 * stored as sort text, which lets SQL compare and order them as plain strings.
 */
#include "calendar/quiren/QRStore.h"

#include "calendar/quiren/QRCalendar.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

namespace sql = zoq::platform::sqlite;
namespace reg = zoq::platform::registry;

namespace qrcpp {
namespace {

// A read that finds a damaged time keeps the entry readable but empty-timed.
QRDatetime readTime(std::string_view text) {
    QRDatetime time;
    // The result can be ignored because a refused text leaves the time at its zero fields, which
    // IsSet reports as not set.
    QRDatetime::FromSortText(text, &time);
    return time;
}

std::optional<std::string> optionalText(const sql::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    // Copied, since SQLite's column text is valid only until the statement steps or resets.
    return std::string(row.text(column));
}

// Missing becomes NULL and an empty text stays an empty text, so optionalText reads back the same
// distinction.
void bindOptional(sql::Statement& statement, int index, const std::optional<std::string>& text) {
    if (text) {
        statement.bind(index, *text);
    } else {
        statement.bindNull(index);
    }
}

}  // namespace

Store::Store(const std::filesystem::path& file) : db_(file, sql::OpenMode::create) {
    db_.useWriteAheadLog(sql::Durability::full);
    // Runs on every open and leaves existing tables as they are, so a column added here does not
    // reach a database that already has the table. The key on entry and position allows one item
    // per place and also serves the ordered read in load.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS entries("
        " id INTEGER PRIMARY KEY,"
        " type INTEGER NOT NULL,"
        " begin_at TEXT NOT NULL,"
        " end_at TEXT NOT NULL,"
        " brief TEXT NOT NULL DEFAULT '',"
        " optional_attendees TEXT,"
        " required_attendees TEXT);"
        "CREATE INDEX IF NOT EXISTS entries_by_begin ON entries(begin_at);"
        "CREATE TABLE IF NOT EXISTS description_items("
        " entry INTEGER NOT NULL,"
        " position INTEGER NOT NULL,"
        " button INTEGER NOT NULL,"
        " text TEXT NOT NULL,"
        " formula TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY(entry, position));");
}

// Ignores the id of the record passed in; SQLite assigns one, which is returned.
std::int64_t Store::insert(const EntryRecord& entry) {
    db_.begin(sql::Access::write);
    try {
        sql::Statement add = db_.cached(
            "INSERT INTO entries(type, begin_at, end_at, brief, optional_attendees,"
            " required_attendees) VALUES(?, ?, ?, ?, ?, ?)");
        add.bind(1, std::int64_t{entry.type})
            .bind(2, entry.span.begin.SortText())
            .bind(3, entry.span.end.SortText())
            .bind(4, entry.brief);
        bindOptional(add, 5, entry.optionalAttendees);
        bindOptional(add, 6, entry.requiredAttendees);
        add.run();
        EntryRecord stored = entry;
        // Must be read before writeDescription, whose own inserts change the last insert id.
        stored.id = db_.lastInsertId();
        writeDescription(stored);
        db_.commit();
        return stored.id;
    } catch (...) {
        // Ends the transaction before the error goes on, so the connection stays usable for the
        // next begin.
        db_.rollback();
        throw;
    }
}

void Store::update(const EntryRecord& entry) {
    db_.begin(sql::Access::write);
    try {
        sql::Statement change = db_.cached(
            "UPDATE entries SET type = ?, begin_at = ?, end_at = ?, brief = ?,"
            " optional_attendees = ?, required_attendees = ? WHERE id = ?");
        change.bind(1, std::int64_t{entry.type})
            .bind(2, entry.span.begin.SortText())
            .bind(3, entry.span.end.SortText())
            .bind(4, entry.brief);
        bindOptional(change, 5, entry.optionalAttendees);
        bindOptional(change, 6, entry.requiredAttendees);
        // The id comes last because its placeholder stands in the WHERE clause, after the six
        // columns.
        change.bind(7, entry.id);
        change.run();
        writeDescription(entry);
        db_.commit();
    } catch (...) {
        db_.rollback();
        throw;
    }
}

// Replaces all items of the entry and relies on the caller's open transaction, as the description
// is incomplete between the delete and the last insert.
void Store::writeDescription(const EntryRecord& entry) {
    // Without the delete, an entry going from three items to one would clash at position 0 and
    // keep its old items 1 and 2.
    db_.cached("DELETE FROM description_items WHERE entry = ?").bind(1, entry.id).run();
    std::int64_t position = 0;
    for (const QRRichText::Item& item : entry.description) {
        db_.cached(
               "INSERT INTO description_items(entry, position, button, text, formula)"
               " VALUES(?, ?, ?, ?, ?)")
            .bind(1, entry.id)
            .bind(2, position++)
            .bind(3, std::int64_t{item.button ? 1 : 0})
            .bind(4, item.text)
            .bind(5, item.formula)
            .run();
    }
}

std::optional<EntryRecord> Store::load(std::int64_t id) {
    // One read transaction gives both queries the same state, so a save from another connection
    // cannot pair an old row with new items.
    db_.begin(sql::Access::read);
    try {
        sql::Statement row = db_.cached(
            "SELECT type, begin_at, end_at, brief, optional_attendees, required_attendees"
            " FROM entries WHERE id = ?");
        row.bind(1, id);
        if (!row.step()) {
            db_.commit();
            return std::nullopt;
        }
        EntryRecord entry;
        entry.id = id;
        entry.type = static_cast<int>(row.integer(0));
        entry.span = {readTime(row.text(1)), readTime(row.text(2))};
        entry.brief = std::string(row.text(3));
        entry.optionalAttendees = optionalText(row, 4);
        entry.requiredAttendees = optionalText(row, 5);
        // Only the first row was stepped, and a SELECT left unfinished would hold SQLite's read
        // transaction past the commit. The columns have been copied by now.
        row.reset();
        sql::Statement items = db_.cached(
            "SELECT button, text, formula FROM description_items WHERE entry = ?"
            " ORDER BY position");
        items.bind(1, id);
        while (items.step()) {
            entry.description.push_back(
                {items.integer(0) != 0, std::string(items.text(1)), std::string(items.text(2))});
        }
        items.reset();
        db_.commit();
        return entry;
    } catch (...) {
        db_.rollback();
        throw;
    }
}

// Two spans overlap when each begins no later than the other ends. Touching ends count: an entry
// from 10:00 to 11:00 is found for a span from 11:00 to 12:00. Entries with equal begin times come
// in id order.
std::vector<std::int64_t> Store::overlapping(const QRDatetimeRange& span, int type) {
    sql::Statement rows = db_.cached(
        "SELECT id FROM entries WHERE begin_at <= ? AND end_at >= ? AND (? = 0 OR type = ?)"
        " ORDER BY begin_at, id");
    // The bounds are crossed on purpose: the span's end limits begin_at and its begin limits
    // end_at. The type is bound twice, since each plain placeholder is a parameter of its own.
    rows.bind(1, span.end.SortText())
        .bind(2, span.begin.SortText())
        .bind(3, std::int64_t{type})
        .bind(4, std::int64_t{type});
    std::vector<std::int64_t> ids;
    while (rows.step()) {
        ids.push_back(rows.integer(0));
    }
    rows.reset();
    return ids;
}

std::filesystem::path mailDatabasePath() {
    const reg::RegKey product =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kQuirenProductKey, reg::KEY_READ);
    if (product) {
        // Used unless "Current" names another version; with "RegKey" set to "7.0", the path is
        // read from the subkey "7.0". A missing key or an empty value at the last step falls
        // through to the default path.
        std::string version = kQuirenStandInVersion;
        if (const reg::RegKey current = product.openSubKey("Current", reg::KEY_READ)) {
            if (auto name = current.queryString("RegKey"); name && !name->empty()) {
                version = *name;
            }
        }
        if (const reg::RegKey key = product.openSubKey(version, reg::KEY_READ)) {
            if (auto file = key.queryString(kQuirenMailDatabaseValue); file && !file->empty()) {
                return *file;
            }
        }
    }
    return zoq::platform::paths::dataRoot() / "Quiren" / "mail.db";
}

}  // namespace qrcpp
