#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlite/Sqlite.h"

namespace almback {

using Database = zoq::platform::sqlite::Connection;
using Statement = zoq::platform::sqlite::Statement;

// Field type codes as the store keeps them.
inline constexpr int kTypeByte = 1;
inline constexpr int kTypeShort = 2;
inline constexpr int kTypeLong = 3;
inline constexpr int kTypeText = 6;
inline constexpr int kTypeDateTime = 8;
inline constexpr int kTypeMemo = 16;
inline constexpr int kTypeUniqueId = 0x20;  // store field 0: the record's id, read-only
inline constexpr int kTypeIdValue = 0x21;   // an 8-byte unique id kept as a value
inline constexpr int kTypeArray = 0x400;

// The size in bytes of one value of a fixed-size base type, 0 for texts.
int fixedSize(int type);

struct FieldDef {
    int field = 0;
    std::string name;
    int type = 0;
    bool list = false;
    bool indexed = false;
};

struct SectionInfo {
    long long id = 0;
    std::string name;
    uint32_t type = 0;
    int mark = 0;
    int privilege = 0;
};

// A record's values in the host's layout, keyed by (store field, element).
// Texts are zero-terminated; fixed-size values have their type's size.
using RecordValues = std::map<std::pair<int, int>, std::vector<char>>;

struct UniqueId {
    uint32_t serial = 0;
    uint32_t tick = 0;
};

// One planner file: an SQLite database in WAL mode. Opening checks that the
// file is ours; a foreign or damaged file is an error, never a crash.
class PlannerStore {
public:
    static std::unique_ptr<PlannerStore> open(const std::string& path);
    static std::unique_ptr<PlannerStore> create(const std::string& path);
    // Use open() or create(): they check or lay out the file. `failures`
    // counts the database's refused steps (see openDatabase).
    PlannerStore(std::string path, std::unique_ptr<Database> db,
                 std::shared_ptr<unsigned long long> failures = nullptr);

    Database& db() { return *db_; }
    const std::string& path() const { return path_; }

    // Transactions nest: the outermost is a transaction, inner ones savepoints.
    // A read transaction pins one snapshot (a guarded step). An update in which
    // any step of the store failed is never committed in part: the outermost
    // end(true) rolls it all back and raises, as does a commit that fails.
    void begin(bool write);
    void end(bool commit);
    int depth() const { return static_cast<int>(depth_); }

    std::optional<std::string> meta(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);
    long long metaNumber(const std::string& key, long long fallback);

    // The store's data version: changes when another connection commits.
    long long dataVersion();
    // Counts this connection's own record writes (which the data version misses).
    unsigned long long changes() const { return changes_; }

    std::vector<SectionInfo> sections();  // in creation order
    std::optional<SectionInfo> section(const std::string& name);
    std::optional<SectionInfo> sectionById(long long id);
    long long addSection(const std::string& name, uint32_t type, int mark = 0);
    void defineField(long long section, const FieldDef& def);
    std::optional<FieldDef> field(long long section, int field);
    void declareKey(long long section, int field);

    // Record rows of a section ordered by an index (0: the unique id).
    std::vector<long long> ordered(long long section, int index);

    // The entries of an index in its order: a record, and for a list field the
    // element it stands under (one entry per non-empty element). Records
    // without a value stand last.
    struct IndexEntry {
        long long row = 0;
        int element = 0;
    };
    std::vector<IndexEntry> orderedEntries(long long section, int index, bool list);
    enum class Match { atOrAfter, equal, prefix };
    // The first entry, in the index's order, whose value matches `key` (a
    // value of `type` in the host's layout). Texts compare as the back end's
    // first comparison, or with leading blanks ignored when `collate` is set.
    std::optional<IndexEntry> findEntry(long long section, int index, bool list, int type,
                                        const std::vector<char>& key, Match match, bool collate);
    long long countEntries(long long section, int index, bool list, int type,
                           const std::vector<char>& key, Match match, bool collate);
    // The stored text of one entry ("" for a value that is no text).
    std::string entryText(long long row, int index, int element);
    // Binds a value of `type` given in the host's layout as the store keeps it.
    static void bindKey(Statement& st, int index, int type, const std::vector<char>& host);
    std::optional<long long> recordSection(long long record);
    RecordValues load(long long record);
    // Writes a record's values; a new record (id 0) gets its row and unique id.
    long long store(long long record, long long section, const RecordValues& values);
    UniqueId uniqueId(long long record);
    void addLink(long long from, long long to, int kind);
    // Links leaving `from` of `kind` (0 or -1: any), oldest first, as (link id, other end).
    std::vector<std::pair<long long, long long>> links(long long from, int kind);
    void removeLink(long long link);

    // Deletes a record with its values and links; its unique id is kept as deleted.
    void removeRecord(long long record);
    bool isDeleted(const UniqueId& id);
    std::optional<long long> recordById(long long section, const UniqueId& id);
    bool undeletable(long long record);
    void setUndeletable(long long record, bool on);
    // Deletes a section with its fields, keys and records.
    void removeSection(long long section);
    void setSectionMark(long long section, int mark);
    long long recordCount(long long section);

    // A section's reminder list: adds a saved record (once), and the listed
    // records that still exist, in listing order.
    void listReminder(long long section, long long record);
    std::vector<long long> listedReminders(long long section);

    // The edit lock: 1 granted, 2 held by another live process.
    int lockForEdit(long long record);
    void unlock(long long record);

private:
    void configure();
    UniqueId allocateId();

    std::string path_;
    std::unique_ptr<Database> db_;
    unsigned depth_ = 0;
    bool writing_ = false;
    std::shared_ptr<unsigned long long> failures_;
    unsigned long long failuresAtBegin_ = 0;  // when the outermost level began
    unsigned long long changes_ = 0;
    // Field definitions asked inside one read step, which sees one state of
    // the file: every field read asks, so reads of many records ask the file
    // only once per field. Dropped when the step ends and at every change of
    // a definition.
    std::map<std::pair<long long, int>, std::optional<FieldDef>> stepFields_;
};

}  // namespace almback
