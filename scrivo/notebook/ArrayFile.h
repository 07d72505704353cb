#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"

namespace zoq::platform {
class RollbackJournal;
}

// One keyed record of a record file. The item turns its data into the record's
// bytes and back; whoever changes the data calls setMustWrite().
class ArrayFileItem : public Lumora::TakesHandle {
public:
    explicit ArrayFileItem(const Lumora::Bytes& key);
    ~ArrayFileItem() override = default;

    virtual std::string getTypeName() const = 0;
    // Fills the item from its record; the bytes come from the file.
    virtual void readFrom(const Lumora::Bytes& record) = 0;
    virtual Lumora::Bytes writeTo() = 0;
    virtual bool isStale() const { return false; }

    Lumora::Bytes getID() const;
    const std::string& key() const { return key_; }

    // True when the record must be read (again) before the data is used.
    bool updateDirty();

    void setMustWrite() { mustWrite_ = true; }
    bool mustWrite() const { return mustWrite_; }
    bool isLoaded() const { return loaded_; }
    std::int32_t getOffset() const { return offset_; }
    std::int32_t getSize() const { return size_; }

protected:
    // For items whose data is set in memory before their record exists, so
    // that access() does not look for a record the file does not hold yet.
    void setLoaded(bool loaded) { loaded_ = loaded; }

private:
    friend class ArrayFile;

    std::string key_;
    std::int32_t offset_ = -1;  // -1: no record yet
    std::int32_t size_ = 0;
    bool loaded_ = false;
    bool mustWrite_ = true;
};

// Names a record file's item type and makes empty items for its keys.
class ArrayFileItemFactory {
public:
    virtual ~ArrayFileItemFactory() = default;

    virtual std::string getTypeName() const = 0;
    virtual Lumora::Handle<ArrayFileItem> createItem(const Lumora::Bytes& key) = 0;
};

// An ordered list of keyed, typed records in one binary file. A save writes only
// the records that changed, in place when their size is unchanged, else into
// the best-fitting free block; unchanged records never move. Records can be
// read on first access.
//
// Every count, offset and size read from the file is checked against the
// file's length, so a damaged file is rejected with a std::range_error rather
// than read out of bounds.
class ArrayFile {
public:
    struct Block {
        std::int32_t offset;
        std::int32_t size;
        friend bool operator==(const Block&, const Block&) = default;
    };

    // The stream and the factory belong to the caller. When `file` names the
    // file the stream is open on, load() first rolls back an update that a
    // crash interrupted, and save() journals every byte it overwrites so that
    // a save that fails or is cut short leaves the file as it was.
    ArrayFile(std::iostream& stream, ArrayFileItemFactory& factory,
              std::filesystem::path file = {});
    ~ArrayFile();

    ArrayFile(const ArrayFile&) = delete;
    ArrayFile& operator=(const ArrayFile&) = delete;

    // Reads the header, the tables and the items; with readRecords false the
    // records are read by access(). A file shorter than 4 bytes is a new file.
    void load(bool readRecords);
    void save();

    // The item with the key, its record read first when it is not loaded.
    Lumora::Handle<ArrayFileItem> access(const Lumora::Bytes& key);
    // The item with the key, or empty; reads nothing.
    Lumora::Handle<ArrayFileItem> findItem(const Lumora::Bytes& key) const;
    // Empty outside the list.
    Lumora::Handle<ArrayFileItem> getItem(std::int32_t index) const;
    std::int32_t getItemCount() const { return static_cast<std::int32_t>(items_.size()); }
    // False, changing nothing, for an item of another type.
    bool addItem(const Lumora::Handle<ArrayFileItem>& item);
    // Its record's space is freed by the next save.
    void removeItem(const Lumora::Bytes& key);
    // Whether a save would write a record or free one: an item changed,
    // was added or was removed since the load or the last save.
    bool hasChanges() const;

    // The free blocks in offset order.
    std::vector<Block> getFreeBlocks() const;
    std::int32_t getDataSite() const { return dataSite_; }

private:
    struct Entry {
        std::int32_t position;
        std::int32_t offset;
        std::int32_t size;
    };
    // Shorter keys first; keys of one length byte by byte, unsigned.
    struct KeyOrder {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };
    struct FreeBlock {
        std::int32_t size;
        std::uint64_t sequence;  // equal sizes are used first-in first-out
    };
    // Everything a save changes, so a rolled-back save can forget it too.
    struct SavedState;

    void read();
    void readTables();
    void readItems(bool readRecords);
    void readRecord(ArrayFileItem& item, const Entry& entry);
    void write();
    void writeRecords();
    void writeTables();
    void saveJournaled();
    SavedState snapshot() const;
    void restore(SavedState&& state);

    void freeBlock(std::int64_t offset, std::int64_t size);
    std::int32_t allocate(std::int32_t size, std::int64_t& next);
    void eraseBlock(std::map<std::int32_t, FreeBlock>::iterator block);
    void insertBlock(std::int32_t offset, std::int32_t size);
    std::int64_t endOfData() const;

    void writeAt(std::int64_t offset, const std::string& bytes);
    void checkRange(std::int64_t offset, std::int64_t size) const;

    std::iostream& stream_;
    ArrayFileItemFactory& factory_;
    std::filesystem::path file_;
    zoq::platform::RollbackJournal* journal_ = nullptr;  // during a journaled save
    std::int64_t fileLength_ = 0;                        // while loading

    std::int32_t dataSite_ = -1;
    std::int32_t freeTableOffset_ = -1;
    std::int32_t recordTableOffset_ = -1;

    std::map<std::int32_t, FreeBlock> blocksByOffset_;
    std::set<std::tuple<std::int32_t, std::uint64_t, std::int32_t>> blocksBySize_;
    std::uint64_t nextSequence_ = 0;

    std::vector<Lumora::Handle<ArrayFileItem>> items_;
    // The position of each key's first item, listed at the first look-up
    // after a change other than an addition: a walk of the items per look-up
    // made bringing a large pad's page information up to date quadratic.
    mutable std::unordered_map<std::string, std::size_t> positions_;
    mutable bool positionsValid_ = false;
    std::vector<Lumora::Handle<ArrayFileItem>> removed_;
    std::map<std::string, Entry, KeyOrder> index_;
};
