#include "almanor/almback/PlannerStore.h"

#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <span>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/AlmErrors.h"
#include "almanor/almutil/AlmDateTime.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {
namespace {

// Marks a planner file among SQLite databases ("ALMN").
constexpr long long kApplicationId = 0x414C4D4E;
constexpr long long kFormatVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value);
CREATE TABLE sections(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, type INTEGER NOT NULL,
                      mark INTEGER NOT NULL DEFAULT 0, privilege INTEGER NOT NULL DEFAULT 0);
CREATE TABLE fields(section INTEGER NOT NULL, field INTEGER NOT NULL, name TEXT NOT NULL,
                    type INTEGER NOT NULL, list INTEGER NOT NULL DEFAULT 0,
                    indexed INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(section, field));
CREATE TABLE keys(section INTEGER NOT NULL, field INTEGER NOT NULL, PRIMARY KEY(section, field));
CREATE TABLE records(id INTEGER PRIMARY KEY, section INTEGER NOT NULL, serial INTEGER NOT NULL,
                     tick INTEGER NOT NULL, sequence INTEGER NOT NULL DEFAULT 0,
                     changed INTEGER NOT NULL DEFAULT 0, undeletable INTEGER NOT NULL DEFAULT 0,
                     edit_owner INTEGER NOT NULL DEFAULT 0, UNIQUE(serial, tick));
CREATE INDEX records_by_section ON records(section, serial, tick);
CREATE TABLE field_values(record INTEGER NOT NULL, field INTEGER NOT NULL,
                          element INTEGER NOT NULL, value,
                          PRIMARY KEY(record, field, element)) WITHOUT ROWID;
CREATE INDEX values_by_field ON field_values(field, element, value);
CREATE TABLE links(from_record INTEGER NOT NULL, to_record INTEGER NOT NULL,
                   kind INTEGER NOT NULL);
CREATE TABLE deleted_ids(serial INTEGER NOT NULL, tick INTEGER NOT NULL);
)sql";

bool processAlive(long long pid) {
    if (pid <= 0) {
        return false;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long long packDateTime(const AlmDateTime& v) {
    return (static_cast<long long>(v.wYear) << 48) | (static_cast<long long>(v.bMonth) << 40) |
           (static_cast<long long>(v.bDay) << 32) | (static_cast<long long>(v.bHour) << 24) |
           (v.bMinute << 16) | (v.bSecond << 8) | v.gmtOffset;
}

AlmDateTime unpackDateTime(long long p) {
    AlmDateTime v{};
    v.wYear = static_cast<uint16_t>(p >> 48);
    v.bMonth = static_cast<uint8_t>(p >> 40);
    v.bDay = static_cast<uint8_t>(p >> 32);
    v.bHour = static_cast<uint8_t>(p >> 24);
    v.bMinute = static_cast<uint8_t>(p >> 16);
    v.bSecond = static_cast<uint8_t>(p >> 8);
    v.gmtOffset = static_cast<uint8_t>(p);
    return v;
}

// A unique id is two host 32-bit values (serial, tick); kept as one number
// so that ids order by serial, then tick.
long long packId(const std::vector<char>& host) {
    uint32_t serial = 0;
    uint32_t tick = 0;
    std::memcpy(&serial, host.data(), std::min<std::size_t>(4, host.size()));
    if (host.size() >= 8) {
        std::memcpy(&tick, host.data() + 4, 4);
    }
    return static_cast<long long>((static_cast<uint64_t>(serial) << 32) | tick);
}

std::vector<char> unpackId(long long packed) {
    const auto bits = static_cast<uint64_t>(packed);
    const uint32_t serial = static_cast<uint32_t>(bits >> 32);
    const uint32_t tick = static_cast<uint32_t>(bits);
    std::vector<char> bytes(8);
    std::memcpy(bytes.data(), &serial, 4);
    std::memcpy(bytes.data() + 4, &tick, 4);
    return bytes;
}

template <typename T>
T readHost(const std::vector<char>& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
    return value;
}

template <typename T>
std::vector<char> hostBytes(T value) {
    std::vector<char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Array elements go to the file little-endian, whatever the host.
std::vector<char> arrayToFile(const std::vector<char>& host, int elementSize) {
    std::vector<char> out(host.size());
    for (std::size_t i = 0; i + elementSize <= host.size(); i += elementSize) {
        if (elementSize == static_cast<int>(sizeof(AlmDateTime))) {
            // A date-time: its year little-endian, the other bytes as they are.
            const auto year = readHost<uint16_t>({host.begin() + i, host.begin() + i + 2});
            out[i] = static_cast<char>(year & 0xFF);
            out[i + 1] = static_cast<char>(year >> 8);
            std::copy(host.begin() + i + 2, host.begin() + i + elementSize, out.begin() + i + 2);
            continue;
        }
        uint32_t v = 0;
        if (elementSize == 2) {
            v = readHost<uint16_t>({host.begin() + i, host.begin() + i + 2});
        } else if (elementSize == 4) {
            v = readHost<uint32_t>({host.begin() + i, host.begin() + i + 4});
        } else {
            v = static_cast<unsigned char>(host[i]);
        }
        for (int b = 0; b < elementSize; ++b) {
            out[i + b] = static_cast<char>(v >> (8 * b));
        }
    }
    return out;
}

std::vector<char> arrayFromFile(const std::vector<char>& file, int elementSize) {
    std::vector<char> out(file.size());
    for (std::size_t i = 0; i + elementSize <= file.size(); i += elementSize) {
        if (elementSize == static_cast<int>(sizeof(AlmDateTime))) {
            const auto year = static_cast<uint16_t>(static_cast<unsigned char>(file[i]) |
                                                    static_cast<unsigned char>(file[i + 1]) << 8);
            std::memcpy(out.data() + i, &year, 2);
            std::copy(file.begin() + i + 2, file.begin() + i + elementSize, out.begin() + i + 2);
            continue;
        }
        uint32_t v = 0;
        for (int b = 0; b < elementSize; ++b) {
            v |= static_cast<uint32_t>(static_cast<unsigned char>(file[i + b])) << (8 * b);
        }
        if (elementSize == 2) {
            auto bytes = hostBytes(static_cast<uint16_t>(v));
            std::memcpy(out.data() + i, bytes.data(), 2);
        } else if (elementSize == 4) {
            auto bytes = hostBytes(v);
            std::memcpy(out.data() + i, bytes.data(), 4);
        } else {
            out[i] = static_cast<char>(v);
        }
    }
    return out;
}

// The database's failures as the back end's errors: a file that cannot be
// opened or made, or a step the store refused.
// Every failure is counted in `failures`, so an update knows it lost a step.
std::unique_ptr<Database> openDatabase(const std::string& path,
                                       zoq::platform::sqlite::OpenMode mode,
                                       const std::shared_ptr<unsigned long long>& failures) {
    return std::make_unique<Database>(
        path, mode, [path, failures](const zoq::platform::sqlite::Error& e) {
            ++*failures;
            if (e.context == "open") {
                almutil::raise(kErrorFile, {path + ": " + e.message});
            }
            almutil::raise(kErrorStore, {e.context + ": " + e.message});
        });
}

std::span<const std::uint8_t> asBytes(const std::vector<char>& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::vector<char> fromBytes(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()),
            reinterpret_cast<const char*>(bytes.data() + bytes.size())};
}

void bindValue(Statement& st, int index, int type, const std::vector<char>& host) {
    const int base = type & 0xFF;
    if ((type & kTypeArray) != 0) {
        std::vector<char> file = arrayToFile(host, std::max(1, fixedSize(base)));
        st.bindBlob(index, asBytes(file));
        return;
    }
    switch (base) {
        case kTypeByte:
            st.bind(index, static_cast<long long>(readHost<uint8_t>(host)));
            return;
        case kTypeShort:
            st.bind(index, static_cast<long long>(readHost<int16_t>(host)));
            return;
        case kTypeLong:
            st.bind(index, static_cast<long long>(readHost<int32_t>(host)));
            return;
        case kTypeDateTime:
            st.bind(index, packDateTime(readHost<AlmDateTime>(host)));
            return;
        case kTypeIdValue:
            st.bind(index, packId(host));
            return;
        case kTypeText:
        case kTypeMemo: {
            const std::size_t length = ::strnlen(host.data(), host.size());
            st.bind(index, std::string_view(host.data(), length));
            return;
        }
        default:
            st.bindBlob(index, asBytes(host));
    }
}

std::vector<char> columnValue(const Statement& st, int column, int type) {
    const int base = type & 0xFF;
    if ((type & kTypeArray) != 0) {
        return arrayFromFile(fromBytes(st.blob(column)), std::max(1, fixedSize(base)));
    }
    // A value whose stored kind does not fit its definition reads as missing,
    // so a damaged file cannot hand out a short buffer for a fixed type.
    switch (base) {
        case kTypeByte:
            return hostBytes(static_cast<uint8_t>(st.integer(column)));
        case kTypeShort:
            return hostBytes(static_cast<int16_t>(st.integer(column)));
        case kTypeLong:
            return hostBytes(static_cast<int32_t>(st.integer(column)));
        case kTypeDateTime:
            return hostBytes(unpackDateTime(st.integer(column)));
        case kTypeIdValue:
            return unpackId(st.integer(column));
        case kTypeText:
        case kTypeMemo: {
            const std::string_view text = st.text(column);
            std::vector<char> bytes(text.begin(), text.end());
            bytes.push_back('\0');
            return bytes;
        }
        default:
            return fromBytes(st.blob(column));
    }
}

int collateText(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return AlmCollate::compare({static_cast<const char*>(a), static_cast<std::size_t>(lengthA)},
                               {static_cast<const char*>(b), static_cast<std::size_t>(lengthB)});
}

uint32_t currentTick() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int fixedSize(int type) {
    switch (type & 0xFF) {
        case kTypeByte:
            return 1;
        case kTypeShort:
            return 2;
        case kTypeLong:
            return 4;
        case kTypeDateTime:
        case kTypeUniqueId:
        case kTypeIdValue:
            return 8;
        default:
            return 0;
    }
}

PlannerStore::PlannerStore(std::string path, std::unique_ptr<Database> db,
                           std::shared_ptr<unsigned long long> failures)
    : path_(std::move(path)),
      db_(std::move(db)),
      failures_(failures ? std::move(failures) : std::make_shared<unsigned long long>(0)) {}

void PlannerStore::configure() {
    db_->useWriteAheadLog(zoq::platform::sqlite::Durability::normal);
    // Index order of texts is the back end's first text comparison.
    if (sqlite3_create_collation(db_->handle(), "ALMTEXT", SQLITE_UTF8, nullptr, &collateText) !=
        SQLITE_OK) {
        db_->fail(sqlite3_errcode(db_->handle()), "collation");
    }
}

std::unique_ptr<PlannerStore> PlannerStore::open(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) {
        almutil::raise(kErrorFile, {path + ": no such planner file"});
    }
    auto failures = std::make_shared<unsigned long long>(0);
    auto store = std::make_unique<PlannerStore>(
        path, openDatabase(path, zoq::platform::sqlite::OpenMode::existing, failures), failures);
    long long id = 0;
    long long version = 0;
    try {
        Statement appId = store->db().prepare("PRAGMA application_id");
        id = appId.step() ? appId.integer(0) : 0;
        Statement userVersion = store->db().prepare("PRAGMA user_version");
        version = userVersion.step() ? userVersion.integer(0) : 0;
    } catch (const CAlmException&) {
        almutil::raise(kErrorForeign, {path});
    }
    if (id != kApplicationId || version != kFormatVersion) {
        almutil::raise(kErrorForeign, {path});
    }
    try {
        store->configure();
        Statement check = store->db().prepare("PRAGMA quick_check");
        if (!check.step() || check.text(0) != "ok") {
            almutil::raise(kErrorForeign, {path});
        }
    } catch (const CAlmException&) {
        almutil::raise(kErrorForeign, {path});
    }
    return store;
}

std::unique_ptr<PlannerStore> PlannerStore::create(const std::string& path) {
    if (std::filesystem::exists(path)) {
        almutil::raise(kErrorFile, {path + ": already exists"});
    }
    auto failures = std::make_shared<unsigned long long>(0);
    auto store = std::make_unique<PlannerStore>(
        path, openDatabase(path, zoq::platform::sqlite::OpenMode::create, failures), failures);
    store->configure();
    store->begin(true);
    try {
        store->db().exec(kSchema);
        store->db().exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        store->db().exec(("PRAGMA user_version=" + std::to_string(kFormatVersion)).c_str());
        store->setMeta("format", std::to_string(kFormatVersion));
        store->setMeta("language", "1033");
        store->setMeta("serial", "0");
        store->setMeta("level", "5");
        store->setMeta("single_user", "0");
        store->end(true);
    } catch (...) {
        store->end(false);
        throw;
    }
    return store;
}

void PlannerStore::begin(bool write) {
    if (depth_ == 0) {
        stepFields_.clear();
        db_->exec(write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
        writing_ = write;
        failuresAtBegin_ = *failures_;
        if (!write) {
            // Take the read snapshot now, so the whole step sees one state.
            Statement pin = db_->prepare("SELECT count(*) FROM meta");
            pin.step();
        }
    } else {
        Statement savepoint = db_->prepare(("SAVEPOINT s" + std::to_string(depth_)).c_str());
        savepoint.run();
    }
    ++depth_;
}

void PlannerStore::end(bool commit) {
    if (depth_ == 0) {
        return;
    }
    stepFields_.clear();
    if (!commit) {
        ++changes_;
    }
    --depth_;
    if (depth_ == 0) {
        if (!commit) {
            db_->rollback();
            return;
        }
        if (writing_ && *failures_ != failuresAtBegin_) {
            // Committing now would keep the steps before the failure and lose
            // the rest: a change the caller never asked for.
            ++changes_;
            db_->rollback();
            almutil::raise(kErrorStore, {path_ + ": update rolled back: a part of it failed"});
        }
        db_->commit();  // rolls back and raises when the commit fails
        return;
    }
    const std::string name = "s" + std::to_string(depth_);
    // A failure inside a savepoint still dooms the update: the caller may go
    // on past the failed step and end the update with commit.
    if (!commit) {
        db_->exec(("ROLLBACK TO " + name).c_str());
    }
    db_->exec(("RELEASE " + name).c_str());
}

std::optional<std::string> PlannerStore::meta(const std::string& key) {
    Statement st = db_->prepare("SELECT value FROM meta WHERE key = ?1");
    st.bind(1, key);
    if (!st.step()) {
        return std::nullopt;
    }
    return std::string(st.text(0));
}

void PlannerStore::setMeta(const std::string& key, const std::string& value) {
    Statement st = db_->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    st.bind(1, key).bind(2, value).run();
}

long long PlannerStore::metaNumber(const std::string& key, long long fallback) {
    auto value = meta(key);
    if (!value) {
        return fallback;
    }
    try {
        return std::stoll(*value);
    } catch (const std::exception&) {
        return fallback;
    }
}

long long PlannerStore::dataVersion() {
    Statement st = db_->cached("PRAGMA data_version");
    return st.step() ? st.integer(0) : 0;
}

std::vector<SectionInfo> PlannerStore::sections() {
    Statement st = db_->prepare("SELECT id, name, type, mark, privilege FROM sections ORDER BY id");
    std::vector<SectionInfo> out;
    while (st.step()) {
        out.push_back({st.integer(0), std::string(st.text(1)), static_cast<uint32_t>(st.integer(2)),
                       static_cast<int>(st.integer(3)), static_cast<int>(st.integer(4))});
    }
    return out;
}

std::optional<SectionInfo> PlannerStore::section(const std::string& name) {
    Statement st =
        db_->prepare("SELECT id, name, type, mark, privilege FROM sections WHERE name = ?1");
    st.bind(1, name);
    if (!st.step()) {
        return std::nullopt;
    }
    return SectionInfo{st.integer(0), std::string(st.text(1)), static_cast<uint32_t>(st.integer(2)),
                       static_cast<int>(st.integer(3)), static_cast<int>(st.integer(4))};
}

std::optional<SectionInfo> PlannerStore::sectionById(long long id) {
    Statement st =
        db_->cached("SELECT id, name, type, mark, privilege FROM sections WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) {
        return std::nullopt;
    }
    return SectionInfo{st.integer(0), std::string(st.text(1)), static_cast<uint32_t>(st.integer(2)),
                       static_cast<int>(st.integer(3)), static_cast<int>(st.integer(4))};
}

long long PlannerStore::addSection(const std::string& name, uint32_t type, int mark) {
    Statement st = db_->prepare("INSERT INTO sections(name, type, mark) VALUES(?1, ?2, ?3)");
    st.bind(1, name).bind(2, static_cast<long long>(type)).bind(3, mark).run();
    return db_->lastInsertId();
}

void PlannerStore::defineField(long long section, const FieldDef& def) {
    stepFields_.clear();
    Statement st = db_->prepare(
        "INSERT OR REPLACE INTO fields(section, field, name, type, list, indexed) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    st.bind(1, section).bind(2, def.field).bind(3, def.name).bind(4, def.type);
    st.bind(5, def.list ? 1 : 0).bind(6, def.indexed ? 1 : 0).run();
}

std::optional<FieldDef> PlannerStore::field(long long section, int field) {
    const bool reading = depth_ > 0 && !writing_;
    if (reading) {
        if (const auto known = stepFields_.find({section, field}); known != stepFields_.end()) {
            return known->second;
        }
    }
    // Asked at every field read and write: kept prepared.
    Statement st = db_->cached(
        "SELECT field, name, type, list, indexed FROM fields "
        "WHERE section = ?1 AND field = ?2");
    st.bind(1, section).bind(2, field);
    std::optional<FieldDef> found;
    if (st.step()) {
        found = FieldDef{static_cast<int>(st.integer(0)), std::string(st.text(1)),
                         static_cast<int>(st.integer(2)), st.integer(3) != 0, st.integer(4) != 0};
    }
    if (reading) {
        stepFields_.emplace(std::pair{section, field}, found);
    }
    return found;
}

void PlannerStore::declareKey(long long section, int field) {
    Statement st = db_->prepare("INSERT OR IGNORE INTO keys(section, field) VALUES(?1, ?2)");
    st.bind(1, section).bind(2, field).run();
}

std::vector<long long> PlannerStore::ordered(long long section, int index) {
    std::vector<long long> out;
    if (index == 0) {
        Statement st =
            db_->prepare("SELECT id FROM records WHERE section = ?1 ORDER BY serial, tick");
        st.bind(1, section);
        while (st.step()) {
            out.push_back(st.integer(0));
        }
        return out;
    }
    Statement st = db_->prepare(
        "SELECT r.id FROM records r LEFT JOIN field_values v "
        "ON v.record = r.id AND v.field = ?2 AND v.element = 0 "
        "WHERE r.section = ?1 "
        "ORDER BY (v.value IS NULL OR v.value = ''), v.value COLLATE ALMTEXT, r.serial, r.tick");
    st.bind(1, section).bind(2, index);
    while (st.step()) {
        out.push_back(st.integer(0));
    }
    return out;
}

std::optional<long long> PlannerStore::recordSection(long long record) {
    Statement st = db_->prepare("SELECT section FROM records WHERE id = ?1");
    st.bind(1, record);
    if (!st.step()) {
        return std::nullopt;
    }
    return st.integer(0);
}

RecordValues PlannerStore::load(long long record) {
    Statement st = db_->cached(
        "SELECT v.field, v.element, v.value, f.type FROM field_values v "
        "JOIN records r ON r.id = v.record "
        "LEFT JOIN fields f ON f.section = r.section AND f.field = v.field "
        "WHERE v.record = ?1");
    st.bind(1, record);
    RecordValues values;
    while (st.step()) {
        if (st.isNull(2) || st.isNull(3)) {
            continue;
        }
        const int type = static_cast<int>(st.integer(3));
        const bool textual =
            (type & kTypeArray) == 0 && ((type & 0xFF) == kTypeText || (type & 0xFF) == kTypeMemo);
        // A stored kind that does not fit the definition reads as missing.
        if (textual != st.isText(2) && (type & kTypeArray) == 0 && fixedSize(type) != 0) {
            continue;
        }
        values[{static_cast<int>(st.integer(0)), static_cast<int>(st.integer(1))}] =
            columnValue(st, 2, type);
    }
    return values;
}

UniqueId PlannerStore::allocateId() {
    long long serial = metaNumber("serial", 0);
    Statement used = db_->prepare("SELECT 1 FROM records WHERE serial = ?1 LIMIT 1");
    do {
        ++serial;
        used.reset();
        used.bind(1, serial);
    } while (used.step());
    setMeta("serial", std::to_string(serial));
    return {static_cast<uint32_t>(serial), currentTick()};
}

long long PlannerStore::store(long long record, long long section, const RecordValues& values) {
    ++changes_;
    begin(true);
    try {
        const long long now = static_cast<long long>(std::time(nullptr));
        if (record == 0) {
            const UniqueId id = allocateId();
            Statement insert = db_->prepare(
                "INSERT INTO records(section, serial, tick, sequence, changed) "
                "VALUES(?1, ?2, ?3, 1, ?4)");
            insert.bind(1, section).bind(2, id.serial).bind(3, id.tick).bind(4, now).run();
            record = db_->lastInsertId();
        } else {
            Statement update = db_->prepare(
                "UPDATE records SET sequence = sequence + 1, changed = ?2 "
                "WHERE id = ?1");
            update.bind(1, record).bind(2, now).run();
            // Another process deleted it (with its section, say) while it was
            // in edit here: saving would leave values no record owns.
            if (sqlite3_changes(db_->handle()) == 0) {
                almutil::raise(kErrorStore, {"record " + std::to_string(record) + " is gone"});
            }
        }
        Statement clear = db_->prepare("DELETE FROM field_values WHERE record = ?1");
        clear.bind(1, record).run();
        Statement insert = db_->prepare(
            "INSERT INTO field_values(record, field, element, value) "
            "VALUES(?1, ?2, ?3, ?4)");
        for (const auto& [key, bytes] : values) {
            auto def = field(section, key.first);
            if (!def || def->type == kTypeUniqueId) {
                continue;
            }
            insert.reset();
            insert.bind(1, record).bind(2, key.first).bind(3, key.second);
            bindValue(insert, 4, def->type, bytes);
            insert.run();
        }
        end(true);
    } catch (...) {
        end(false);
        throw;
    }
    return record;
}

UniqueId PlannerStore::uniqueId(long long record) {
    Statement st = db_->prepare("SELECT serial, tick FROM records WHERE id = ?1");
    st.bind(1, record);
    if (!st.step()) {
        return {};
    }
    return {static_cast<uint32_t>(st.integer(0)), static_cast<uint32_t>(st.integer(1))};
}

void PlannerStore::addLink(long long from, long long to, int kind) {
    Statement st =
        db_->prepare("INSERT INTO links(from_record, to_record, kind) VALUES(?1, ?2, ?3)");
    st.bind(1, from).bind(2, to).bind(3, kind).run();
}

int PlannerStore::lockForEdit(long long record) {
    begin(true);
    try {
        Statement owner = db_->prepare("SELECT edit_owner FROM records WHERE id = ?1");
        owner.bind(1, record);
        if (!owner.step()) {
            end(false);
            return 0;
        }
        const long long holder = owner.integer(0);
        const long long self = getpid();
        if (holder != 0 && holder != self && processAlive(holder)) {
            end(true);
            return 2;
        }
        // Free, ours, or left by a process that died: take it.
        Statement take = db_->prepare("UPDATE records SET edit_owner = ?2 WHERE id = ?1");
        take.bind(1, record).bind(2, self).run();
        end(true);
        return 1;
    } catch (...) {
        end(false);
        throw;
    }
}

void PlannerStore::unlock(long long record) {
    Statement st =
        db_->prepare("UPDATE records SET edit_owner = 0 WHERE id = ?1 AND edit_owner = ?2");
    st.bind(1, record).bind(2, static_cast<long long>(getpid())).run();
}

std::vector<std::pair<long long, long long>> PlannerStore::links(long long from, int kind) {
    Statement st = db_->prepare(
        "SELECT rowid, to_record FROM links WHERE from_record = ?1 "
        "AND (?2 = 0 OR ?2 = -1 OR kind = ?2) ORDER BY rowid");
    st.bind(1, from).bind(2, kind);
    std::vector<std::pair<long long, long long>> out;
    while (st.step()) {
        out.emplace_back(st.integer(0), st.integer(1));
    }
    return out;
}

void PlannerStore::removeLink(long long link) {
    ++changes_;
    Statement st = db_->prepare("DELETE FROM links WHERE rowid = ?1");
    st.bind(1, link).run();
}

void PlannerStore::removeRecord(long long record) {
    ++changes_;
    begin(true);
    try {
        const UniqueId id = uniqueId(record);
        Statement values = db_->prepare("DELETE FROM field_values WHERE record = ?1");
        values.bind(1, record).run();
        Statement links =
            db_->prepare("DELETE FROM links WHERE from_record = ?1 OR to_record = ?1");
        links.bind(1, record).run();
        Statement row = db_->prepare("DELETE FROM records WHERE id = ?1");
        row.bind(1, record).run();
        Statement deleted = db_->prepare("INSERT INTO deleted_ids(serial, tick) VALUES(?1, ?2)");
        deleted.bind(1, static_cast<long long>(id.serial))
            .bind(2, static_cast<long long>(id.tick))
            .run();
        end(true);
    } catch (...) {
        end(false);
        throw;
    }
}

bool PlannerStore::isDeleted(const UniqueId& id) {
    Statement st =
        db_->prepare("SELECT 1 FROM deleted_ids WHERE serial = ?1 AND tick = ?2 LIMIT 1");
    st.bind(1, static_cast<long long>(id.serial)).bind(2, static_cast<long long>(id.tick));
    return st.step();
}

std::optional<long long> PlannerStore::recordById(long long section, const UniqueId& id) {
    Statement st =
        db_->prepare("SELECT id FROM records WHERE section = ?1 AND serial = ?2 AND tick = ?3");
    st.bind(1, section)
        .bind(2, static_cast<long long>(id.serial))
        .bind(3, static_cast<long long>(id.tick));
    if (!st.step()) {
        return std::nullopt;
    }
    return st.integer(0);
}

bool PlannerStore::undeletable(long long record) {
    Statement st = db_->prepare("SELECT undeletable FROM records WHERE id = ?1");
    st.bind(1, record);
    return st.step() && st.integer(0) != 0;
}

void PlannerStore::setUndeletable(long long record, bool on) {
    Statement st = db_->prepare("UPDATE records SET undeletable = ?2 WHERE id = ?1");
    st.bind(1, record).bind(2, on ? 1 : 0).run();
}

void PlannerStore::removeSection(long long section) {
    ++changes_;
    stepFields_.clear();
    begin(true);
    try {
        for (const char* sql :
             {"DELETE FROM field_values WHERE record IN (SELECT id FROM records WHERE section = "
              "?1)",
              "DELETE FROM links WHERE from_record IN (SELECT id FROM records WHERE section = ?1) "
              "OR to_record IN (SELECT id FROM records WHERE section = ?1)",
              "DELETE FROM records WHERE section = ?1", "DELETE FROM fields WHERE section = ?1",
              "DELETE FROM keys WHERE section = ?1", "DELETE FROM sections WHERE id = ?1"}) {
            Statement st = db_->prepare(sql);
            st.bind(1, section).run();
        }
        end(true);
    } catch (...) {
        end(false);
        throw;
    }
}

void PlannerStore::setSectionMark(long long section, int mark) {
    Statement st = db_->prepare("UPDATE sections SET mark = ?2 WHERE id = ?1");
    st.bind(1, section).bind(2, mark).run();
}

long long PlannerStore::recordCount(long long section) {
    Statement st = db_->prepare("SELECT count(*) FROM records WHERE section = ?1");
    st.bind(1, section);
    return st.step() ? st.integer(0) : 0;
}

// The reminder lists live in a table of their own, made at the first listing,
// so files made before it keep opening as they are. Entries name a record by
// its unique id, which is never given again: a deleted reminder drops out.
void PlannerStore::listReminder(long long section, long long record) {
    db_->exec(
        "CREATE TABLE IF NOT EXISTS reminder_list(section INTEGER NOT NULL, serial INTEGER NOT "
        "NULL, tick INTEGER NOT NULL, PRIMARY KEY(section, serial, tick))");
    Statement st = db_->prepare(
        "INSERT OR IGNORE INTO reminder_list(section, serial, tick) "
        "SELECT ?1, serial, tick FROM records WHERE id = ?2");
    st.bind(1, section);
    st.bind(2, record);
    st.step();
    ++changes_;
}

std::vector<long long> PlannerStore::listedReminders(long long section) {
    Statement exists =
        db_->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'reminder_list'");
    if (!exists.step()) {
        return {};
    }
    Statement st = db_->prepare(
        "SELECT r.id FROM reminder_list l JOIN records r ON r.serial = l.serial AND r.tick = "
        "l.tick WHERE l.section = ?1 ORDER BY l.rowid");
    st.bind(1, section);
    std::vector<long long> rows;
    while (st.step()) {
        rows.push_back(st.integer(0));
    }
    return rows;
}

void PlannerStore::bindKey(Statement& st, int index, int type, const std::vector<char>& host) {
    bindValue(st, index, type, host);
}

}  // namespace almback
