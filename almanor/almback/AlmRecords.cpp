#include <algorithm>
#include <cstring>
#include <ctime>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmDateTime.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

PlannerStore& storeOfSection(const OpenSection& s) {
    return *fileOf(s.file).store;
}

// The entries of an index in order, read again only when the file changed.
OpenSection::Order& entriesOf(OpenSection& s, int index) {
    static unsigned long long generations = 0;
    PlannerStore& store = storeOfSection(s);
    const long long version = store.dataVersion();
    OpenSection::Order& order = s.orders[index];
    if (order.dataVersion != version || order.changes != store.changes()) {
        std::optional<FieldDef> def;
        if (index != 0) {
            def = store.field(s.id, index);
        }
        const auto entries = store.orderedEntries(s.id, index, def && def->list);
        order.rows.clear();
        order.elements.clear();
        order.places.clear();
        for (const auto& entry : entries) {
            order.places.emplace(std::pair{entry.row, entry.element}, order.rows.size());
            order.rows.push_back(entry.row);
            order.elements.push_back(entry.element);
        }
        order.dataVersion = version;
        order.changes = store.changes();
        order.generation = ++generations;
    }
    return order;
}

// The records of an index in order (a record of a list index once per element).
const std::vector<long long>& orderOf(OpenSection& s, int index) {
    return entriesOf(s, index).rows;
}

// The place of the index's walk in its order, -1 when it stands nowhere.
long long cursorPlace(OpenSection& s, int index, const OpenSection::Order& order) {
    auto cursor = s.cursors.find(index);
    if (cursor == s.cursors.end()) {
        return -1;
    }
    if (cursor->second.generation == order.generation) {
        return static_cast<long long>(cursor->second.at);
    }
    auto place = order.places.find({cursor->second.row, cursor->second.element});
    return place == order.places.end() ? -1 : static_cast<long long>(place->second);
}

void standAt(OpenSection& s, int index, const OpenSection::Order& order, std::size_t at) {
    s.cursors[index] = {order.rows[at], order.elements[at], at, order.generation};
}

Handle openRow(Handle section, long long row, bool editing) {
    BackendState& b = backend();
    OpenSection& s = sectionOf(section);
    auto record = std::make_unique<OpenRecord>();
    record->section = section;
    record->id = row;
    record->editing = editing;
    if (row != 0) {
        record->values = storeOfSection(s).load(row);
    }
    return b.records.add(std::move(record));
}

// The bytes a write stores for a value of `type`, in the host's layout.
std::vector<char> valueBytes(int type, const void* value, int length) {
    const char* bytes = static_cast<const char*>(value);
    if ((type & kTypeArray) != 0) {
        // An array of texts given as one terminated text.
        if (length < 0 && fixedSize(type) == 0) {
            length = static_cast<int>(std::strlen(bytes)) + 1;
        }
        if (length < 0) {
            almutil::raise(kErrorField, {static_cast<long long>(length)});
        }
        return std::vector<char>(bytes, bytes + length);
    }
    if (const int size = fixedSize(type); size != 0) {
        return std::vector<char>(bytes, bytes + size);
    }
    const std::size_t n = length < 0 ? std::strlen(bytes) : ::strnlen(bytes, length);
    std::vector<char> text(bytes, bytes + n);
    text.push_back('\0');
    return text;
}

// Callers read a value straight through the pointer as the type they expect,
// which a damaged file's definitions need not match: hand out at least eight
// bytes, zero-terminated, padding short values with zeros in a copy.
const void* readable(OpenRecord& r, const std::pair<int, int>& key) {
    auto it = r.values.find(key);
    if (it == r.values.end()) {
        return nullptr;
    }
    const std::vector<char>& value = it->second;
    constexpr std::size_t kLeast = 8;
    if (value.size() >= kLeast && value.back() == '\0') {
        return value.data();
    }
    std::vector<char>& copy = r.padded[key];
    copy.assign(std::max(value.size() + 1, kLeast), '\0');
    std::copy(value.begin(), value.end(), copy.begin());
    return copy.data();
}

// Drops the read copies of a field about to change.
void forgetReads(OpenRecord& r, int field) {
    r.wholeLists.erase(field);
    std::erase_if(r.padded, [field](const auto& kv) { return kv.first.first == field; });
}

FieldDef definition(const OpenRecord& r, int field) {
    const OpenSection& s = sectionOf(r.section);
    auto def = storeOfSection(s).field(s.id, field);
    if (!def) {
        almutil::raise(kErrorField, {static_cast<long long>(field)});
    }
    return *def;
}

// The sync sections hand out the record's change time as store field 2.
bool isSyncSection(const OpenRecord& r) {
    const uint32_t type = sectionOf(r.section).type;
    return type >= 4096 && type <= 4098;
}

const void* changeTime(OpenRecord& r) {
    if (r.id == 0) {
        return nullptr;
    }
    const std::time_t when =
        static_cast<std::time_t>(storeOfSection(sectionOf(r.section)).changedAt(r.id));
    std::tm local{};
    localtime_r(&when, &local);
    AlmDateTime value{};
    value.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    value.bMonth = static_cast<uint8_t>(local.tm_mon + 1);
    value.bDay = static_cast<uint8_t>(local.tm_mday);
    value.bHour = static_cast<uint8_t>(local.tm_hour);
    value.bMinute = static_cast<uint8_t>(local.tm_min);
    value.bSecond = static_cast<uint8_t>(local.tm_sec);
    std::vector<char>& bytes = r.padded[{2, 0}];
    bytes.assign(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes.data();
}

// A record made by 1240: its row takes the id the caller wrote.
long long storeWithCallerId(PlannerStore& store, long long section, const RecordValues& values) {
    auto id = values.find({0, 0});
    if (id == values.end() || id->second.size() < 8) {
        almutil::raise(kErrorField, {0LL});
    }
    UniqueId wanted;
    std::memcpy(&wanted.serial, id->second.data(), 4);
    std::memcpy(&wanted.tick, id->second.data() + 4, 4);
    store.begin(true);
    try {
        const long long row = store.insertWithId(section, wanted);
        store.store(row, section, values);
        store.end(true);
        return row;
    } catch (...) {
        store.end(false);
        throw;
    }
}

}  // namespace

Handle AlmRecords::create(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return openRow(section, 0, true);
}

Handle AlmRecords::byPosition(Handle section, int index, int position) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenSection& s = sectionOf(section);
    const OpenSection::Order& order = entriesOf(s, index);
    const std::vector<long long>& rows = order.rows;
    const long long at = cursorPlace(s, index, order);
    long long target = -1;
    switch (position) {
        case kFirst:
            target = 0;
            break;
        case kNext:
            target = at + 1;
            break;
        case kCurrent:
            target = at;
            break;
        case kPrevious:
            target = at - 1;
            break;
        case kLast:
            target = static_cast<long long>(rows.size()) - 1;
            break;
        default:
            target = position >= 1 ? position - 1 : -1;
    }
    if (target < 0 || target >= static_cast<long long>(rows.size()) ||
        (at < 0 && (position == kNext || position == kCurrent || position == kPrevious))) {
        return kNoHandle;
    }
    standAt(s, index, order, static_cast<std::size_t>(target));
    return openRow(section, rows[target], false);
}

int AlmRecords::release(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord* r = b.records.find(record);
    if (r == nullptr) {
        return 0;
    }
    if (r->editing && r->id != 0) {
        if (const OpenSection* s = b.sections.find(r->section)) {
            try {
                storeOfSection(*s).unlock(r->id);
            } catch (const CAlmException&) {
                // The lock dies with this process anyway.
            }
        }
    }
    const bool owns = r->ownsSection;
    const Handle section = r->section;
    b.unsavedReminders.erase(record);
    b.records.remove(record);
    if (owns) {
        AlmSections::close(section);
    }
    return 1;
}

int AlmRecords::save(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (!r.editing) {
        almutil::raise(kErrorNotEditing, {static_cast<long long>(record)});
    }
    const OpenSection& s = sectionOf(r.section);
    PlannerStore& store = storeOfSection(s);
    const bool fresh = r.id == 0;
    if (fresh && r.callerId) {
        r.id = storeWithCallerId(store, s.id, r.values);
    } else {
        r.id = store.store(r.id, s.id, r.values);
    }
    if (!fresh) {
        store.unlock(r.id);
    } else {
        listSavedReminder(record);
    }
    r.editing = false;
    return 1;
}

int AlmRecords::beginEdit(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (r.editing) {
        return 1;
    }
    const OpenSection& s = sectionOf(r.section);
    const int answer = storeOfSection(s).lockForEdit(r.id);
    if (answer == 1) {
        // Edit what is stored now, not what was read before the lock.
        r.values = storeOfSection(s).load(r.id);
        r.wholeLists.clear();
        r.padded.clear();
        r.editing = true;
    }
    return answer;
}

int AlmRecords::cancelEdit(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (!r.editing) {
        return 0;
    }
    const OpenSection& s = sectionOf(r.section);
    if (r.id != 0) {
        storeOfSection(s).unlock(r.id);
        r.values = storeOfSection(s).load(r.id);
    } else {
        r.values.clear();
    }
    r.wholeLists.clear();
    r.padded.clear();
    r.editing = r.id == 0;  // a new record stays a new record
    return 1;
}

Handle AlmRecords::section(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord* r = b.records.find(record);
    return r != nullptr ? r->section : kNoHandle;
}

const void* AlmFields::read(Handle record, int field, int /*reserved*/) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    const FieldDef def = definition(r, field);
    if (field == 2 && isSyncSection(r)) {
        return changeTime(r);
    }
    if (def.type == kTypeUniqueId) {
        if (r.id == 0) {
            return r.callerId ? readable(r, {field, 0}) : nullptr;
        }
        const UniqueId id = storeOfSection(sectionOf(r.section)).uniqueId(r.id);
        std::vector<char> bytes(8);
        std::memcpy(bytes.data(), &id.serial, 4);
        std::memcpy(bytes.data() + 4, &id.tick, 4);
        r.values[{field, 0}] = std::move(bytes);
        return r.values[{field, 0}].data();
    }
    if (!def.list) {
        return readable(r, {field, 0});
    }
    // A whole list: its entries up to the first empty one, then an empty entry.
    std::vector<char> whole;
    for (int element = 0;; ++element) {
        auto it = r.values.find({field, element});
        if (it == r.values.end() || it->second.empty() || it->second[0] == '\0') {
            break;
        }
        whole.insert(whole.end(), it->second.begin(), it->second.end());
    }
    if (whole.empty()) {
        return nullptr;
    }
    whole.push_back('\0');
    std::vector<char>& buffer = r.wholeLists[field];
    buffer = std::move(whole);
    return buffer.data();
}

int AlmFields::write(Handle record, int field, const void* value, int length) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (!r.editing) {
        almutil::raise(kErrorNotEditing, {static_cast<long long>(record)});
    }
    const FieldDef def = definition(r, field);
    if (def.type == kTypeUniqueId && r.callerId && r.id == 0 && value != nullptr) {
        r.values[{field, 0}] = valueBytes(def.type, value, length);
        return 1;
    }
    if (def.type == kTypeUniqueId || (field == 2 && isSyncSection(r))) {
        almutil::raise(kErrorField, {static_cast<long long>(field)});
    }
    forgetReads(r, field);
    if (def.list) {
        // A whole list replaces every element.
        std::erase_if(r.values, [field](const auto& kv) { return kv.first.first == field; });
        if (value == nullptr) {
            return 1;
        }
        const char* p = static_cast<const char*>(value);
        const char* end = length < 0 ? nullptr : p + length;
        for (int element = 0; (end == nullptr || p < end) && *p != '\0'; ++element) {
            const std::size_t n = end == nullptr ? std::strlen(p) : ::strnlen(p, end - p);
            std::vector<char> text(p, p + n);
            text.push_back('\0');
            r.values[{field, element}] = std::move(text);
            p += n + 1;
            if (length < 0) {
                break;  // one zero-terminated text is one entry
            }
        }
        return 1;
    }
    if (value == nullptr) {
        r.values.erase({field, 0});
        return 1;
    }
    r.values[{field, 0}] = valueBytes(def.type, value, length);
    return 1;
}

const void* AlmFields::readElement(Handle record, int field, int element) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    definition(r, field);
    return readable(r, {field, element});
}

int AlmFields::writeElement(Handle record, int field, int element, const void* value, int length) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (!r.editing) {
        almutil::raise(kErrorNotEditing, {static_cast<long long>(record)});
    }
    const FieldDef def = definition(r, field);
    if (element < 0) {
        almutil::raise(kErrorField, {static_cast<long long>(element)});
    }
    forgetReads(r, field);
    if (value == nullptr) {
        r.values.erase({field, element});
        return 1;
    }
    // Elements of a list are texts whatever the field's base type says.
    const int type = def.list ? kTypeText : def.type;
    r.values[{field, element}] = valueBytes(type, value, length);
    return 1;
}

namespace {

int32_t numberOf(const std::vector<char>& bytes) {
    switch (bytes.size()) {
        case 1:
            return static_cast<unsigned char>(bytes[0]);
        case 2: {
            int16_t v = 0;
            std::memcpy(&v, bytes.data(), 2);
            return v;
        }
        case 4: {
            int32_t v = 0;
            std::memcpy(&v, bytes.data(), 4);
            return v;
        }
        default:
            return 0;
    }
}

// A search key as the store compares it.
struct SearchKey {
    int type = 0;
    bool list = false;
    std::vector<char> bytes;
};

SearchKey searchKey(OpenSection& s, int index, const void* key, int length) {
    auto def = storeOfSection(s).field(s.id, index);
    if (!def || key == nullptr) {
        almutil::raise(kErrorField, {static_cast<long long>(index)});
    }
    SearchKey k;
    k.list = def->list;
    // Elements of a list are texts whatever the field's base type says.
    k.type = def->list ? kTypeText : def->type;
    if (k.type != kTypeUniqueId) {
        k.bytes = valueBytes(k.type, key, length);
    }
    return k;
}

// Stands the index's walk on the first entry that matches and opens its
// record; `count` receives the entry's place.
Handle seek(Handle section, int index, const void* key, int length, PlannerStore::Match match,
            bool collate, int* count) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenSection& s = sectionOf(section);
    PlannerStore& store = storeOfSection(s);
    const SearchKey k = searchKey(s, index, key, length);
    std::optional<PlannerStore::IndexEntry> found;
    if (k.type == kTypeUniqueId) {
        UniqueId id;
        std::memcpy(&id.serial, key, 4);
        std::memcpy(&id.tick, static_cast<const char*>(key) + 4, 4);
        if (auto row = store.recordById(s.id, id)) {
            found = PlannerStore::IndexEntry{*row, 0};
        }
    } else {
        found = store.findEntry(s.id, index, k.list, k.type, k.bytes, match, collate);
    }
    if (count != nullptr) {
        *count = -1;
    }
    if (!found) {
        return kNoHandle;
    }
    const OpenSection::Order& order = entriesOf(s, index);
    auto place = order.places.find({found->row, found->element});
    if (place == order.places.end()) {
        return kNoHandle;
    }
    standAt(s, index, order, place->second);
    if (count != nullptr) {
        *count = static_cast<int>(place->second);
    }
    return openRow(section, found->row, false);
}

}  // namespace

Handle AlmRecords::find(Handle section, int index, const void* key, int length) {
    return find(section, index, key, length, kFindExact);
}

Handle AlmRecords::search(Handle section, int index, const void* key, int length, int* count) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const Handle found = find(section, index, key, length, kFindExact);
    if (count != nullptr) {
        *count = 0;
        if (found != kNoHandle) {
            OpenSection& s = sectionOf(section);
            const SearchKey k = searchKey(s, index, key, length);
            *count = static_cast<int>(storeOfSection(s).countEntries(
                s.id, index, k.list, k.type, k.bytes, PlannerStore::Match::equal, false));
        }
    }
    return found;
}

Handle AlmRecords::find(Handle section, int index, const void* key, int length, int flags) {
    const auto match =
        (flags & kFindExact) != 0 ? PlannerStore::Match::equal : PlannerStore::Match::atOrAfter;
    return seek(section, index, key, length, match, (flags & kFindCollate) != 0, nullptr);
}

Handle AlmRecords::search(Handle section, int index, const void* key, int length, int flags,
                          int* count) {
    const auto match =
        (flags & kFindExact) != 0 ? PlannerStore::Match::prefix : PlannerStore::Match::atOrAfter;
    return seek(section, index, key, length, match, (flags & kFindCollate) != 0, count);
}

int AlmRecords::indexText(Handle section, int index, int count, char* buffer, int size) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    OpenSection& s = sectionOf(section);
    const OpenSection::Order& order = entriesOf(s, index);
    if (count < 0 || static_cast<std::size_t>(count) >= order.rows.size()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(count);
    const std::string text = storeOfSection(s).entryText(order.rows[at], index, order.elements[at]);
    if (text.size() + 1 > static_cast<std::size_t>(size)) {
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

int AlmRecords::position(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    const std::vector<long long>& rows = orderOf(sectionOf(r.section), 0);
    auto it = std::find(rows.begin(), rows.end(), r.id);
    return it == rows.end() ? 0 : static_cast<int>(it - rows.begin()) + 1;
}

int AlmRecords::number(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return static_cast<int>(recordOf(record).id);
}

int AlmRecords::remove(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (!r.editing) {
        almutil::raise(kErrorNotEditing, {static_cast<long long>(record)});
    }
    if (r.id != 0) {
        storeOfSection(sectionOf(r.section)).removeRecord(r.id);
    }
    r.forgetStored();
    return 1;
}

int AlmRecords::undeletable(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    return r.id != 0 && storeOfSection(sectionOf(r.section)).undeletable(r.id) ? 1 : 0;
}

Handle* AlmRecords::keyRange(Handle section, int index, const int32_t* low, const int32_t* high,
                             int* count) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (low == nullptr || high == nullptr || count == nullptr) {
        return nullptr;
    }
    OpenSection& s = sectionOf(section);
    PlannerStore& store = storeOfSection(s);
    auto def = store.field(s.id, index);
    if (!def || fixedSize(def->type) == 0 || fixedSize(def->type) > 4) {
        almutil::raise(kErrorField, {static_cast<long long>(index)});
    }
    std::vector<Handle> handles;
    for (long long row : orderOf(s, index)) {
        const RecordValues values = store.load(row);
        auto it = values.find({index, 0});
        if (it == values.end()) {
            continue;
        }
        const int32_t key = numberOf(it->second);
        if (key >= *low && key <= *high) {
            handles.push_back(openRow(section, row, false));
        }
    }
    *count = static_cast<int>(handles.size());
    handles.push_back(kNoHandle);
    b.keyRanges.push_back(std::move(handles));
    return b.keyRanges.back().data();
}

int AlmRecords::releaseKeyRange(Handle* records) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    for (auto it = b.keyRanges.begin(); it != b.keyRanges.end(); ++it) {
        if (it->data() == records) {
            for (Handle h : *it) {
                if (h != kNoHandle) {
                    release(h);
                }
            }
            b.keyRanges.erase(it);
            return 1;
        }
    }
    return 0;
}

int AlmFields::size(Handle record, int field) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    const FieldDef def = definition(r, field);
    if (def.type == kTypeUniqueId) {
        return r.id != 0 ? 8 : 0;
    }
    if (!def.list) {
        auto it = r.values.find({field, 0});
        return it == r.values.end() ? 0 : static_cast<int>(it->second.size());
    }
    int total = 0;
    for (int element = 0;; ++element) {
        auto it = r.values.find({field, element});
        if (it == r.values.end() || it->second.empty() || it->second[0] == '\0') {
            break;
        }
        total += static_cast<int>(it->second.size());
    }
    return total == 0 ? 0 : total + 1;
}

namespace testing {

void setUndeletable(Handle record, bool on) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord& r = recordOf(record);
    storeOfSection(sectionOf(r.section)).setUndeletable(r.id, on);
}

}  // namespace testing

}  // namespace almback
