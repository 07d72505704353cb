/*
 * Keeps the registry's keys and values in one SQLite file and groups the reads and writes made on
 * it into transactions. ensureOpen() has to come first: it picks the file and connection, and a
 * fresh connection checks or creates the schema and looks up the roots whose ids predefinedKey()
 * hands out. Operations and transactions then nest through the shared depth_, where only the
 * outermost level commits, and doomed_ carries an inner failure out to it. Database errors leave
 * as StoreFailure with a registry status. Nothing here takes a lock, so users of the single
 * instance must take turns.
 */
#include "platform/registry/Store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/paths/Paths.h"
#include "platform/text/Utf8.h"

namespace fs = std::filesystem;

namespace zoq::platform::registry::detail {
namespace {

// "ZOQR": marks the file as ours, so a foreign SQLite file is refused.
constexpr int kApplicationId = 0x5A4F5152;
// createSchema() accepts a store with this version or a lower one as it stands and refuses a
// higher one.
constexpr int kSchemaVersion = 1;

// The unique indexes on the folded name allow one spelling of a name per key. AUTOINCREMENT never
// hands out an id again, so the id of a deleted key cannot come to mean a new one, and seq keeps
// the order of creation.
constexpr const char* kSchema = R"sql(
CREATE TABLE keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL);
CREATE UNIQUE INDEX keys_by_parent ON keys(parent, fold);
CREATE TABLE vals(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL);
CREATE UNIQUE INDEX vals_by_key ON vals(key, fold);
)sql";

// The key HKEY_CURRENT_USER stands for: HKEY_USERS\<login name>.
std::string userName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0') {
        // pw_name points into buffer, so it is copied into the returned string before buffer goes.
        return found->pw_name;
    }
    // A user without a passwd entry gets the number as name: id 1000 becomes "1000".
    return std::to_string(geteuid());
}

LSTATUS statusFor(int rc) {
    // The low byte of an extended SQLite code is its primary code: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY.
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_ERROR:  // our statements are fixed: an error means a file not as we made it
            return ERROR_BADDB;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        default:
            return ERROR_CANTWRITE;
    }
}

// Decodes the UTF-8 sequence at `i` and steps over it; nullopt (and one byte
// stepped over) for a malformed one.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const std::size_t length = text::utf8SequenceLength(s, i);
    if (length == 0) {
        ++i;
        return std::nullopt;
    }
    const char32_t c = text::decodeUtf8(s, i, length);
    i += length;
    return c;
}

// Maps one code point to one code point for ASCII, Latin, Greek and Cyrillic letters; others stay
// as they are. The result is stored in the fold columns, so a changed mapping would no longer find
// rows written with the old one.
char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 0x20;
    }
    if (c < 0x80) {
        return c;
    }
    // U+00F7 is the division sign; shifted, it would become the multiplication sign U+00D7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower case on even/odd code points,
        // except in two runs where the pairing is shifted by one.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            // Here the capitals are odd: U+013A becomes U+0139.
            return c % 2 == 0 ? c - 1 : c;
        }
        // These have no partner in the pairing. U+017F, for one, is odd and would otherwise turn
        // into U+017E, an unrelated letter.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;
        }
        return c % 2 == 1 ? c - 1 : c;
    }
    // U+03C2, the final sigma, has no capital 0x20 below it, so it stays distinct from the
    // ordinary sigma.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return c - 0x20;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return c - 0x20;
    }
    // This row lies 0x50 above its capitals: U+0451 becomes U+0401.
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c;
}

}  // namespace

// Gives the form in which names are compared and indexed. Malformed bytes pass through unchanged,
// so two names that differ only in such bytes remain two names.
std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t start = i;
        if (const auto c = decode(name, i)) {
            text::appendUtf8(out, upper(*c));
        } else {
            out += name[start];  // malformed: kept as the byte it is
        }
    }
    return out;
}

// --- Store ---

Store& Store::instance() {
    static Store store;
    return store;
}

Store::~Store() {
    if (db_ != nullptr && pid_ != getpid()) {
        db_->abandon();  // the parent's connection: never closed by a child
    }
}

StoreFailure Store::failureFor(const sqlite::Error& error) const {
    std::string message = "registry \"" + file_.string() + "\": ";
    // A failed open is ERROR_CANTOPEN whatever code SQLite gave; other errors go through
    // statusFor().
    if (error.context == "open") {
        return StoreFailure{ERROR_CANTOPEN, message + "cannot open: " + error.message};
    }
    message += error.message;
    if (error.damaged()) {
        message += " (the file is damaged or is not a registry database)";
    }
    message += " [" + error.context + "]";
    return StoreFailure{statusFor(error.code), std::move(message)};
}

void Store::ensureOpen() {
    if (db_ != nullptr && pid_ != getpid()) {
        // A connection inherited through fork() must never be used or closed
        // by the child: leave it and open a fresh one.
        db_->abandon();
        // The copied depth_ and doomed_ describe the parent's transaction, which the child has no
        // part in.
        db_.reset();
        depth_ = 0;
        doomed_ = false;
    }
    if (depth_ > 0) {
        return;  // a transaction keeps its file
    }
    // The data root is asked for on each call outside a transaction, so a changed root moves the
    // store to another file.
    fs::path file;
    try {
        file = paths::dataRoot() / kRegistryFileName;
    } catch (const std::exception& e) {
        throw StoreFailure{ERROR_CANTOPEN, std::string("registry: no data root: ") + e.what()};
    }
    if (db_ != nullptr && file == file_) {
        return;
    }
    close();
    // Compared before file_ is overwritten. After a fork the path is normally the same, and
    // generation_ then stays as it was.
    const bool sameFile = file == file_;
    file_ = file;
    open(file);
    if (!sameFile) {
        ++generation_;
    }
}

namespace {

// The store holds the user's logins and other private settings: it and the
// journal files the database makes beside it (with the store's own mode) are
// the user's alone, whatever the umask, and a store of an older version that
// was left readable by others is closed to them.
void makeStorePrivate(const fs::path& file) {
    // Must run before SQLite opens the file: closing any descriptor of a file drops the POSIX
    // locks the process holds on it, and SQLite relies on those. The mode given to open() counts
    // only for a new file, hence the fchmod() for an existing one.
    if (const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        fd >= 0) {
        fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path journal = file.string() + suffix;
        // Without O_CREAT, a journal file that does not exist is skipped, not created.
        if (const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
            fchmod(fd, 0600);
            ::close(fd);
        }
    }
}

}  // namespace

void Store::open(const fs::path& file) {
    makeStorePrivate(file);
    pid_ = getpid();
    // Numbers the connections for stamp(), since data_version values of two connections cannot be
    // compared.
    ++connections_;
    db_ = std::make_unique<sqlite::Connection>(
        file, sqlite::OpenMode::create,
        [this](const sqlite::Error& error) { throw failureFor(error); });
    try {
        // Every commit reaches the disk: a crash must not lose settings.
        db_->useWriteAheadLog(sqlite::Durability::full);
        // Schema and roots are made in one transaction, so a failure midway leaves no half-made
        // store behind.
        db_->begin(Access::write);
        createSchema();
        bindRoots();
        db_->commit();
    } catch (...) {
        // With db_ left set, the next ensureOpen() would take this unprepared connection for a
        // ready one.
        close();
        throw;
    }
}

// Tells three cases apart: our own file is kept, a file with a foreign id or with any tables is
// refused, and an empty one gets the schema. Runs inside the write transaction of open().
void Store::createSchema() {
    std::int64_t applicationId = 0, version = 0, objects = 0;
    {
        Statement s = prepare("PRAGMA application_id");
        if (s.step()) {
            applicationId = s.integer(0);
        }
    }
    {
        Statement s = prepare("PRAGMA user_version");
        if (s.step()) {
            version = s.integer(0);
        }
    }
    {
        Statement s = prepare("SELECT count(*) FROM sqlite_master");
        if (s.step()) {
            objects = s.integer(0);
        }
    }
    if (applicationId == kApplicationId) {
        if (version > kSchemaVersion) {
            throw StoreFailure{ERROR_BADDB, "registry \"" + file_.string() +
                                                "\": made by a newer version of the suite"};
        }
        return;
    }
    if (applicationId != 0 || objects != 0) {
        throw StoreFailure{ERROR_BADDB, "registry \"" + file_.string() +
                                            "\": the file is another program's database, "
                                            "not a registry database"};
    }
    db_->exec(kSchema);
    db_->exec("PRAGMA application_id=1515147602");
    db_->exec("PRAGMA user_version=1");
    static_assert(kApplicationId == 1515147602 && kSchemaVersion == 1);
}

// Runs on every open and adds only what is missing. The roots hang below parent 0, which is no
// key's id because SQLite numbers rows from 1.
void Store::bindRoots() {
    machine_ = ensurePath(0, {"HKEY_LOCAL_MACHINE"});
    users_ = ensurePath(0, {"HKEY_USERS"});
    const std::int64_t software = ensurePath(machine_, {"SOFTWARE"});
    classes_ = ensurePath(software, {"Classes"});
    currentUser_ = ensurePath(users_, {userName()});
    protected_ = {machine_, users_, software, classes_, currentUser_};
}

// Walks down one name at a time and returns the id of the last. The caller needs a write
// transaction around it, or another process could add the same key between the look-up and the
// insert, which the unique index would then reject.
std::int64_t Store::ensurePath(std::int64_t parent, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        const auto child = findChild(parent, name);
        parent = child ? *child : addChild(parent, name);
    }
    return parent;
}

// Compares folded names, so "software" finds the key stored as "SOFTWARE".
std::optional<std::int64_t> Store::findChild(std::int64_t parent, std::string_view name) {
    Statement s = prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    s.bind(1, parent).bind(2, foldName(name));
    if (s.step()) {
        return s.integer(0);
    }
    return std::nullopt;
}

std::int64_t Store::addChild(std::int64_t parent, std::string_view name) {
    Statement s = prepare("INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    s.bind(1, parent).bind(2, name).bind(3, foldName(name));
    s.run();
    // Read before any other insert on this connection, which would replace it.
    return lastInsertId();
}

void Store::close() {
    db_.reset();
    depth_ = 0;
    doomed_ = false;
}

Statement Store::prepare(const char* sql) {
    return db_->cached(sql);
}

std::int64_t Store::lastInsertId() const {
    return db_->lastInsertId();
}

int Store::changes() const {
    return db_->changes();
}

// Two equal stamps mean that nothing was written in between. data_version moves only for commits
// made through other connections, so ownWrites_ covers our own writes and connections_ a reopened
// file.
Store::Stamp Store::stamp() {
    Stamp stamp{connections_, ownWrites_, 0};
    Statement s = prepare("PRAGMA data_version");
    if (s.step()) {
        stamp.dataVersion = s.integer(0);
    }
    return stamp;
}

// The outermost operation begins a real transaction, a nested write sets a savepoint, and a nested
// read is only counted. When this throws, depth_ has not been raised, so endOperation() must not
// follow.
void Store::beginOperation(Access access) {
    if (access == Access::write) {
        // Counted here and again at the end, so a stamp taken during the write equals neither one
        // from before nor one from after it.
        ++ownWrites_;
    }
    if (depth_ == 0) {
        db_->begin(access);
    } else if (access == Access::write) {
        if (!db_->inTransaction()) {
            // SQLite rolled the surrounding transaction back after an error; a
            // savepoint now would start and commit a transaction of its own.
            doomed_ = true;
            throw StoreFailure{ERROR_CANTWRITE, "registry \"" + file_.string() +
                                                    "\": transaction already rolled back"};
        }
        // Nested savepoints may share a name: SQLite takes the innermost one that matches.
        db_->savepoint("operation");
    }
    ++depth_;
}

void Store::endOperation(Access access, bool keep) {
    // Lowered first, so that the count is right even if the commit below throws.
    --depth_;
    if (access == Access::write) {
        ++ownWrites_;
    }
    const bool inTransaction = db_->inTransaction();
    if (depth_ == 0) {
        if (!inTransaction) {
            return;  // SQLite already rolled back after an error
        }
        if (keep) {
            db_->commit();
        } else {
            db_->rollback();
        }
        return;
    }
    if (access != Access::write) {
        return;
    }
    if (!inTransaction) {
        doomed_ = true;  // the outer transaction is gone
        return;
    }
    // ROLLBACK TO undoes the writes but leaves the savepoint in place, so the RELEASE below is
    // needed in both cases.
    if (!keep) {
        db_->execQuietly("ROLLBACK TO operation");
    }
    db_->execQuietly("RELEASE operation");
}

// An inner transaction only raises depth_ and sets no savepoint. It cannot be undone by itself,
// which is why its failure has to doom the outer one.
void Store::beginTransaction() {
    ++ownWrites_;
    if (depth_ == 0) {
        db_->begin(Access::write);
        doomed_ = false;
    }
    ++depth_;
}

LSTATUS Store::endTransaction(bool commit) {
    --depth_;
    ++ownWrites_;
    if (depth_ > 0) {
        if (!commit) {
            doomed_ = true;
        }
        // Success of an inner commit does not mean the writes are on disk; the outermost one
        // decides that.
        return ERROR_SUCCESS;
    }
    // Copied and cleared before anything can throw, so the next transaction starts clean. Example:
    // an inner transaction ends without commit at depth_ 2 and sets doomed_; the outer commit then
    // reaches depth_ 0, rolls back and throws ERROR_CANTWRITE.
    const bool doomed = doomed_;
    doomed_ = false;
    const bool inTransaction = db_->inTransaction();
    if (!commit) {
        db_->rollback();
        return ERROR_SUCCESS;
    }
    if (doomed || !inTransaction) {
        db_->rollback();
        throw StoreFailure{ERROR_CANTWRITE, "registry \"" + file_.string() +
                                                "\": transaction rolled back: a part of it "
                                                "failed or ended without commit"};
    }
    db_->commit();
    return ERROR_SUCCESS;
}

// Answers 0, the id of no key, for a handle that is not one of the roots. The ids come from
// bindRoots(), so the store must have been opened before.
std::int64_t Store::predefinedKey(HKEY key) const {
    if (key == HKEY_LOCAL_MACHINE) {
        return machine_;
    }
    if (key == HKEY_USERS) {
        return users_;
    }
    if (key == HKEY_CURRENT_USER) {
        return currentUser_;
    }
    if (key == HKEY_CLASSES_ROOT) {
        return classes_;
    }
    return 0;
}

}  // namespace zoq::platform::registry::detail
