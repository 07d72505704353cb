#include "platform/registry/Registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/registry/Store.h"

namespace zoq::platform::registry {

using detail::Access;
using detail::foldName;
using detail::Statement;
using detail::Store;
using detail::StoreFailure;

namespace {

thread_local std::string tLastError;

// How much of the store a call must see at one moment: a call of one
// statement gets that from SQLite itself and needs no transaction around it.
enum class Isolation { transaction, statement };

// Runs one call against the store in its own transaction (a savepoint inside
// a RegistryTransaction) and answers failures of the store as status codes.
// A call that does not succeed leaves nothing written.
template <class Body>
LSTATUS run(Access access, Body&& body, Isolation isolation = Isolation::transaction) {
    tLastError.clear();
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    try {
        store.ensureOpen();
        if (isolation == Isolation::statement && access == Access::read) {
            return body(store);
        }
        store.beginOperation(access);
        LSTATUS status = ERROR_SUCCESS;
        try {
            status = body(store);
        } catch (...) {
            try {
                store.endOperation(access, false);
            } catch (...) {
            }
            throw;
        }
        store.endOperation(access, status == ERROR_SUCCESS);
        return status;
    } catch (const StoreFailure& failure) {
        tLastError = failure.message;
        return failure.status;
    } catch (const std::bad_alloc&) {
        tLastError = "registry: out of memory";
        return ERROR_OUTOFMEMORY;
    } catch (const std::exception& e) {
        tLastError = std::string("registry: ") + e.what();
        return access == Access::write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// A handle handed out by a call that failed at its end (the commit) is taken back.
LSTATUS keepHandleOnSuccess(LSTATUS status, HKEY* result) {
    if (status != ERROR_SUCCESS && *result != nullptr) {
        RegCloseKey(*result);
        *result = nullptr;
    }
    return status;
}

struct Key {
    std::int64_t id = 0;
    REGSAM access = 0;
};

bool keyExists(Store& store, std::int64_t id) {
    Statement s = store.prepare("SELECT 1 FROM keys WHERE id = ?1");
    s.bind(1, id);
    return s.step();
}

// The key behind a handle, checked to be open, still there (unless the
// caller checks that itself, in its own statement) and opened with the rights
// `needed`.
LSTATUS resolve(Store& store, HKEY handle, REGSAM needed, Key& key, bool checkExists = true) {
    if (handle == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (const std::int64_t id = store.predefinedKey(handle); id != 0) {
        key = {id, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    const auto found = store.handles().find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == store.handles().end() || found->second.generation != store.generation()) {
        return ERROR_INVALID_HANDLE;
    }
    if ((found->second.access & needed) != needed) {
        return ERROR_ACCESS_DENIED;
    }
    if (checkExists && !keyExists(store, found->second.id)) {
        return ERROR_KEY_DELETED;
    }
    key = {found->second.id, found->second.access};
    return ERROR_SUCCESS;
}

HKEY newHandle(Store& store, std::int64_t id, REGSAM access) {
    const std::uintptr_t number = store.nextHandle();
    store.handles()[number] = {id, access, store.generation()};
    // A handle is a number the store looks up, never an address.
    return reinterpret_cast<HKEY>(number);  // NOLINT(performance-no-int-to-ptr): see above
}

bool isPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS;
}

std::uintptr_t handleNumber(HKEY key) {
    return reinterpret_cast<std::uintptr_t>(key);
}

// Whether the enumeration on a handle may go on from where it stopped: the
// index right after the last one, on the same key, with no row changed since.
// Anything else counts rows from the start again.
bool continues(const std::optional<Store::EnumCursor>& cursor, std::int64_t keyId, DWORD index,
               const Store::Stamp& now) {
    return cursor && cursor->keyId == keyId && cursor->index + 1 == index && cursor->stamp == now;
}

// The names of a key path. Empty parts (leading, doubled or trailing '\')
// are skipped; a name too long or holding a NUL is refused.
LSTATUS splitPath(std::string_view path, std::vector<std::string_view>& parts) {
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
        if (part.empty()) {
            continue;
        }
        if (part.size() > kMaxKeyNameLength || part.find('\0') != std::string_view::npos) {
            return ERROR_INVALID_PARAMETER;
        }
        parts.push_back(part);
    }
    return ERROR_SUCCESS;
}

// Follows `path` down from `id`.
LSTATUS walk(Store& store, std::int64_t& id, std::string_view path) {
    std::vector<std::string_view> parts;
    if (const LSTATUS status = splitPath(path, parts); status != ERROR_SUCCESS) {
        return status;
    }
    for (const std::string_view part : parts) {
        const auto child = store.findChild(id, part);
        if (!child) {
            return ERROR_FILE_NOT_FOUND;
        }
        id = *child;
    }
    return ERROR_SUCCESS;
}

bool validValueName(std::string_view name) {
    return name.size() <= kMaxValueNameLength && name.find('\0') == std::string_view::npos;
}

// Hands out stored bytes the way RegQueryValueEx does.
LSTATUS deliverData(DWORD storedType, std::span<const BYTE> bytes, DWORD* type, BYTE* data,
                    DWORD* size) {
    if (type != nullptr) {
        *type = storedType;
    }
    const auto needed = static_cast<DWORD>(bytes.size());
    if (size == nullptr) {
        return ERROR_SUCCESS;
    }
    if (data == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed > 0) {
        std::memcpy(data, bytes.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// Hands out a name the way the enumerations do: `*length` is the buffer size
// in, the name's length out; too small gives the size needed with the NUL.
LSTATUS deliverName(std::string_view stored, char* name, DWORD* length) {
    const auto needed = static_cast<DWORD>(stored.size() + 1);
    if (*length < needed) {
        *length = needed;
        return ERROR_MORE_DATA;
    }
    // A damaged file can hold a NULL name, which reads as empty with no data.
    if (!stored.empty()) {
        std::memcpy(name, stored.data(), stored.size());
    }
    name[stored.size()] = '\0';
    *length = static_cast<DWORD>(stored.size());
    return ERROR_SUCCESS;
}

// Strings always keep their terminating NUL, and a multi-string its empty
// last string, so that readers in C never run past the data.
std::vector<BYTE> storedForm(DWORD type, const BYTE* data, DWORD size) {
    std::vector<BYTE> bytes(data, data + size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        if (bytes.empty() || bytes.back() != 0) {
            bytes.push_back(0);
        }
    } else if (type == REG_MULTI_SZ) {
        while (!bytes.empty() && bytes.back() == 0) {
            bytes.pop_back();
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

void deleteTreeOf(Store& store, std::int64_t id) {
    store
        .prepare(
            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
            "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
            "DELETE FROM vals WHERE key IN tree")
        .bind(1, id)
        .run();
    store
        .prepare(
            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
            "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
            "DELETE FROM keys WHERE id IN tree")
        .bind(1, id)
        .run();
}

std::optional<std::string> environmentValue(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos) {
        return std::nullopt;
    }
    if (const char* value = std::getenv(std::string(name).c_str())) {
        return value;
    }
    // Variable names in stored texts follow Windows, where case does not count.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == name.size() && strncasecmp(*entry, name.data(), name.size()) == 0) {
            return std::string(text.substr(equals + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, std::string_view subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD /*options*/, REGSAM access,
                     HKEY* result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    const LSTATUS status = run(Access::read, [&](Store& store) {
        Key parent;
        if (const LSTATUS status = resolve(store, key, 0, parent); status != ERROR_SUCCESS) {
            return status;
        }
        std::int64_t id = parent.id;
        if (const LSTATUS status = walk(store, id, subKey); status != ERROR_SUCCESS) {
            return status;
        }
        *result = newHandle(store, id, access);
        return ERROR_SUCCESS;
    });
    return keepHandleOnSuccess(status, result);
}

LSTATUS RegCreateKeyEx(HKEY key, std::string_view subKey, HKEY* result, DWORD* disposition) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          result, disposition);
}

LSTATUS RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD /*reserved*/,
                       const char* /*keyClass*/, DWORD /*options*/, REGSAM access,
                       const void* /*securityAttributes*/, HKEY* result, DWORD* disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    const LSTATUS status = run(Access::write, [&](Store& store) {
        Key parent;
        if (const LSTATUS status = resolve(store, key, 0, parent); status != ERROR_SUCCESS) {
            return status;
        }
        std::vector<std::string_view> parts;
        if (const LSTATUS status = splitPath(subKey, parts); status != ERROR_SUCCESS) {
            return status;
        }
        std::int64_t id = parent.id;
        bool created = false;
        for (const std::string_view part : parts) {
            if (const auto child = store.findChild(id, part)) {
                id = *child;
                continue;
            }
            if (!created && (parent.access & KEY_CREATE_SUB_KEY) == 0) {
                return ERROR_ACCESS_DENIED;
            }
            id = store.addChild(id, part);
            created = true;
        }
        *result = newHandle(store, id, access);
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    });
    return keepHandleOnSuccess(status, result);
}

LSTATUS RegCloseKey(HKEY key) {
    if (isPredefined(key)) {
        return ERROR_SUCCESS;
    }
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    store.cursors().erase(handleNumber(key));
    return store.handles().erase(handleNumber(key)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    return run(
        Access::read,
        [&](Store& store) {
            Key k;
            if (const LSTATUS status = resolve(store, key, KEY_QUERY_VALUE, k, false);
                status != ERROR_SUCCESS) {
                return status;
            }
            // The key and its value in one statement: one snapshot without a
            // transaction of our own.
            Statement s = store.prepare(
                "SELECT vals.type, vals.data FROM keys LEFT JOIN vals "
                "ON vals.key = keys.id AND vals.fold = ?2 WHERE keys.id = ?1");
            s.bind(1, k.id).bind(2, foldName(name));
            if (!s.step()) {
                // The roots are never checked for being there, as before.
                return isPredefined(key) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            }
            if (s.isNull(0)) {
                return ERROR_FILE_NOT_FOUND;
            }
            return deliverData(static_cast<DWORD>(s.integer(0)), s.blob(1), type, data, size);
        },
        Isolation::statement);
}

LSTATUS RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    if ((data == nullptr && size > 0) || !validValueName(name)) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<BYTE> bytes = storedForm(type, data, size);
    return run(Access::write, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, KEY_SET_VALUE, k); status != ERROR_SUCCESS) {
            return status;
        }
        // A value set to what it holds is left alone: the insert below would
        // still move the table's sequence and so write the store.
        Statement held = store.prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
        held.bind(1, k.id).bind(2, foldName(name));
        if (held.step() && held.integer(0) == std::int64_t{type} &&
            std::ranges::equal(held.blob(1), bytes)) {
            return ERROR_SUCCESS;
        }
        // An existing value keeps its place in the enumeration and its spelling.
        Statement s = store.prepare(
            "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        s.bind(1, k.id).bind(2, name).bind(3, foldName(name)).bind(4, std::int64_t{type});
        s.bindBlob(5, bytes).run();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLen) {
    if (name == nullptr || nameLen == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    return run(Access::read, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, KEY_ENUMERATE_SUB_KEYS, k);
            status != ERROR_SUCCESS) {
            return status;
        }
        auto& cursor = store.cursors()[handleNumber(key)].subKeys;
        const Store::Stamp now = store.stamp();
        Statement s = continues(cursor, k.id, index, now)
                          ? std::move(store
                                          .prepare("SELECT name, fold FROM keys WHERE parent = ?1 "
                                                   "AND fold > ?2 ORDER BY fold LIMIT 1")
                                          .bind(2, cursor->fold))
                          : std::move(store
                                          .prepare("SELECT name, fold FROM keys WHERE parent = ?1 "
                                                   "ORDER BY fold LIMIT 1 OFFSET ?2")
                                          .bind(2, std::int64_t{index}));
        s.bind(1, k.id);
        if (!s.step()) {
            cursor.reset();
            return ERROR_NO_MORE_ITEMS;
        }
        // Only a text fold orders as the next statement compares it; a
        // damaged row of another type is found by offset instead.
        if (s.isText(1)) {
            cursor = Store::EnumCursor{k.id, index, now, 0, std::string(s.text(1))};
        } else {
            cursor.reset();
        }
        return deliverName(s.text(0), name, nameLen);
    });
}

LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLen, DWORD* type, BYTE* data,
                     DWORD* size) {
    if (name == nullptr || nameLen == nullptr || (data != nullptr && size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return run(Access::read, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, KEY_QUERY_VALUE, k);
            status != ERROR_SUCCESS) {
            return status;
        }
        auto& cursor = store.cursors()[handleNumber(key)].values;
        // "+key" keeps the planner off the (key, fold) index, which would sort
        // all of the key's values for every call: walking seq from the cursor
        // finds the next row at once.
        const Store::Stamp now = store.stamp();
        Statement s =
            continues(cursor, k.id, index, now)
                ? std::move(store
                                .prepare("SELECT name, type, data, seq FROM vals WHERE +key = ?1 "
                                         "AND seq > ?2 ORDER BY seq LIMIT 1")
                                .bind(2, cursor->seq))
                : std::move(store
                                .prepare("SELECT name, type, data, seq FROM vals WHERE key = ?1 "
                                         "ORDER BY seq LIMIT 1 OFFSET ?2")
                                .bind(2, std::int64_t{index}));
        s.bind(1, k.id);
        if (!s.step()) {
            cursor.reset();
            return ERROR_NO_MORE_ITEMS;
        }
        cursor = Store::EnumCursor{k.id, index, now, s.integer(3), {}};
        if (const LSTATUS status = deliverName(s.text(0), name, nameLen); status != ERROR_SUCCESS) {
            return status;
        }
        return deliverData(static_cast<DWORD>(s.integer(1)), s.blob(2), type, data, size);
    });
}

LSTATUS RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                        DWORD* maxValueNameLen, DWORD* maxValueLen) {
    return run(Access::read, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, KEY_QUERY_VALUE, k);
            status != ERROR_SUCCESS) {
            return status;
        }
        const auto put = [](DWORD* target, std::int64_t value) {
            if (target != nullptr) {
                *target = static_cast<DWORD>(value);
            }
        };
        {
            Statement s = store.prepare(
                "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) "
                "FROM keys WHERE parent = ?1");
            s.bind(1, k.id).step();
            put(subKeys, s.integer(0));
            put(maxSubKeyLen, s.integer(1));
        }
        Statement s = store.prepare(
            "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), "
            "coalesce(max(length(CAST(data AS BLOB))), 0) FROM vals WHERE key = ?1");
        s.bind(1, k.id).step();
        put(values, s.integer(0));
        put(maxValueNameLen, s.integer(1));
        put(maxValueLen, s.integer(2));
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY key, std::string_view name) {
    return run(Access::write, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, KEY_SET_VALUE, k); status != ERROR_SUCCESS) {
            return status;
        }
        store.prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2")
            .bind(1, k.id)
            .bind(2, foldName(name))
            .run();
        return store.changes() > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteKey(HKEY key, std::string_view subKey) {
    return run(Access::write, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, 0, k); status != ERROR_SUCCESS) {
            return status;
        }
        std::int64_t id = k.id;
        if (const LSTATUS status = walk(store, id, subKey); status != ERROR_SUCCESS) {
            return status;
        }
        if (store.isProtected(id)) {
            return ERROR_ACCESS_DENIED;
        }
        {
            Statement s = store.prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
            if (s.bind(1, id).step()) {
                return ERROR_ACCESS_DENIED;
            }
        }
        store.prepare("DELETE FROM vals WHERE key = ?1").bind(1, id).run();
        store.prepare("DELETE FROM keys WHERE id = ?1").bind(1, id).run();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTree(HKEY key, std::string_view subKey) {
    return run(Access::write, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, 0, k); status != ERROR_SUCCESS) {
            return status;
        }
        std::int64_t id = k.id;
        if (const LSTATUS status = walk(store, id, subKey); status != ERROR_SUCCESS) {
            return status;
        }
        if (id != k.id) {
            if (store.isProtected(id)) {
                return ERROR_ACCESS_DENIED;
            }
            deleteTreeOf(store, id);
            return ERROR_SUCCESS;
        }
        // The key itself stays; everything below it goes.
        std::vector<std::int64_t> children;
        {
            Statement s = store.prepare("SELECT id FROM keys WHERE parent = ?1");
            s.bind(1, id);
            while (s.step()) {
                children.push_back(s.integer(0));
            }
        }
        for (const std::int64_t child : children) {
            if (store.isProtected(child)) {
                return ERROR_ACCESS_DENIED;
            }
        }
        for (const std::int64_t child : children) {
            deleteTreeOf(store, child);
        }
        store.prepare("DELETE FROM vals WHERE key = ?1").bind(1, id).run();
        return ERROR_SUCCESS;
    });
}

std::string ExpandEnvironmentStrings(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find('%', i);
        if (start == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, start - i));
        const std::size_t end = text.find('%', start + 1);
        if (end == std::string_view::npos) {
            out.append(text.substr(start));
            break;
        }
        if (const auto value = environmentValue(text.substr(start + 1, end - start - 1))) {
            out += *value;
            i = end + 1;
        } else {
            // Kept as written; the closing '%' may open the next reference.
            out.append(text.substr(start, end - start));
            i = end;
        }
    }
    return out;
}

std::string statusMessage(LSTATUS status) {
    switch (status) {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_OUTOFMEMORY:
            return "Not enough memory resources are available to complete this operation.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_BUSY:
            return "The requested resource is in use.";
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists.";
        case ERROR_MORE_DATA:
            return "More data is available.";
        case ERROR_NO_MORE_ITEMS:
            return "No more data is available.";
        case ERROR_BADDB:
            return "The configuration registry database is corrupt.";
        case ERROR_BADKEY:
            return "The configuration registry key is invalid.";
        case ERROR_CANTOPEN:
            return "The configuration registry key could not be opened.";
        case ERROR_CANTREAD:
            return "The configuration registry key could not be read.";
        case ERROR_CANTWRITE:
            return "The configuration registry key could not be written.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for "
                   "deletion.";
        case ERROR_KEY_HAS_CHILDREN:
            return "The registry key has sub-keys.";
        case ERROR_UNSUPPORTED_TYPE:
            return "Data of this type is not supported.";
        default:
            return "Error " + std::to_string(status) + ".";
    }
}

std::string lastErrorMessage() {
    return tLastError;
}

RegistryTransaction::RegistryTransaction() {
    tLastError.clear();
    Store& store = Store::instance();
    store.mutex().lock();
    try {
        store.ensureOpen();
        store.beginTransaction();
    } catch (const StoreFailure& failure) {
        tLastError = failure.message;
        status_ = failure.status;
        done_ = true;
    }
}

RegistryTransaction::~RegistryTransaction() {
    Store& store = Store::instance();
    if (!done_) {
        try {
            store.endTransaction(false);
        } catch (...) {
        }
    }
    store.mutex().unlock();
}

LSTATUS RegistryTransaction::commit() {
    if (done_) {
        return status_;
    }
    done_ = true;
    try {
        status_ = Store::instance().endTransaction(true);
    } catch (const StoreFailure& failure) {
        tLastError = failure.message;
        status_ = failure.status;
    }
    return status_;
}

namespace {

// Every name in one statement, as RegEnumKeyEx or RegEnumValue would hand
// them out by index into a buffer of `bufferSize` (a longer name, possible
// only in a damaged file, stops the list with ERROR_MORE_DATA as it did).
LSTATUS readNames(HKEY key, REGSAM needed, const char* countSql, const char* sql,
                  std::size_t bufferSize, std::vector<std::string>& names) {
    return run(Access::read, [&](Store& store) {
        Key k;
        if (const LSTATUS status = resolve(store, key, needed, k); status != ERROR_SUCCESS) {
            return status;
        }
        {
            // Counting walks the index only; growing the list as it fills
            // would copy it over and over.
            Statement count = store.prepare(countSql);
            if (count.bind(1, k.id).step()) {
                names.reserve(
                    static_cast<std::size_t>(std::max<std::int64_t>(count.integer(0), 0)));
            }
        }
        Statement s = store.prepare(sql);
        s.bind(1, k.id);
        while (s.step()) {
            const std::string_view name = s.text(0);
            if (name.size() + 1 > bufferSize) {
                return ERROR_MORE_DATA;
            }
            names.emplace_back(name);
        }
        return ERROR_SUCCESS;
    });
}

}  // namespace

std::vector<std::string> RegKey::subKeyNames() const {
    std::vector<std::string> names;
    const LSTATUS status = readNames(
        handle_, KEY_ENUMERATE_SUB_KEYS, "SELECT count(*) FROM keys WHERE parent = ?1",
        "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold", kMaxKeyNameLength + 1, names);
    record(status);
    return names;
}

std::vector<std::string> RegKey::valueNames() const {
    std::vector<std::string> names;
    const LSTATUS status = readNames(
        handle_, KEY_QUERY_VALUE, "SELECT count(*) FROM vals WHERE key = ?1",
        "SELECT name FROM vals WHERE key = ?1 ORDER BY seq", kMaxValueNameLength + 1, names);
    record(status);
    return names;
}

}  // namespace zoq::platform::registry
