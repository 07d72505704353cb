#include "platform/registry/Store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/text/Utf8.h"

namespace fs = std::filesystem;

namespace zoq::platform::registry::detail {
namespace {

// "ZOQR": marks the file as ours, so a foreign SQLite file is refused.
constexpr int kApplicationId = 0x5A4F5152;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;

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
        return found->pw_name;
    }
    return std::to_string(geteuid());
}

LSTATUS statusFor(int rc) {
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

char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 0x20;
    }
    if (c < 0x80) {
        return c;
    }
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
            return c % 2 == 0 ? c - 1 : c;
        }
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;
        }
        return c % 2 == 1 ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return c - 0x20;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c;
}

}  // namespace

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

// --- Statement ---

Statement::~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBlob(int index, std::span<const BYTE> data) {
    if (data.empty()) {
        sqlite3_bind_zeroblob(stmt_, index, 0);
    } else {
        sqlite3_bind_blob64(stmt_, index, data.data(), data.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    store_.fail(rc, sqlite3_sql(stmt_));
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string_view Statement::text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) {
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::span<const BYTE> Statement::blob(int column) const {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
    if (data == nullptr) {
        return {};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

// --- Store ---

Store& Store::instance() {
    static Store store;
    return store;
}

Store::~Store() {
    if (pid_ == getpid()) {
        close();
    }
}

void Store::fail(int rc, std::string_view what) const {
    std::string message = "registry \"" + file_.string() + "\": ";
    if (db_ != nullptr && sqlite3_errcode(db_) == rc) {
        message += sqlite3_errmsg(db_);
    } else {
        message += sqlite3_errstr(rc);
    }
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
        message += " (the file is damaged or is not a registry database)";
    }
    message += " [";
    message += what;
    message += "]";
    throw StoreFailure{statusFor(rc), std::move(message)};
}

void Store::ensureOpen() {
    if (db_ != nullptr && pid_ != getpid()) {
        // A connection inherited through fork() must never be used or closed
        // by the child: leave it and open a fresh one.
        statements_.clear();
        db_ = nullptr;
        depth_ = 0;
        doomed_ = false;
    }
    if (depth_ > 0) {
        return;  // a transaction keeps its file
    }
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
    const bool sameFile = file == file_;
    file_ = file;
    open(file);
    if (!sameFile) {
        ++generation_;
    }
}

void Store::open(const fs::path& file) {
    const int rc = sqlite3_open_v2(
        file.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    pid_ = getpid();
    if (rc != SQLITE_OK) {
        const std::string message = "registry \"" + file.string() + "\": cannot open: " +
                                    (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        close();
        throw StoreFailure{ERROR_CANTOPEN, message};
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        // Switching a new file to WAL can meet another process doing the same;
        // the busy handler does not cover that, so retry for a while.
        for (int attempt = 0;; ++attempt) {
            const int walRc =
                sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (walRc == SQLITE_OK) {
                break;
            }
            if ((walRc & 0xff) != SQLITE_BUSY || attempt == 1000) {
                fail(walRc, "PRAGMA journal_mode");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Every commit reaches the disk: a crash must not lose settings.
        exec("PRAGMA synchronous=FULL");
        exec("BEGIN IMMEDIATE");
        createSchema();
        bindRoots();
        exec("COMMIT");
    } catch (...) {
        close();
        throw;
    }
}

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
    exec(kSchema);
    exec("PRAGMA application_id=1515147602");
    exec("PRAGMA user_version=1");
    static_assert(kApplicationId == 1515147602 && kSchemaVersion == 1);
}

void Store::bindRoots() {
    machine_ = ensurePath(0, {"HKEY_LOCAL_MACHINE"});
    users_ = ensurePath(0, {"HKEY_USERS"});
    const std::int64_t software = ensurePath(machine_, {"SOFTWARE"});
    classes_ = ensurePath(software, {"Classes"});
    currentUser_ = ensurePath(users_, {userName()});
    protected_ = {machine_, users_, software, classes_, currentUser_};
}

std::int64_t Store::ensurePath(std::int64_t parent, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        const auto child = findChild(parent, name);
        parent = child ? *child : addChild(parent, name);
    }
    return parent;
}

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
    return lastInsertId();
}

void Store::close() {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    depth_ = 0;
    doomed_ = false;
}

void Store::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, sql);
    }
}

void Store::execQuietly(const char* sql) {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

Statement Store::prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return Statement(*this, found->second);
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, sql);
    }
    statements_.emplace(sql, stmt);
    return Statement(*this, stmt);
}

std::int64_t Store::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Store::changes() const {
    return sqlite3_changes(db_);
}

void Store::beginOperation(Access access) {
    if (depth_ == 0) {
        exec(access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN");
    } else if (access == Access::write) {
        if (sqlite3_get_autocommit(db_) != 0) {
            // SQLite rolled the surrounding transaction back after an error; a
            // savepoint now would start and commit a transaction of its own.
            doomed_ = true;
            throw StoreFailure{ERROR_CANTWRITE, "registry \"" + file_.string() +
                                                    "\": transaction already rolled back"};
        }
        exec("SAVEPOINT operation");
    }
    ++depth_;
}

void Store::endOperation(Access access, bool keep) {
    --depth_;
    const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
    if (depth_ == 0) {
        if (!inTransaction) {
            return;  // SQLite already rolled back after an error
        }
        if (keep) {
            if (const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
                rc != SQLITE_OK) {
                execQuietly("ROLLBACK");
                fail(rc, "COMMIT");
            }
        } else {
            execQuietly("ROLLBACK");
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
    if (!keep) {
        execQuietly("ROLLBACK TO operation");
    }
    execQuietly("RELEASE operation");
}

void Store::beginTransaction() {
    if (depth_ == 0) {
        exec("BEGIN IMMEDIATE");
        doomed_ = false;
    }
    ++depth_;
}

LSTATUS Store::endTransaction(bool commit) {
    --depth_;
    if (depth_ > 0) {
        if (!commit) {
            doomed_ = true;
        }
        return ERROR_SUCCESS;
    }
    const bool doomed = doomed_;
    doomed_ = false;
    const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
    if (!commit) {
        if (inTransaction) {
            execQuietly("ROLLBACK");
        }
        return ERROR_SUCCESS;
    }
    if (doomed || !inTransaction) {
        if (inTransaction) {
            execQuietly("ROLLBACK");
        }
        throw StoreFailure{ERROR_CANTWRITE, "registry \"" + file_.string() +
                                                "\": transaction rolled back: a part of it "
                                                "failed or ended without commit"};
    }
    if (const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        execQuietly("ROLLBACK");
        fail(rc, "COMMIT");
    }
    return ERROR_SUCCESS;
}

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
