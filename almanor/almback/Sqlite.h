#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace almback {

// A thin RAII layer over one SQLite connection. Every failure is raised as
// an almutil error, so callers never see a half-done step.
class Database {
public:
    // Opens an existing file (create = false) or makes a new one.
    Database(const std::string& path, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    void exec(const char* sql);
    long long lastInsertId() const;
    [[noreturn]] void fail(std::string_view what) const;

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement. Values are only ever bound, never spliced into SQL.
class Statement {
public:
    Statement(const Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, long long value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);

    // True while a row is available.
    bool step();
    void run() { step(); }
    void reset();

    bool isNull(int column) const;
    bool isText(int column) const;
    bool isBlob(int column) const;
    long long integer(int column) const;
    std::string text(int column) const;
    std::vector<char> blob(int column) const;

private:
    const Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace almback
