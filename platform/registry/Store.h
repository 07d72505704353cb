#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/registry/Registry.h"

struct sqlite3;
struct sqlite3_stmt;

// The SQLite side of the registry, private to the library.
namespace zoq::platform::registry::detail {

// A failure of the store itself (damaged file, disk, locks), carried up to the
// public call and answered there as its status.
struct StoreFailure {
    LSTATUS status;
    std::string message;
};

enum class Access { read, write };

class Store;

// A prepared statement borrowed from the store's cache; reset when it goes.
class Statement {
public:
    Statement(Store& store, sqlite3_stmt* stmt) : store_(store), stmt_(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, std::span<const BYTE> data);

    // True when a row is ready, false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run() { step(); }

    std::int64_t integer(int column) const;
    std::string_view text(int column) const;
    std::span<const BYTE> blob(int column) const;

private:
    Store& store_;
    sqlite3_stmt* stmt_;
};

// The one connection of this process to the registry file of the current data
// root. Every use happens with mutex() held.
class Store {
public:
    static Store& instance();
    ~Store();

    std::recursive_mutex& mutex() { return mutex_; }

    // Opens the file of the current data root, or re-opens it when the data
    // root has changed since (not inside a transaction). Throws StoreFailure.
    void ensureOpen();
    // Changes whenever another file is opened: handles of an earlier one die.
    std::uint64_t generation() const { return generation_; }

    Statement prepare(const char* sql);
    std::int64_t lastInsertId() const;
    // Rows changed by the last statement.
    int changes() const;

    // Transactions. An operation outside a transaction runs in its own; inside
    // one, a writing operation runs in a savepoint so a failed call leaves
    // nothing behind.
    void beginOperation(Access access);
    void endOperation(Access access, bool keep);
    void beginTransaction();
    LSTATUS endTransaction(bool commit);

    // The key tree: a child by name (any case), and a new child.
    std::optional<std::int64_t> findChild(std::int64_t parent, std::string_view name);
    std::int64_t addChild(std::int64_t parent, std::string_view name);

    // Key ids of the predefined roots; 0 for a handle that is not one.
    std::int64_t predefinedKey(HKEY key) const;
    // Roots and the keys they hang on cannot be deleted.
    bool isProtected(std::int64_t keyId) const { return protected_.contains(keyId); }

    // Throws the StoreFailure for an SQLite result code.
    [[noreturn]] void fail(int rc, std::string_view what) const;

    // Open handles: number -> key id, rights and the generation they belong to.
    struct OpenKey {
        std::int64_t id;
        REGSAM access;
        std::uint64_t generation;
    };
    std::unordered_map<std::uintptr_t, OpenKey>& handles() { return handles_; }
    std::uintptr_t nextHandle() { return ++lastHandle_; }

private:
    Store() = default;
    void open(const std::filesystem::path& file);
    void close();
    void exec(const char* sql);
    void execQuietly(const char* sql);
    void createSchema();
    void bindRoots();
    std::int64_t ensurePath(std::int64_t parent, std::initializer_list<std::string_view> names);

    std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    pid_t pid_ = 0;
    std::uint64_t generation_ = 0;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    int depth_ = 0;        // open transactions and operations
    bool doomed_ = false;  // an inner transaction ended without commit
    std::int64_t machine_ = 0, users_ = 0, currentUser_ = 0, classes_ = 0;
    std::unordered_set<std::int64_t> protected_;
    std::unordered_map<std::uintptr_t, OpenKey> handles_;
    std::uintptr_t lastHandle_ = 0;
};

// Names compare by this form: upper case (ASCII, Latin, Greek, Cyrillic).
std::string foldName(std::string_view name);

}  // namespace zoq::platform::registry::detail
