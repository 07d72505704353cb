#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite for our stores: one connection, its prepared
// statements and its transactions, with the policy every store shares
// (write-ahead logging, a busy time-out instead of instant failures, values
// only ever bound). Failures are values; each store maps them to its codes.
namespace zoq::platform::sqlite {

// One failure: SQLite's extended result code, its text, and what was being
// done (the statement or step).
struct Error {
    int code = 0;
    std::string message;
    std::string context;

    int primary() const { return code & 0xff; }
    // The file is damaged or is not a database at all.
    bool damaged() const;
    // Another connection holds the lock for longer than the busy time-out.
    bool busy() const;
};

// What the connection throws when no handler threw first.
class Failure : public std::runtime_error {
public:
    explicit Failure(Error error);
    const Error& error() const { return error_; }

private:
    Error error_;
};

// Called with every failure; a store throws its own exception from it. When
// it returns, the connection throws Failure.
using ErrorHandler = std::function<void(const Error&)>;

enum class OpenMode { existing, create };
enum class Access { read, write };
// How hard commits reach the disk: full survives a power cut; normal may lose
// the last commits then, never the file's consistency.
enum class Durability { normal, full };

class Connection;

// A prepared statement. Owned statements are finalised when they go; a
// connection's cached ones are reset and their bindings cleared.
class Statement {
public:
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, std::span<const std::uint8_t> data);
    Statement& bindNull(int index);

    // True when a row is ready, false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run() { step(); }
    // Makes the statement ready to run again, bindings cleared.
    void reset();

    bool isNull(int column) const;
    bool isText(int column) const;
    bool isBlob(int column) const;
    std::int64_t integer(int column) const;
    // Valid until the next step, reset or column call on this column.
    std::string_view text(int column) const;
    std::span<const std::uint8_t> blob(int column) const;

private:
    friend class Connection;
    Statement(const Connection& connection, sqlite3_stmt* stmt, bool owned)
        : connection_(&connection), stmt_(stmt), owned_(owned) {}

    const Connection* connection_;
    sqlite3_stmt* stmt_;
    bool owned_;
};

class Connection {
public:
    // Waits this long for another connection's lock before failing busy.
    static constexpr int kBusyTimeoutMs = 10000;

    // Opens (or, with OpenMode::create, makes) the database file.
    Connection(const std::filesystem::path& file, OpenMode mode, ErrorHandler onError = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Write-ahead logging, so readers never wait for a writer, with the
    // given durability. Switching a new file can meet another process doing
    // the same, which the busy handler does not cover: it is retried.
    void useWriteAheadLog(Durability durability);

    void exec(const char* sql);
    // For clean-up on a failure path: runs `sql` and ignores its result.
    void execQuietly(const char* sql) noexcept;

    // A statement of its own, finalised when it goes.
    Statement prepare(const char* sql);
    // A statement kept prepared for the connection's life, keyed by the
    // text's address: pass string literals only.
    Statement cached(const char* sql);

    // Transactions. A writer's transaction takes the write lock at once, so
    // two writers never deadlock upgrading read locks. Savepoints nest.
    void begin(Access access);
    void commit();
    void rollback() noexcept;
    void savepoint(std::string_view name);
    void release(std::string_view name);
    void rollbackTo(std::string_view name);
    // False once SQLite has ended a transaction on its own (after some errors).
    bool inTransaction() const;

    std::int64_t lastInsertId() const;
    // Rows changed by the last statement.
    int changes() const;

    // For what this layer does not wrap (collations, functions).
    sqlite3* handle() const { return db_; }

    // Reports the failure `rc` of `context` to the handler, then throws.
    [[noreturn]] void fail(int rc, std::string_view context) const;

    // After fork(): the child must neither use nor close the parent's
    // connection; this drops it unclosed.
    void abandon() noexcept;

private:
    void close() noexcept;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    ErrorHandler onError_;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

}  // namespace zoq::platform::sqlite
