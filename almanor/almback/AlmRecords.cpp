#include <algorithm>
#include <cstring>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

PlannerStore& storeOfSection(const OpenSection& s) {
    return *fileOf(s.file).store;
}

// The records of an index in order, read again only when the file changed.
const std::vector<long long>& orderOf(OpenSection& s, int index) {
    PlannerStore& store = storeOfSection(s);
    const long long version = store.dataVersion();
    OpenSection::Order& order = s.orders[index];
    if (order.dataVersion != version || order.changes != store.changes()) {
        order.rows = store.ordered(s.id, index);
        order.dataVersion = version;
        order.changes = store.changes();
    }
    return order.rows;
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

FieldDef definition(const OpenRecord& r, int field) {
    const OpenSection& s = sectionOf(r.section);
    auto def = storeOfSection(s).field(s.id, field);
    if (!def) {
        almutil::raise(kErrorField, {static_cast<long long>(field)});
    }
    return *def;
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
    const std::vector<long long>& rows = orderOf(s, index);
    auto cursor = s.cursors.find(index);
    long long at = -1;  // position in `rows`
    if (cursor != s.cursors.end()) {
        auto it = std::find(rows.begin(), rows.end(), cursor->second);
        if (it != rows.end()) {
            at = it - rows.begin();
        }
    }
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
    s.cursors[index] = rows[target];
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
    b.records.remove(record);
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
    r.id = store.store(r.id, s.id, r.values);
    if (!fresh) {
        store.unlock(r.id);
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
    if (def.type == kTypeUniqueId) {
        if (r.id == 0) {
            return nullptr;
        }
        const UniqueId id = storeOfSection(sectionOf(r.section)).uniqueId(r.id);
        std::vector<char> bytes(8);
        std::memcpy(bytes.data(), &id.serial, 4);
        std::memcpy(bytes.data() + 4, &id.tick, 4);
        r.values[{field, 0}] = std::move(bytes);
        return r.values[{field, 0}].data();
    }
    if (!def.list) {
        auto it = r.values.find({field, 0});
        return it == r.values.end() ? nullptr : it->second.data();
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
    if (def.type == kTypeUniqueId) {
        almutil::raise(kErrorField, {static_cast<long long>(field)});
    }
    r.wholeLists.erase(field);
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
    auto it = r.values.find({field, element});
    return it == r.values.end() ? nullptr : it->second.data();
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
    r.wholeLists.erase(field);
    if (value == nullptr) {
        r.values.erase({field, element});
        return 1;
    }
    // Elements of a list are texts whatever the field's base type says.
    const int type = def.list ? kTypeText : def.type;
    r.values[{field, element}] = valueBytes(type, value, length);
    return 1;
}

}  // namespace almback
