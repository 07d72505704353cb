#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/registry/Registry.h"
#include "platform/sqlite/Sqlite.h"

// The SQLite side of the registry, private to the library.
namespace zoq::platform::registry::detail {

// A failure of the store itself (damaged file, disk, locks), carried up to the
// public call and answered there as its status.
struct StoreFailure {
    LSTATUS status;
    std::string message;
};

using Access = sqlite::Access;

class Store;

// A prepared statement borrowed from the store's cache; reset when it goes.
using Statement = sqlite::Statement;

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

    // The StoreFailure for a failure of the database.
    StoreFailure failureFor(const sqlite::Error& error) const;

    // Open handles: number -> key id, rights and the generation they belong to.
    struct OpenKey {
        std::int64_t id;
        REGSAM access;
        std::uint64_t generation;
    };
    std::unordered_map<std::uintptr_t, OpenKey>& handles() { return handles_; }
    std::uintptr_t nextHandle() { return ++lastHandle_; }

    // What the store looked like: equal stamps mean no row has changed in
    // between, neither by this connection nor by a commit of another one.
    struct Stamp {
        std::uint64_t connection = 0;
        std::uint64_t ownWrites = 0;
        std::int64_t dataVersion = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp();

    // Where an enumeration by index stopped last on a handle, so that the
    // next index continues from there instead of counting rows from the
    // start. Valid only while the stamp is unchanged.
    struct EnumCursor {
        std::int64_t keyId = 0;
        std::uint64_t index = 0;
        Stamp stamp;
        std::int64_t seq = 0;  // values: the row's seq
        std::string fold;      // sub-keys: the row's folded name
    };
    struct EnumCursors {
        std::optional<EnumCursor> values, subKeys;
    };
    std::unordered_map<std::uintptr_t, EnumCursors>& cursors() { return cursors_; }

private:
    Store() = default;
    void open(const std::filesystem::path& file);
    void close();
    void createSchema();
    void bindRoots();
    std::int64_t ensurePath(std::int64_t parent, std::initializer_list<std::string_view> names);

    std::recursive_mutex mutex_;
    std::unique_ptr<sqlite::Connection> db_;
    std::filesystem::path file_;
    pid_t pid_ = 0;
    std::uint64_t generation_ = 0;
    int depth_ = 0;        // open transactions and operations
    bool doomed_ = false;  // an inner transaction ended without commit
    std::int64_t machine_ = 0, users_ = 0, currentUser_ = 0, classes_ = 0;
    std::unordered_set<std::int64_t> protected_;
    std::unordered_map<std::uintptr_t, OpenKey> handles_;
    std::uintptr_t lastHandle_ = 0;
    std::uint64_t connections_ = 0;  // connections opened so far
    // Steps of this process's writes: each start and end of a writing
    // operation or transaction, kept or rolled back (a rollback also
    // changes what an enumeration sees).
    std::uint64_t ownWrites_ = 0;
    std::unordered_map<std::uintptr_t, EnumCursors> cursors_;
};

// Names compare by this form: upper case (ASCII, Latin, Greek, Cyrillic).
std::string foldName(std::string_view name);

}  // namespace zoq::platform::registry::detail
