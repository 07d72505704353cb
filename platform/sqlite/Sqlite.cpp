#include "platform/sqlite/Sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <utility>

namespace zoq::platform::sqlite {
namespace {

constexpr int kWalAttempts = 1000;
constexpr auto kWalRetryPause = std::chrono::milliseconds(10);

}  // namespace

bool Error::damaged() const {
    return primary() == SQLITE_NOTADB || primary() == SQLITE_CORRUPT;
}

bool Error::busy() const {
    return primary() == SQLITE_BUSY || primary() == SQLITE_LOCKED;
}

Failure::Failure(Error error)
    : std::runtime_error(error.context + ": " + error.message), error_(std::move(error)) {}

// --- Statement ---

Statement::~Statement() {
    if (stmt_ == nullptr) {
        return;
    }
    if (owned_) {
        sqlite3_finalize(stmt_);
    } else {
        reset();
    }
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      owned_(other.owned_) {}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data() != nullptr ? text.data() : "", text.size(),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> data) {
    if (data.empty()) {
        // A null pointer would bind NULL; an empty value stays a value.
        sqlite3_bind_zeroblob(stmt_, index, 0);
    } else {
        sqlite3_bind_blob64(stmt_, index, data.data(), data.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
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
    connection_->fail(rc, sqlite3_sql(stmt_));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool Statement::isText(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
}

bool Statement::isBlob(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_BLOB;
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

std::span<const std::uint8_t> Statement::blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    if (data == nullptr) {
        return {};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

// --- Connection ---

Connection::Connection(const std::filesystem::path& file, OpenMode mode, ErrorHandler onError)
    : file_(file), onError_(std::move(onError)) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (mode == OpenMode::create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error error{rc, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), "open"};
        close();
        if (onError_) {
            onError_(error);
        }
        throw Failure(std::move(error));
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Connection::~Connection() {
    close();
}

void Connection::close() noexcept {
    for (auto& [sql, stmt] : cache_) {
        sqlite3_finalize(stmt);
    }
    cache_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Connection::abandon() noexcept {
    cache_.clear();
    db_ = nullptr;
}

void Connection::fail(int rc, std::string_view context) const {
    Error error{rc, {}, std::string(context)};
    error.message =
        db_ != nullptr && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (onError_) {
        onError_(error);
    }
    throw Failure(std::move(error));
}

void Connection::useWriteAheadLog(Durability durability) {
    for (int attempt = 0;; ++attempt) {
        const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            break;
        }
        if ((rc & 0xff) != SQLITE_BUSY || attempt == kWalAttempts) {
            fail(rc, "PRAGMA journal_mode");
        }
        std::this_thread::sleep_for(kWalRetryPause);
    }
    exec(durability == Durability::full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

void Connection::exec(const char* sql) {
    if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        fail(rc, sql);
    }
}

void Connection::execQuietly(const char* sql) noexcept {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

Statement Connection::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr); rc != SQLITE_OK) {
        fail(rc, sql);
    }
    return Statement(*this, stmt, true);
}

Statement Connection::cached(const char* sql) {
    if (const auto found = cache_.find(sql); found != cache_.end()) {
        return Statement(*this, found->second, false);
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, sql);
    }
    cache_.emplace(sql, stmt);
    return Statement(*this, stmt, false);
}

void Connection::begin(Access access) {
    exec(access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

void Connection::commit() {
    if (const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        execQuietly("ROLLBACK");
        fail(rc, "COMMIT");
    }
}

void Connection::rollback() noexcept {
    if (inTransaction()) {
        execQuietly("ROLLBACK");
    }
}

void Connection::savepoint(std::string_view name) {
    exec(("SAVEPOINT " + std::string(name)).c_str());
}

void Connection::release(std::string_view name) {
    exec(("RELEASE " + std::string(name)).c_str());
}

void Connection::rollbackTo(std::string_view name) {
    exec(("ROLLBACK TO " + std::string(name)).c_str());
}

bool Connection::inTransaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Connection::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const {
    return sqlite3_changes(db_);
}

}  // namespace zoq::platform::sqlite
