/*
 * Wraps one registry key handle in an object that closes it on destruction, and reads, writes,
 * lists and deletes values and subkeys through it. Open and Create swap a new handle in only after
 * it has been obtained, so a failure leaves the old key in use. Text reads stop at the first NUL
 * byte and expand environment references where the stored type asks for it. Registry status codes
 * go back to the caller, while the two listing functions return a count of steps.
 */
#include "profile/QVRegKey.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace reg = zoq::platform::registry;
using reg::BYTE;
using reg::DWORD;
using reg::ERROR_MORE_DATA;
using reg::ERROR_NO_MORE_ITEMS;
using reg::ERROR_SUCCESS;
using LSTATUS = reg::LSTATUS;

namespace {

// Enumeration buffers, in bytes with the terminating NUL.
constexpr DWORD kEnumKeyBuffer = 256;
// Used for the names of both subkeys and values when listing. The smaller buffer above serves the
// recursive delete.
constexpr DWORD kEnumNameBuffer = 260;

// A string value read back may still be changed by another process between
// the size query and the read; a few retries settle it.
constexpr int kReadAttempts = 4;

}  // namespace

CQVRegKey::~CQVRegKey() {
    Close();
}

// The source is left with a null handle, so just one of the two objects closes the key.
CQVRegKey::CQVRegKey(CQVRegKey&& other) noexcept : hKey_(std::exchange(other.hKey_, nullptr)) {}

CQVRegKey& CQVRegKey::operator=(CQVRegKey&& other) noexcept {
    // Without this test, moving an object onto itself would close its key.
    if (this != &other) {
        Close();
        hKey_ = std::exchange(other.hKey_, nullptr);
    }
    return *this;
}

// The caller now owns the handle and has to close it, as the destructor will find null.
CQVRegKey::HKEY CQVRegKey::Detach() {
    return std::exchange(hKey_, nullptr);
}

LSTATUS CQVRegKey::Close() {
    if (hKey_ == nullptr) {
        return ERROR_SUCCESS;
    }
    // The member is cleared before the registry call, so a second Close does nothing even if this
    // one fails.
    return reg::RegCloseKey(std::exchange(hKey_, nullptr));
}

// The new key goes into a local first and the old one is closed afterwards. The object's own
// handle may therefore serve as the parent. On success the status returned is that of closing the
// old key.
LSTATUS CQVRegKey::Open(HKEY parent, const char* name, REGSAM access) {
    HKEY key = nullptr;
    LSTATUS status = reg::RegOpenKeyEx(parent, name, 0, access, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = Close();
    hKey_ = key;
    return status;
}

LSTATUS CQVRegKey::Create(HKEY parent, const char* name, const char* keyClass, DWORD options,
                          REGSAM access, const void* securityAttributes, DWORD* disposition) {
    HKEY key = nullptr;
    // The disposition is handed out even when the call fails, so it starts from a defined value.
    DWORD result = 0;
    LSTATUS status = reg::RegCreateKeyEx(parent, name, 0, keyClass, options, access,
                                         securityAttributes, &key, &result);
    if (disposition != nullptr) {
        *disposition = result;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = Close();
    hKey_ = key;
    return status;
}

// Reads into a copy, so the caller's number stays as it was on failure. The profile's AddWords
// setting depends on this to keep its default.
LSTATUS CQVRegKey::QueryValue(DWORD& value, const char* name) {
    DWORD read = value;  // a shorter value replaces only its own bytes
    DWORD size = sizeof read;
    const LSTATUS status =
        reg::RegQueryValueEx(hKey_, name, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    if (status == ERROR_SUCCESS) {
        value = read;
    }
    return status;
}

LSTATUS CQVRegKey::QueryValue(char* buffer, const char* name, DWORD* size) {
    if (buffer == nullptr || size == nullptr) {
        // A buffer without its size is refused by the registry, never "read".
        return reg::RegQueryValueEx(hKey_, name, nullptr, reinterpret_cast<BYTE*>(buffer), size);
    }
    // Saved because the call overwrites size with the number of bytes stored, and both are needed
    // below.
    const DWORD capacity = *size;
    DWORD type = reg::REG_NONE;
    const LSTATUS status =
        reg::RegQueryValueEx(hKey_, name, &type, reinterpret_cast<BYTE*>(buffer), size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Stored bytes need not end in a NUL; the caller's text must, within its buffer.
    const DWORD length = static_cast<DWORD>(strnlen(buffer, *size));
    // No NUL was found in the stored bytes, so one has to be added. Four bytes "abcd" in a buffer
    // of 4 leave no room: the buffer is emptied, size becomes 5 and the caller is told to retry.
    // With a buffer of 5 the NUL goes in at index 4.
    if (length == *size) {
        if (*size >= capacity) {
            if (capacity > 0) {
                buffer[0] = '\0';
            }
            *size += 1;
            return ERROR_MORE_DATA;
        }
        buffer[length] = '\0';
    }
    if (type == reg::REG_EXPAND_SZ) {
        const std::string expanded =
            reg::ExpandEnvironmentStrings(std::string_view(buffer, length));
        // Strictly smaller, because the copy also takes the terminating NUL.
        if (expanded.size() < capacity) {
            std::memcpy(buffer, expanded.c_str(), expanded.size() + 1);
        }
    }
    return status;
}

// Asks for the size, makes room and reads, starting again if the value has grown in between. The
// caller's string is assigned only at the end, so it stays as it was on failure.
LSTATUS CQVRegKey::QueryValue(std::string& value, const char* name) {
    DWORD type = reg::REG_NONE;
    std::vector<BYTE> data;
    // Set to "more data" so that the loop makes its first pass.
    LSTATUS status = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < kReadAttempts && status == ERROR_MORE_DATA; ++attempt) {
        DWORD size = 0;
        status = reg::RegQueryValueEx(hKey_, name, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        data.resize(size);
        status = reg::RegQueryValueEx(hKey_, name, &type, data.data(), &size);
        // Cuts the buffer to the bytes delivered. The minimum matters when the value has grown,
        // since size may then be larger than the buffer.
        data.resize(std::min<size_t>(size, data.size()));
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // If there is no NUL the search ends at the end of the data and the whole of it is taken.
    std::string read(data.begin(), std::find(data.begin(), data.end(), BYTE{0}));
    value = type == reg::REG_EXPAND_SZ ? reg::ExpandEnvironmentStrings(read) : std::move(read);
    return status;
}

LSTATUS CQVRegKey::SetValue(DWORD value, const char* name) {
    return reg::RegSetValueEx(hKey_, name, reg::REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value);
}

LSTATUS CQVRegKey::SetValue(const char* value, const char* name) {
    if (value == nullptr) {
        return reg::ERROR_INVALID_PARAMETER;
    }
    // The terminating NUL is stored too, so "ab" is written as 3 bytes.
    return reg::RegSetValueEx(hKey_, name, reg::REG_SZ, reinterpret_cast<const BYTE*>(value),
                              static_cast<DWORD>(std::strlen(value) + 1));
}

LSTATUS CQVRegKey::SetValue(HKEY parent, const char* keyName, const char* value,
                            const char* valueName) {
    // A temporary key, closed by its destructor on each way out.
    CQVRegKey key;
    const LSTATUS status = key.Create(parent, keyName);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return key.SetValue(value, valueName);
}

// Writes into a subkey of the open key, which is created if needed. The object's own handle stays
// on its key.
LSTATUS CQVRegKey::SetKeyValue(const char* keyName, const char* value, const char* valueName) {
    return SetValue(hKey_, keyName, value, valueName);
}

LSTATUS CQVRegKey::DeleteValue(const char* name) {
    return reg::RegDeleteValue(hKey_, name);
}

LSTATUS CQVRegKey::DeleteSubKey(const char* name) {
    return reg::RegDeleteKey(hKey_, name);
}

// Empties the subkey depth first, because the registry does not delete a key that still has
// subkeys. A failure further down stops the work, and what was deleted before it stays deleted.
LSTATUS CQVRegKey::RecurseDeleteKey(const char* name) {
    CQVRegKey key;
    LSTATUS status = key.Open(hKey_, name, reg::KEY_READ | reg::KEY_WRITE);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    char child[kEnumKeyBuffer];
    for (;;) {
        // Set anew on each pass because the call replaces it with the length of the name.
        DWORD length = sizeof child;
        // Index 0 each time: the child found is deleted before the next pass, so the remaining
        // ones move up and a rising index would skip some.
        if (reg::RegEnumKeyEx(key, 0, child, &length) != ERROR_SUCCESS) {
            break;
        }
        status = key.RecurseDeleteKey(child);
        // Going on here would find the same child at index 0 again and loop without end.
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    // The handle is released before the key it refers to is deleted.
    key.Close();
    return DeleteSubKey(name);
}

// Maps each subkey name to its position and returns the number of steps taken. Two subkeys give
// positions 0 and 1 and a result of 2. If the step at index 2 fails instead of ending the list,
// the result is 3. Entries already in the map stay, though an equal name gets the new position.
int CQVRegKey::QuerySectionNames(std::map<std::string, int>& sections) {
    if (hKey_ == nullptr) {
        return 0;
    }
    int index = 0;
    for (;; ++index) {
        char name[kEnumNameBuffer];
        DWORD length = sizeof name;
        const LSTATUS status = reg::RegEnumKeyEx(hKey_, static_cast<DWORD>(index), name, &length);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // A failed step counts as consumed but has no name worth keeping.
        if (status != ERROR_SUCCESS) {
            return index + 1;
        }
        sections[std::string(name, length)] = index;
    }
    return index;
}

// The result counts steps, not entries added: with three values of which one is a number, it
// returns 3 and adds 2.
int CQVRegKey::QueryValues(std::map<std::string, std::string>& values) {
    if (hKey_ == nullptr) {
        return 0;
    }
    int index = 0;
    for (;; ++index) {
        char name[kEnumNameBuffer];
        DWORD length = sizeof name;
        DWORD type = reg::REG_NONE;
        DWORD size = 0;
        // The name first: data of any length is read by name below.
        const LSTATUS status = reg::RegEnumValue(hKey_, static_cast<DWORD>(index), name, &length,
                                                 &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            return index + 1;
        }
        // Other types are passed over but still counted, and that includes expandable strings.
        if (type != reg::REG_SZ) {
            continue;
        }
        std::string data;
        if (QueryValue(data, name) != ERROR_SUCCESS) {
            return index + 1;
        }
        // An insert leaves an existing entry of the same name as it is, unlike the assignment used
        // for section names.
        values.insert({std::string(name, length), std::move(data)});
    }
    return index;
}
