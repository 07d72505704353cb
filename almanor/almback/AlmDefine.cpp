#include <cstring>
#include <string>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

// Sections laid out by their callers: creation with a type, field
// definitions, declared keys, and records whose id the caller writes.
namespace almback {
namespace {

std::string keyMetaName(long long section, int code) {
    return "key." + std::to_string(section) + "." + std::to_string(code);
}

// A forced answer of an operation under test, as an int.
std::optional<int> forced(int ordinal) {
    if (auto f = fault(ordinal)) {
        return static_cast<int>(*f);
    }
    return std::nullopt;
}

}  // namespace

long long PlannerStore::insertWithId(long long section, const UniqueId& id) {
    Statement insert = db_->prepare(
        "INSERT INTO records(section, serial, tick, sequence, changed) VALUES(?1, ?2, ?3, 0, 0)");
    insert.bind(1, section).bind(2, id.serial).bind(3, id.tick).run();
    return db_->lastInsertId();
}

long long PlannerStore::changedAt(long long record) {
    Statement st = db_->prepare("SELECT changed FROM records WHERE id = ?1");
    st.bind(1, record);
    return st.step() ? st.integer(0) : 0;
}

void PlannerStore::declareKeyCode(long long section, int code, const std::vector<int>& fields) {
    std::string list;
    for (int f : fields) {
        list += (list.empty() ? "" : ",") + std::to_string(f);
        declareKey(section, f);
    }
    setMeta(keyMetaName(section, code), list);
}

std::vector<int> PlannerStore::keyCode(long long section, int code) {
    std::vector<int> fields;
    const std::string list = meta(keyMetaName(section, code)).value_or("");
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        fields.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return fields;
}

int AlmDefine::createSection(Handle file, const char* name, uint32_t type) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (auto f = forced(1143)) {
        return *f;
    }
    PlannerStore& store = *fileOf(file).store;
    if (name == nullptr || *name == '\0' || store.section(name)) {
        return 0;
    }
    store.begin(true);
    try {
        const long long id = store.addSection(name, type);
        const FieldDef common[] = {{0, "UniqueId", kTypeUniqueId, false, true},
                                   {1, "Private", kTypeLong, false, false},
                                   {2, "Changed", kTypeDateTime, false, false}};
        for (const FieldDef& def : common) {
            store.defineField(id, def);
        }
        store.end(true);
    } catch (...) {
        store.end(false);
        throw;
    }
    return 1;
}

int AlmDefine::defineFields(Handle section, const AlmFieldDefinition* definitions, int count) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (auto f = forced(1204)) {
        return *f;
    }
    const OpenSection& s = sectionOf(section);
    PlannerStore& store = *fileOf(s.file).store;
    int defined = 0;
    store.begin(true);
    try {
        for (; definitions != nullptr && defined < count; ++defined) {
            const AlmFieldDefinition& d = definitions[defined];
            // Fields 0 to 2 are the back end's own.
            if (d.field <= 2 || d.name == nullptr) {
                break;
            }
            store.defineField(s.id, FieldDef{d.field, d.name, d.type, false, false});
        }
        store.end(true);
    } catch (...) {
        store.end(false);
        throw;
    }
    return defined;
}

int AlmDefine::declareKey(Handle section, int code, const int16_t* fields) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (auto f = forced(1217)) {
        return *f;
    }
    const OpenSection& s = sectionOf(section);
    PlannerStore& store = *fileOf(s.file).store;
    std::vector<int> list;
    for (const int16_t* p = fields; p != nullptr && *p != 0; ++p) {
        if (!store.field(s.id, *p)) {
            return 0;
        }
        list.push_back(*p);
    }
    if (list.empty()) {
        return 0;
    }
    store.begin(true);
    try {
        store.declareKeyCode(s.id, code, list);
        store.end(true);
    } catch (...) {
        store.end(false);
        throw;
    }
    return 1;
}

int AlmDefine::keyFields(Handle section, int code, int16_t* fields, int capacity) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    const std::vector<int> list = fileOf(s.file).store->keyCode(s.id, code);
    int n = 0;
    for (; fields != nullptr && n + 1 < capacity && n < static_cast<int>(list.size()); ++n) {
        fields[n] = static_cast<int16_t>(list[n]);
    }
    if (fields != nullptr && capacity > 0) {
        fields[n] = 0;
    }
    return static_cast<int>(list.size());
}

Handle AlmDefine::createWithoutId(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    sectionOf(section);
    auto record = std::make_unique<OpenRecord>();
    record->section = section;
    record->editing = true;
    record->callerId = true;
    return b.records.add(std::move(record));
}

int AlmDefine::holdSection(Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    OpenRecord& r = recordOf(record);
    if (r.ownsSection) {
        return 1;
    }
    ++sectionOf(r.section).opens;
    r.ownsSection = true;
    return 1;
}

}  // namespace almback
