#include "scrivo/notebook/ArrayFile.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/fs/RollbackJournal.h"

namespace {

constexpr std::int64_t kHeaderWords = 4;
constexpr std::int32_t kFormat = 28;  // the offset of the type name
constexpr std::uint8_t kEscape = 255;

// Record-file integers are little-endian, unlike the ink formats.
void appendInt32(std::string& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
}

// 0 to 254 in one byte; anything else as the escape byte and an int32.
void appendCompact(std::string& out, std::int64_t value) {
    if (value >= 0 && value < kEscape) {
        out.push_back(static_cast<char>(value));
        return;
    }
    out.push_back(static_cast<char>(kEscape));
    appendInt32(out, static_cast<std::int32_t>(value));
}

// A key: the single byte 0 when empty, else its length + 1 and its bytes.
void appendKey(std::string& out, const std::string& key) {
    if (!key.empty()) {
        appendCompact(out, static_cast<std::int64_t>(key.size()) + 1);
    } else {
        out.push_back('\0');
    }
    out += key;
}

std::string toString(const Lumora::Bytes& bytes) {
    return bytes.length() ? std::string(bytes.data(), bytes.length()) : std::string();
}

Lumora::Bytes toBytes(const std::string& text) {
    return Lumora::Bytes(text.data(), static_cast<std::uint32_t>(text.size()));
}

[[noreturn]] void throwTruncated() {
    throw std::range_error("ArrayFile::read(): unexpected end of file");
}

[[noreturn]] void throwBadOffset() {
    throw std::range_error("ArrayFile::read(): invalid offset");
}

// Reads from the stream's get position, never past the file's end.
class Reader {
public:
    Reader(std::istream& in, std::int64_t length) : in_(in), length_(length) {}

    void seek(std::int64_t offset) {
        if (offset < 0 || offset > length_) {
            throwBadOffset();
        }
        in_.clear();
        in_.seekg(offset);
        position_ = offset;
    }

    std::int64_t remaining() const { return length_ - position_; }

    // False when fewer than n bytes are left.
    bool tryRead(char* data, std::int64_t n) {
        if (n > remaining()) {
            return false;
        }
        in_.read(data, n);
        if (in_.gcount() != n) {
            return false;
        }
        position_ += n;
        return true;
    }

    std::string bytes(std::int64_t n) {
        if (n < 0 || n > remaining()) {
            throwTruncated();
        }
        std::string out(static_cast<std::size_t>(n), '\0');
        if (!tryRead(out.data(), n)) {
            throwTruncated();
        }
        return out;
    }

    std::int32_t int32() {
        unsigned char b[4];
        if (!tryRead(reinterpret_cast<char*>(b), 4)) {
            throwTruncated();
        }
        return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                         (static_cast<std::uint32_t>(b[3]) << 24));
    }

    std::int32_t compact() {
        char c;
        if (!tryRead(&c, 1)) {
            throwTruncated();
        }
        const auto value = static_cast<std::uint8_t>(c);
        return value == kEscape ? int32() : value;
    }

    // A table count, checked against the bytes that its entries need at least.
    std::int32_t count(std::int64_t minimumEntrySize) {
        const std::int32_t n = compact();
        if (n < 0 || n > remaining() / minimumEntrySize) {
            throwTruncated();
        }
        return n;
    }

    std::string key() {
        const std::int32_t n = compact();
        return n == 0 ? std::string() : bytes(static_cast<std::int64_t>(n) - 1);
    }

private:
    std::istream& in_;
    std::int64_t length_;
    std::int64_t position_ = 0;
};

std::int64_t streamLength(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios::end);
    const std::int64_t length = in.tellg();
    in.clear();
    return std::max<std::int64_t>(length, 0);
}

}  // namespace

ArrayFileItem::ArrayFileItem(const Lumora::Bytes& key) : key_(toString(key)) {}

Lumora::Bytes ArrayFileItem::getID() const {
    return toBytes(key_);
}

bool ArrayFileItem::updateDirty() {
    if (mustWrite_) {
        return false;
    }
    if (isStale()) {
        loaded_ = false;
        return true;
    }
    return !loaded_;
}

struct ArrayFile::SavedState {
    std::int32_t dataSite, freeTableOffset, recordTableOffset;
    std::map<std::int32_t, FreeBlock> blocksByOffset;
    std::set<std::tuple<std::int32_t, std::uint64_t, std::int32_t>> blocksBySize;
    std::uint64_t nextSequence;
    std::vector<Lumora::Handle<ArrayFileItem>> removed;
    std::map<std::string, Entry, KeyOrder> index;
    struct ItemState {
        std::int32_t offset, size;
        bool mustWrite;
    };
    std::vector<ItemState> items;
};

ArrayFile::ArrayFile(std::iostream& stream, ArrayFileItemFactory& factory,
                     std::filesystem::path file)
    : stream_(stream), factory_(factory), file_(std::move(file)) {}

ArrayFile::~ArrayFile() = default;

void ArrayFile::load(bool readRecords) {
    if (!file_.empty()) {
        zoq::platform::RollbackJournal::recover(file_);
    }
    fileLength_ = streamLength(stream_);
    read();
    readTables();
    readItems(readRecords);
}

void ArrayFile::read() {
    Reader in(stream_, fileLength_);
    in.seek(0);
    char version[4];
    if (!in.tryRead(version, 4)) {
        return;  // a new file
    }
    in.seek(0);
    if (in.int32() != 0) {
        throw std::invalid_argument("ArrayFile::read(): invalid version");
    }
    if (in.int32() != kFormat) {
        throw std::invalid_argument("ArrayFile::read(): invalid format");
    }
    const std::int32_t dataSite = in.int32();
    const std::int32_t freeTable = in.int32();
    const std::int32_t recordTable = in.int32();
    for (const std::int32_t offset : {dataSite, freeTable, recordTable}) {
        if (offset != -1 && (offset < kFormat || offset > fileLength_)) {
            throwBadOffset();
        }
    }
    dataSite_ = dataSite;
    freeTableOffset_ = freeTable;
    recordTableOffset_ = recordTable;

    in.seek(kFormat);
    std::string name = in.bytes(in.compact());
    name.resize(std::min(name.size(), name.find('\0')));
    if (name != factory_.getTypeName()) {
        throw std::invalid_argument("ArrayFile::read(): invalid ArrayFileItem type");
    }
}

void ArrayFile::checkRange(std::int64_t offset, std::int64_t size) const {
    const std::int64_t dataStart = dataSite_ == -1 ? kFormat : std::int64_t{dataSite_} + 4;
    if (size < 0 || offset < dataStart || offset + size > fileLength_) {
        throwBadOffset();
    }
}

void ArrayFile::readTables() {
    Reader in(stream_, fileLength_);
    if (freeTableOffset_ != -1) {
        in.seek(freeTableOffset_);
        blocksByOffset_.clear();
        blocksBySize_.clear();
        for (std::int32_t n = in.count(8); n > 0; --n) {
            const std::int32_t offset = in.int32();
            const std::int32_t size = in.int32();
            checkRange(offset, size);
            freeBlock(offset, size);
        }
    }
    if (recordTableOffset_ != -1) {
        in.seek(recordTableOffset_);
        index_.clear();
        for (std::int32_t n = in.count(13); n > 0; --n) {
            std::string key = in.key();
            Entry entry{};
            entry.position = in.int32();
            entry.offset = in.int32();
            entry.size = in.int32();
            checkRange(entry.offset, entry.size);
            index_.emplace(std::move(key), entry);
        }
    }
}

void ArrayFile::readItems(bool readRecords) {
    if (dataSite_ == -1) {
        return;
    }
    Reader in(stream_, fileLength_);
    in.seek(dataSite_);
    const std::int32_t count = in.int32();
    if (count <= 0) {
        return;
    }
    // The positions must be exactly 0 to count - 1, each once.
    const auto invalidCount = [] {
        throw std::range_error("ArrayFile::read(): invalid number of Items");
    };
    if (static_cast<std::size_t>(count) != index_.size()) {
        invalidCount();
    }
    std::vector<bool> seen(static_cast<std::size_t>(count));
    for (const auto& [key, entry] : index_) {
        if (entry.position < 0 || entry.position >= count || seen[entry.position]) {
            invalidCount();
        }
        seen[entry.position] = true;
    }

    items_.assign(static_cast<std::size_t>(count), {});
    positionsValid_ = false;
    for (const auto& [key, entry] : index_) {
        Lumora::Handle<ArrayFileItem> item = factory_.createItem(toBytes(key));
        if (readRecords) {
            readRecord(*item, entry);
        } else {
            // Not read yet, but stored: nothing to write until it changes.
            item->offset_ = entry.offset;
            item->size_ = entry.size;
            item->mustWrite_ = false;
        }
        items_[entry.position] = std::move(item);
    }
}

void ArrayFile::readRecord(ArrayFileItem& item, const Entry& entry) {
    Reader in(stream_, streamLength(stream_));
    in.seek(entry.offset);
    const std::string bytes = in.bytes(entry.size);
    item.readFrom(toBytes(bytes));
    item.offset_ = entry.offset;
    item.size_ = entry.size;
    item.loaded_ = true;
    item.mustWrite_ = false;
}

Lumora::Handle<ArrayFileItem> ArrayFile::access(const Lumora::Bytes& key) {
    Lumora::Handle<ArrayFileItem> item = findItem(key);
    if (item && !item->loaded_) {
        const auto entry = index_.find(item->key_);
        if (entry == index_.end()) {
            throw std::runtime_error("ArrayFile::access(): failed to find item");
        }
        readRecord(*item, entry->second);
    }
    return item;
}

Lumora::Handle<ArrayFileItem> ArrayFile::findItem(const Lumora::Bytes& key) const {
    if (!positionsValid_) {
        positions_.clear();
        positions_.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            positions_.emplace(items_[i]->key_, i);
        }
        positionsValid_ = true;
    }
    const auto found = positions_.find(toString(key));
    return found == positions_.end() ? Lumora::Handle<ArrayFileItem>() : items_[found->second];
}

Lumora::Handle<ArrayFileItem> ArrayFile::getItem(std::int32_t index) const {
    if (index < 0 || index >= getItemCount()) {
        return {};
    }
    return items_[index];
}

bool ArrayFile::addItem(const Lumora::Handle<ArrayFileItem>& item) {
    if (!item || item->getTypeName() != factory_.getTypeName()) {
        return false;
    }
    // The same object taken out and put back keeps its record.
    std::erase(removed_, item);
    if (positionsValid_) {
        positions_.emplace(item->key_, items_.size());
    }
    items_.push_back(item);
    return true;
}

void ArrayFile::removeItem(const Lumora::Bytes& key) {
    const Lumora::Handle<ArrayFileItem> item = findItem(key);
    if (!item) {
        return;
    }
    removed_.push_back(item);
    std::erase(items_, item);
    positionsValid_ = false;
}

std::vector<ArrayFile::Block> ArrayFile::getFreeBlocks() const {
    std::vector<Block> blocks;
    for (const auto& [offset, block] : blocksByOffset_) {
        blocks.push_back({offset, block.size});
    }
    return blocks;
}

bool ArrayFile::hasChanges() const {
    return !removed_.empty() || std::any_of(items_.begin(), items_.end(),
                                            [](const auto& item) { return item->mustWrite_; });
}

void ArrayFile::save() {
    if (file_.empty()) {
        write();
        writeRecords();
        writeTables();
        if (!stream_.flush()) {
            throw std::runtime_error("ArrayFile::save(): write failed");
        }
        return;
    }
    saveJournaled();
}

void ArrayFile::saveJournaled() {
    SavedState before = snapshot();
    zoq::platform::RollbackJournal journal(file_);
    journal_ = &journal;
    try {
        write();
        writeRecords();
        writeTables();
        stream_.flush();
        if (!stream_) {
            throw std::runtime_error("ArrayFile::save(): write failed");
        }
        journal_ = nullptr;
        journal.commit();
    } catch (...) {
        // Buffered bytes reach the file before the journal puts the old ones
        // back; then the file and this object are as before the save.
        // The journal's destructor then rolls the file back.
        journal_ = nullptr;
        stream_.clear();
        stream_.flush();
        restore(std::move(before));
        throw;
    }
}

ArrayFile::SavedState ArrayFile::snapshot() const {
    SavedState state{dataSite_,       freeTableOffset_, recordTableOffset_,
                     blocksByOffset_, blocksBySize_,    nextSequence_,
                     removed_,        index_,           {}};
    state.items.reserve(items_.size());
    for (const auto& item : items_) {
        state.items.push_back({item->offset_, item->size_, item->mustWrite_});
    }
    return state;
}

void ArrayFile::restore(SavedState&& state) {
    dataSite_ = state.dataSite;
    freeTableOffset_ = state.freeTableOffset;
    recordTableOffset_ = state.recordTableOffset;
    blocksByOffset_ = std::move(state.blocksByOffset);
    blocksBySize_ = std::move(state.blocksBySize);
    nextSequence_ = state.nextSequence;
    removed_ = std::move(state.removed);
    index_ = std::move(state.index);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i]->offset_ = state.items[i].offset;
        items_[i]->size_ = state.items[i].size;
        items_[i]->mustWrite_ = state.items[i].mustWrite;
    }
}

void ArrayFile::write() {
    // Removed items give their records' space back.
    for (const auto& item : removed_) {
        const auto entry = index_.find(item->key_);
        if (entry != index_.end()) {
            freeBlock(entry->second.offset, entry->second.size);
            index_.erase(entry);
        }
    }
    removed_.clear();
    // A load cut short by damage can leave table entries that no item holds;
    // written on, they would make every later load fail on the item count.
    std::set<std::string, KeyOrder> held;
    for (const auto& item : items_) {
        held.insert(item->key_);
    }
    std::erase_if(index_, [&](const auto& entry) { return !held.contains(entry.first); });

    stream_.clear();
    const std::string name = factory_.getTypeName();
    if (name.empty()) {
        throw std::length_error("ArrayFile::write(): no items to write");
    }
    std::string version;
    appendInt32(version, 0);
    writeAt(0, version);
    std::string text;
    appendCompact(text, static_cast<std::int64_t>(name.size()));
    text += name;
    appendInt32(text, 0);
    writeAt(kFormat, text);
    const std::int64_t site = kFormat + static_cast<std::int64_t>(text.size());
    if (dataSite_ == -1) {
        dataSite_ = static_cast<std::int32_t>(site);
    } else if (dataSite_ != site) {
        throw std::invalid_argument("ArrayFile::write(): DataSite not const");
    }
}

void ArrayFile::writeRecords() {
    std::string count;
    appendInt32(count, static_cast<std::int32_t>(items_.size()));
    writeAt(dataSite_, count);

    std::int64_t next = -1;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ArrayFileItem& item = *items_[i];
        const auto position = static_cast<std::int32_t>(i);
        const auto stored = index_.find(item.key_);
        if (stored != index_.end()) {
            stored->second.position = position;
        }
        if (!item.mustWrite_) {
            continue;
        }
        const std::string bytes = toString(item.writeTo());
        if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
            throw std::length_error("ArrayFile::write(): record too large");
        }
        const auto size = static_cast<std::int32_t>(bytes.size());
        std::int32_t offset = item.offset_;
        if (item.offset_ == -1 || item.size_ != size) {
            if (item.offset_ != -1) {
                index_.erase(item.key_);
                freeBlock(item.offset_, item.size_);
            }
            offset = allocate(size, next);
            // After a load cut short by damage, the table may still name an
            // older record under this key: the table must name what is written.
            index_.insert_or_assign(item.key_, Entry{position, offset, size});
        }
        writeAt(offset, bytes);
        item.offset_ = offset;
        item.size_ = size;
        item.mustWrite_ = false;
    }
    if (next == -1) {
        next = endOfData();
    }
    if (next > INT32_MAX) {
        throw std::length_error("ArrayFile::write(): file too large");
    }
    freeTableOffset_ = static_cast<std::int32_t>(next);
    while (!blocksByOffset_.empty() && blocksByOffset_.rbegin()->first > freeTableOffset_) {
        eraseBlock(std::prev(blocksByOffset_.end()));
    }
}

void ArrayFile::writeTables() {
    std::string tables;
    appendCompact(tables, static_cast<std::int64_t>(blocksByOffset_.size()));
    for (const auto& [offset, block] : blocksByOffset_) {
        appendInt32(tables, offset);
        appendInt32(tables, block.size);
    }
    const std::int64_t recordTable = freeTableOffset_ + static_cast<std::int64_t>(tables.size());
    appendCompact(tables, static_cast<std::int64_t>(index_.size()));
    for (const auto& [key, entry] : index_) {
        appendKey(tables, key);
        appendInt32(tables, entry.position);
        appendInt32(tables, entry.offset);
        appendInt32(tables, entry.size);
    }
    if (recordTable > INT32_MAX) {
        throw std::length_error("ArrayFile::write(): file too large");
    }
    writeAt(freeTableOffset_, tables);
    recordTableOffset_ = static_cast<std::int32_t>(recordTable);

    std::string words;
    for (const std::int32_t word : {kFormat, dataSite_, freeTableOffset_, recordTableOffset_}) {
        appendInt32(words, word);
    }
    writeAt(kHeaderWords, words);
}

void ArrayFile::writeAt(std::int64_t offset, const std::string& bytes) {
    if (journal_) {
        journal_->preserve(static_cast<std::uint64_t>(offset), bytes.size());
    }
    stream_.seekp(offset);
    if (!stream_) {
        // A memory stream cannot seek past its end, where a file reads as
        // zeros: fill up to the offset.
        stream_.clear();
        stream_.seekp(0, std::ios::end);
        const std::int64_t end = stream_.tellp();
        if (end < 0 || end > offset) {
            throw std::runtime_error("ArrayFile::write(): write failed");
        }
        const std::string zeros(static_cast<std::size_t>(offset - end), '\0');
        stream_.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) {
        throw std::runtime_error("ArrayFile::write(): write failed");
    }
}

void ArrayFile::freeBlock(std::int64_t offset, std::int64_t size) {
    // An empty range holds nothing to reuse.
    if (size <= 0) {
        return;
    }
    auto following = blocksByOffset_.lower_bound(static_cast<std::int32_t>(offset));
    if (following != blocksByOffset_.end() && following->first < offset + size) {
        return;
    }
    auto preceding =
        following == blocksByOffset_.begin() ? blocksByOffset_.end() : std::prev(following);
    if (preceding != blocksByOffset_.end() &&
        std::int64_t{preceding->first} + preceding->second.size > offset) {
        return;
    }
    if (following != blocksByOffset_.end() && following->first == offset + size) {
        size += following->second.size;
        eraseBlock(following);
    }
    if (preceding != blocksByOffset_.end() &&
        std::int64_t{preceding->first} + preceding->second.size == offset) {
        offset = preceding->first;
        size += preceding->second.size;
        eraseBlock(preceding);
    }
    insertBlock(static_cast<std::int32_t>(offset), static_cast<std::int32_t>(size));
}

std::int32_t ArrayFile::allocate(std::int32_t size, std::int64_t& next) {
    if (!blocksBySize_.empty() && std::get<0>(*blocksBySize_.rbegin()) >= size) {
        const auto fit = blocksBySize_.lower_bound({size, 0, INT32_MIN});
        const auto [blockSize, sequence, offset] = *fit;
        blocksBySize_.erase(fit);
        if (blockSize == size) {
            blocksByOffset_.erase(offset);
            return offset;
        }
        // The record takes the block's end; the rest keeps the block's offset.
        const std::int32_t rest = blockSize - size;
        FreeBlock& block = blocksByOffset_.at(offset);
        block.size = rest;
        block.sequence = nextSequence_++;
        blocksBySize_.insert({rest, block.sequence, offset});
        return offset + rest;
    }
    // Nothing fits: append to the data region. (Starting right after the item
    // count when the index is empty would land on free blocks left by removed
    // items; the end of the data region is that position in a fresh file.)
    const std::int64_t start = next != -1 ? next : endOfData();
    if (start + size > INT32_MAX) {
        throw std::length_error("ArrayFile::write(): file too large");
    }
    next = start + size;
    return static_cast<std::int32_t>(start);
}

void ArrayFile::eraseBlock(std::map<std::int32_t, FreeBlock>::iterator block) {
    blocksBySize_.erase({block->second.size, block->second.sequence, block->first});
    blocksByOffset_.erase(block);
}

void ArrayFile::insertBlock(std::int32_t offset, std::int32_t size) {
    const std::uint64_t sequence = nextSequence_++;
    blocksByOffset_.emplace(offset, FreeBlock{size, sequence});
    blocksBySize_.insert({size, sequence, offset});
}

std::int64_t ArrayFile::endOfData() const {
    std::int64_t end = std::int64_t{dataSite_} + 4;
    if (!blocksByOffset_.empty()) {
        const auto& [offset, block] = *blocksByOffset_.rbegin();
        end = std::max(end, std::int64_t{offset} + block.size);
    }
    const Entry* last = nullptr;
    for (const auto& [key, entry] : index_) {
        if (!last || entry.offset > last->offset) {
            last = &entry;
        }
    }
    if (last) {
        end = std::max(end, std::int64_t{last->offset} + last->size);
    }
    return end;
}
