#pragma once

#include <map>
#include <string>

#include "platform/registry/Registry.h"

// Owns one open registry key and offers the typed reads, writes, deletions and
// enumerations the profile library needs. Every operation answers the
// registry's status code (ERROR_SUCCESS on success) and never throws of its own.
//
// Not copyable: two owners would close one handle twice. Moving hands the key on.
class CQVRegKey {
public:
    using HKEY = zoq::platform::registry::HKEY;
    using DWORD = zoq::platform::registry::DWORD;
    using REGSAM = zoq::platform::registry::REGSAM;
    using LSTATUS = zoq::platform::registry::LSTATUS;

    CQVRegKey() = default;
    virtual ~CQVRegKey();
    CQVRegKey(const CQVRegKey&) = delete;
    CQVRegKey& operator=(const CQVRegKey&) = delete;
    CQVRegKey(CQVRegKey&& other) noexcept;
    CQVRegKey& operator=(CQVRegKey&& other) noexcept;

    operator HKEY() const { return hKey_; }

    // Takes over `key`; a key held before is not closed.
    void Attach(HKEY key) { hKey_ = key; }
    // Forgets the key without closing it.
    HKEY Detach();
    // Closes the held key; 0 when none is held.
    LSTATUS Close();

    // On success closes the key held before and keeps the new one; on failure
    // the old key stays.
    LSTATUS Open(HKEY parent, const char* name,
                 REGSAM access = zoq::platform::registry::KEY_READ |
                                 zoq::platform::registry::KEY_WRITE);
    // Creates or opens; `disposition` (when given) is written even on failure.
    LSTATUS Create(HKEY parent, const char* name, const char* keyClass = nullptr,
                   DWORD options = zoq::platform::registry::REG_OPTION_NON_VOLATILE,
                   REGSAM access = zoq::platform::registry::KEY_ALL_ACCESS,
                   const void* securityAttributes = nullptr, DWORD* disposition = nullptr);

    // Reads at most 4 bytes of the value into `value`, whatever its type.
    LSTATUS QueryValue(DWORD& value, const char* name);
    // Reads a value into a buffer of `*size` bytes and updates `*size`. The
    // text is always NUL-terminated inside the buffer (ERROR_MORE_DATA when the
    // terminator does not fit); an expandable string is expanded in place when
    // the expansion fits, else left as read.
    LSTATUS QueryValue(char* buffer, const char* name, DWORD* size);
    // The same for a string of any length, up to its first NUL.
    LSTATUS QueryValue(std::string& value, const char* name);

    LSTATUS SetValue(DWORD value, const char* name);
    LSTATUS SetValue(const char* value, const char* name = nullptr);
    // Creates or opens `keyName` below `parent` and writes the string there.
    static LSTATUS SetValue(HKEY parent, const char* keyName, const char* value,
                            const char* valueName = nullptr);
    LSTATUS SetKeyValue(const char* keyName, const char* value, const char* valueName = nullptr);

    LSTATUS DeleteValue(const char* name);
    // Only an empty sub-key can be deleted.
    LSTATUS DeleteSubKey(const char* name);
    // Deletes the sub-key and everything below it; the first failure stops it.
    LSTATUS RecurseDeleteKey(const char* name);

    // Sub-key names mapped to their enumeration index. Answers the number of
    // indexes consumed (the sub-key count when nothing failed).
    int QuerySectionNames(std::map<std::string, int>& sections);
    // Plain string values by name; other types are skipped but counted.
    int QueryValues(std::map<std::string, std::string>& values);

private:
    HKEY hKey_ = nullptr;
};
