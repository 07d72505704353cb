#pragma once

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <sys/types.h>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/PlannerStore.h"

// The back end's per-process tables. Internal to ALMBACK.
namespace almback {

struct DirectoryCache {
    std::filesystem::path folder;
    Handle login = kNoHandle;
};

template <typename T>
class HandleTable {
public:
    Handle add(std::unique_ptr<T> item) {
        // Ids are never 0 or 0xFFFFFFFF and never reused while live.
        do {
            next_ = next_ + 1 == kBadHandle ? 1 : next_ + 1;
        } while (items_.count(next_) != 0);
        items_[next_] = std::move(item);
        return next_;
    }
    T* find(Handle h) const {
        auto it = items_.find(h);
        return it == items_.end() ? nullptr : it->second.get();
    }
    bool remove(Handle h) { return items_.erase(h) != 0; }
    std::size_t size() const { return items_.size(); }
    // Forgets every entry without destroying it: what a forked child inherits
    // belongs to its parent (an SQLite connection must not be used or closed
    // across fork).
    void abandon() {
        for (auto& [h, item] : items_) {
            static_cast<void>(item.release());
        }
        items_.clear();
    }
    template <typename F>
    void forEach(F&& f) const {
        for (const auto& [h, item] : items_) {
            f(h, *item);
        }
    }

private:
    std::map<Handle, std::unique_ptr<T>> items_;
    Handle next_ = 0;
};

struct OpenFile {
    std::unique_ptr<PlannerStore> store;
    void* window = nullptr;
    int level = 0;
    int flags = 0;
    std::vector<ChangeDispatcher> dispatchers;
    long long seenVersion = 0;
};

struct OpenSection {
    Handle file = kNoHandle;
    long long id = 0;
    uint32_t type = 0;
    // Where a walk of an index stands: the entry's record and list element,
    // and its place in the order of the generation it was taken from, so a
    // step needs no search while the order stays.
    struct Cursor {
        long long row = 0;
        int element = 0;
        std::size_t at = 0;
        unsigned long long generation = 0;
    };
    std::map<int, Cursor> cursors;  // index -> current entry
    // The order of each index as last read, kept while the file is unchanged.
    // An index over a list field holds one entry per element.
    struct Order {
        std::vector<long long> rows;
        std::vector<int> elements;
        std::map<std::pair<long long, int>, std::size_t> places;  // (row, element) -> place
        long long dataVersion = -1;
        unsigned long long changes = 0;
        unsigned long long generation = 0;
    };
    std::map<int, Order> orders;
    int opens = 1;  // opening an open section again shares its handle
    // The brackets open on the section, innermost last (true: a write bracket).
    std::vector<bool> brackets;
};

struct OpenRecord {
    Handle section = kNoHandle;
    long long id = 0;  // 0 until a new record is first saved
    RecordValues values;
    std::map<int, std::vector<char>> wholeLists;  // read buffers of whole list fields
    // Zero-padded copies of values too short to be read as any fixed type.
    std::map<std::pair<int, int>, std::vector<char>> padded;
    bool editing = false;
    bool ownsSection = false;  // opened its section itself (a link's other end)
    bool callerId = false;     // made by 1240: the caller writes store field 0
    // The link walk of 1227 and 1228's record form: its kind and the link
    // last handed out.
    int walkKind = 0;
    long long lastLink = 0;

    // After its stored row is gone: the handle stays, as a new record that was
    // never saved, until it is released.
    void forgetStored() {
        id = 0;
        values.clear();
        wholeLists.clear();
        padded.clear();
        editing = false;
    }
};

struct LinkWalk {
    Handle section = kNoHandle;  // the section of the record walked from
    long long from = 0;
    std::vector<std::pair<long long, long long>> links;  // (link id, other end)
    std::size_t at = 0;
};

struct BackendState {
    pid_t owner = 0;  // the process these tables belong to
    std::recursive_mutex mutex;
    HandleTable<OpenFile> files;
    HandleTable<OpenSection> sections;
    HandleTable<OpenRecord> records;
    HandleTable<LinkWalk> walks;
    std::list<std::vector<Handle>> keyRanges;
    int starts = 0;
    std::map<void*, Handle> logins;  // window -> login handle
    Handle nextLogin = 0;
    std::set<std::unique_ptr<DirectoryCache>> caches;
    int lastLoginFlags = 0;
    int closes1104 = 0;
    int closes1118 = 0;
    std::map<int, long long> faults;
    // New records put on a reminder list before their first save: record -> list's section.
    std::map<Handle, Handle> unsavedReminders;
};

// The calling process's tables; a forked child starts with empty ones.
BackendState& backend();
// The forced answer of an operation under test, if any.
std::optional<long long> fault(int ordinal);

OpenFile& fileOf(Handle file);  // raises kErrorHandle when unknown
OpenSection& sectionOf(Handle section);
OpenRecord& recordOf(Handle record);
// Ends the brackets a section still holds (at its last close), committing.
void endBrackets(OpenSection& section);
// The rows of the repeat a record row belongs to, master first; empty for none.
std::vector<long long> repeatChain(PlannerStore& store, long long row);

// Lists a record that was put on a reminder list before it was first saved.
void listSavedReminder(Handle record);

}  // namespace almback
