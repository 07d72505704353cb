#pragma once

#include <string>

// Base of the preference store and of each of its groups: one registry section
// (a key path below HKEY_LOCAL_MACHINE "Software\") and the typed reads and
// writes every group uses. Missing keys or values give the default; nothing
// throws of its own.
class CScrivoPrefsBase {
public:
    CScrivoPrefsBase() = default;
    CScrivoPrefsBase(const CScrivoPrefsBase&) = default;
    CScrivoPrefsBase& operator=(const CScrivoPrefsBase&) = default;
    virtual ~CScrivoPrefsBase() = default;

    // section = parent + "\" + name, or name alone when the parent is empty.
    virtual void SetRegSection(const char* name, const char* parent);
    virtual void Default() = 0;
    virtual std::string GetRegSection() const { return section_; }
    virtual int ReadFromRegistry() = 0;
    virtual int WriteToRegistry() = 0;

    // At most 4 bytes of the value over the default, whatever the stored type.
    virtual unsigned GetIntFromRegistry(const char* section, const char* value,
                                        int defaultValue) const;
    // The stored string, of any length; the default (empty for null) when the
    // key or value is missing.
    virtual std::string GetStringFromRegistry(const char* section, const char* value,
                                              const char* defaultValue) const;
    // Create the key when missing; true on success. A null string deletes the value.
    virtual int WriteIntToRegistry(const char* section, const char* value, int data) const;
    virtual int WriteStringToRegistry(const char* section, const char* value,
                                      const char* string) const;

protected:
    std::string section_;
};
