#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The suite's registry: keys below four roots, typed values, with the status
// codes and the rules of the Windows registry, kept in one SQLite file below
// the data root ("registry.db"). Safe for several threads and processes at once.
//
// Names are UTF-8. Key and value names compare without regard to case (the
// spelling of the first writer is kept); sub-keys enumerate in case-insensitive
// order, values in the order they were created. Paths use '\' as separator.
// All lengths are in bytes; in this narrow interface a "character" is a byte.
namespace zoq::platform::registry {

using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using LSTATUS = long;
using REGSAM = DWORD;

// Status codes, named and valued as the Windows ones.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_BUSY = 170;
inline constexpr LSTATUS ERROR_ALREADY_EXISTS = 183;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_BADDB = 1009;
inline constexpr LSTATUS ERROR_BADKEY = 1010;
inline constexpr LSTATUS ERROR_CANTOPEN = 1011;
inline constexpr LSTATUS ERROR_CANTREAD = 1012;
inline constexpr LSTATUS ERROR_CANTWRITE = 1013;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;
inline constexpr LSTATUS ERROR_KEY_HAS_CHILDREN = 1020;
inline constexpr LSTATUS ERROR_UNSUPPORTED_TYPE = 1630;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Dispositions of RegCreateKeyEx.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights. A handle opened with fewer rights than an operation needs
// answers ERROR_ACCESS_DENIED, as on Windows.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ =
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Options of RegCreateKeyEx (accepted; every key is kept on disk).
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Limits of names, in bytes without the terminating NUL.
inline constexpr DWORD kMaxKeyNameLength = 255;
inline constexpr DWORD kMaxValueNameLength = 16383;

// The store's file name inside the data root.
inline constexpr std::string_view kRegistryFileName = "registry.db";

// An open key. Opaque: only compared, passed back and closed. The names and
// the roots' fixed values are the ones callers of this interface know.
// NOLINTBEGIN(bugprone-reserved-identifier, performance-no-int-to-ptr)
struct HKEY__;
using HKEY = HKEY__*;

// The predefined roots. HKEY_CURRENT_USER is HKEY_USERS\<Unix user name>;
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes. They need no close.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
// NOLINTEND(bugprone-reserved-identifier, performance-no-int-to-ptr)

// Opens an existing key. An empty sub-key opens `key` again (a new handle).
LSTATUS RegOpenKeyEx(HKEY key, std::string_view subKey, HKEY* result);
LSTATUS RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD options, REGSAM access, HKEY* result);

// Opens a key, creating it and any missing keys on the way. The disposition,
// when asked for, says REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LSTATUS RegCreateKeyEx(HKEY key, std::string_view subKey, HKEY* result,
                       DWORD* disposition = nullptr);
LSTATUS RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD reserved, const char* keyClass,
                       DWORD options, REGSAM access, const void* securityAttributes, HKEY* result,
                       DWORD* disposition);

LSTATUS RegCloseKey(HKEY key);

// Reads a value. `name` empty is the key's default value. With `data` null and
// `size` given, answers the size only. When `*size` is too small, answers
// ERROR_MORE_DATA and sets `*size` to the size needed. Strings come with their
// terminating NUL (multi-strings with two).
LSTATUS RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);

// Writes a value. A string (REG_SZ, REG_EXPAND_SZ) is stored with its
// terminating NUL even when the caller's size left it out; a multi-string ends
// with an empty string.
LSTATUS RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);

// The sub-key at `index` in case-insensitive alphabetical order. `*nameLen` is
// the buffer size on entry and the name's length (no NUL) on success; when the
// buffer is too small, ERROR_MORE_DATA and `*nameLen` is the size needed with
// the NUL. Past the last sub-key: ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLen);

// The value at `index` in creation order; name as RegEnumKeyEx, data as
// RegQueryValueEx (type, data and size may be null).
LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLen, DWORD* type, BYTE* data,
                     DWORD* size);

// Counts and longest lengths (bytes, no NUL) of the key's sub-key names, value
// names and value data. Every pointer may be null.
LSTATUS RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                        DWORD* maxValueNameLen, DWORD* maxValueLen);

LSTATUS RegDeleteValue(HKEY key, std::string_view name);

// Deletes a key without sub-keys (values go with it). A key that still has
// sub-keys is refused with ERROR_ACCESS_DENIED, as on Windows.
LSTATUS RegDeleteKey(HKEY key, std::string_view subKey);

// Deletes `subKey` with everything below it; with an empty sub-key, deletes
// every sub-key and value of `key` but keeps `key` itself.
LSTATUS RegDeleteTree(HKEY key, std::string_view subKey);

// The Windows forms with a null name (the default value, or `key` itself).
inline std::string_view regName(const char* name) {
    return name ? name : std::string_view{};
}
inline LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, HKEY* result) {
    return RegOpenKeyEx(key, regName(subKey), result);
}
inline LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access,
                            HKEY* result) {
    return RegOpenKeyEx(key, regName(subKey), options, access, result);
}
inline LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, HKEY* result,
                              DWORD* disposition = nullptr) {
    return RegCreateKeyEx(key, regName(subKey), result, disposition);
}
inline LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass,
                              DWORD options, REGSAM access, const void* securityAttributes,
                              HKEY* result, DWORD* disposition) {
    return RegCreateKeyEx(key, regName(subKey), reserved, keyClass, options, access,
                          securityAttributes, result, disposition);
}
inline LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueEx(key, regName(name), type, data, size);
}
inline LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* /*reserved*/, DWORD* type,
                               BYTE* data, DWORD* size) {
    return RegQueryValueEx(key, regName(name), type, data, size);
}
inline LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
    return RegSetValueEx(key, regName(name), type, data, size);
}
inline LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD /*reserved*/, DWORD type,
                             const BYTE* data, DWORD size) {
    return RegSetValueEx(key, regName(name), type, data, size);
}
inline LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLen, DWORD* /*reserved*/,
                            DWORD* type, BYTE* data, DWORD* size) {
    return RegEnumValue(key, index, name, nameLen, type, data, size);
}
inline LSTATUS RegDeleteValue(HKEY key, const char* name) {
    return RegDeleteValue(key, regName(name));
}
inline LSTATUS RegDeleteKey(HKEY key, const char* subKey) {
    return RegDeleteKey(key, regName(subKey));
}
inline LSTATUS RegDeleteTree(HKEY key, const char* subKey) {
    return RegDeleteTree(key, regName(subKey));
}

// Replaces each %NAME% by the environment variable NAME (looked up exactly,
// then without regard to case). A reference to a variable that is not set,
// and a lone '%', stay as they are.
std::string ExpandEnvironmentStrings(std::string_view text);

// A text for a status code ("The system cannot find the file specified." …).
std::string statusMessage(LSTATUS status);

// What went wrong in this thread's last call that failed on the store itself
// (ERROR_BADDB, ERROR_CANTREAD, ERROR_CANTWRITE …): names the file and the
// cause. Empty when the last call did not fail that way.
std::string lastErrorMessage();

// Several writes as one: everything written on this thread between the
// construction and commit() lands at once, or, when the object goes without
// commit(), not at all. Other threads of the process wait for it to end;
// other processes see either none or all of it. Nested transactions join the
// outer one; an inner one that ends without commit() makes the outer one fail.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // ERROR_SUCCESS when the transaction began.
    LSTATUS status() const { return status_; }
    // Makes the writes durable. Answers the status of the commit.
    LSTATUS commit();

private:
    LSTATUS status_ = ERROR_SUCCESS;
    bool done_ = false;
};

// An open key that closes itself: the convenience most code wants. Every
// operation records its status, read back with status().
class RegKey {
public:
    RegKey() = default;
    // Takes over an open handle.
    explicit RegKey(HKEY handle) : handle_(handle) {}
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    static RegKey open(HKEY parent, std::string_view subKey, REGSAM access = KEY_ALL_ACCESS);
    static RegKey create(HKEY parent, std::string_view subKey, DWORD* disposition = nullptr);

    bool isOpen() const { return handle_ != nullptr; }
    explicit operator bool() const { return isOpen(); }
    HKEY handle() const { return handle_; }
    HKEY release();
    LSTATUS close();
    // The status of the last operation.
    LSTATUS status() const { return status_; }

    RegKey openSubKey(std::string_view subKey, REGSAM access = KEY_ALL_ACCESS) const;
    RegKey createSubKey(std::string_view subKey, DWORD* disposition = nullptr) const;

    // Typed reads: nullopt when the value is missing or of another type
    // (status() says which: ERROR_FILE_NOT_FOUND or ERROR_UNSUPPORTED_TYPE).
    // queryString reads REG_SZ and REG_EXPAND_SZ as stored;
    // queryExpandedString expands a REG_EXPAND_SZ.
    std::optional<std::string> queryString(std::string_view name) const;
    std::optional<std::string> queryExpandedString(std::string_view name) const;
    std::optional<DWORD> queryDword(std::string_view name) const;
    std::optional<std::vector<BYTE>> queryBinary(std::string_view name) const;  // any type's bytes
    std::optional<std::vector<std::string>> queryMultiString(std::string_view name) const;
    // The stored type, or nullopt when the value is missing.
    std::optional<DWORD> valueType(std::string_view name) const;

    LSTATUS setString(std::string_view name, std::string_view value);
    LSTATUS setExpandString(std::string_view name, std::string_view value);
    LSTATUS setDword(std::string_view name, DWORD value);
    LSTATUS setBinary(std::string_view name, std::span<const BYTE> value);
    LSTATUS setMultiString(std::string_view name, const std::vector<std::string>& value);

    LSTATUS deleteValue(std::string_view name);
    LSTATUS deleteSubKey(std::string_view subKey);
    LSTATUS deleteTree(std::string_view subKey);

    // Names in enumeration order (sub-keys alphabetical, values as created).
    std::vector<std::string> subKeyNames() const;
    std::vector<std::string> valueNames() const;

private:
    std::optional<std::vector<BYTE>> queryRaw(std::string_view name, DWORD* type) const;
    LSTATUS record(LSTATUS status) const { return status_ = status; }

    HKEY handle_ = nullptr;
    mutable LSTATUS status_ = ERROR_SUCCESS;
};

}  // namespace zoq::platform::registry
