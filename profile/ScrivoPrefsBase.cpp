/*
 * Moves single preference values to and from HKEY_LOCAL_MACHINE. A call builds its path from its
 * section argument, opens or creates that key in a local object and transfers one value, so no key
 * stays open between calls. The stored section_ is only what GetRegSection hands out; the reads
 * and writes here don't consult it. Failed reads end in the default, failed writes in 0.
 */
#include "profile/ScrivoPrefsBase.h"

#include "profile/QVRegKey.h"

namespace reg = zoq::platform::registry;

namespace {

// An empty section would address "Software\" itself; such a group has not been
// given its place yet and reads defaults and writes nothing.
std::string sectionKey(const char* section) {
    if (section == nullptr || *section == '\0') {
        return {};
    }
    return std::string("Software\\") + section;
}

}  // namespace

void CScrivoPrefsBase::SetRegSection(const char* name, const char* parent) {
    const std::string child = name != nullptr ? name : "";
    // Parent "A\B" with name "C" gives "A\B\C"; a null name counts as empty.
    if (parent != nullptr && *parent != '\0') {
        section_ = std::string(parent) + "\\" + child;
    } else {
        section_ = child;
    }
}

unsigned CScrivoPrefsBase::GetIntFromRegistry(const char* section, const char* value,
                                              int defaultValue) const {
    CQVRegKey::DWORD result = static_cast<CQVRegKey::DWORD>(defaultValue);
    const std::string path = sectionKey(section);
    CQVRegKey key;
    // The query's status can be dropped because result starts out as the default. A default of -1
    // is returned as 4294967295, the return type being unsigned.
    if (!path.empty() &&
        key.Open(reg::HKEY_LOCAL_MACHINE, path.c_str(), reg::KEY_READ) == reg::ERROR_SUCCESS) {
        key.QueryValue(result, value);
    }
    return result;
}

std::string CScrivoPrefsBase::GetStringFromRegistry(const char* section, const char* value,
                                                    const char* defaultValue) const {
    const std::string path = sectionKey(section);
    CQVRegKey key;
    std::string result;
    if (!path.empty() &&
        key.Open(reg::HKEY_LOCAL_MACHINE, path.c_str(), reg::KEY_READ) == reg::ERROR_SUCCESS &&
        key.QueryValue(result, value) == reg::ERROR_SUCCESS) {
        return result;
    }
    // A std::string can't be built from a null pointer, hence the empty text.
    return defaultValue != nullptr ? defaultValue : "";
}

int CScrivoPrefsBase::WriteIntToRegistry(const char* section, const char* value, int data) const {
    const std::string path = sectionKey(section);
    CQVRegKey key;
    // The path test comes first, so an empty section returns 0 before Create can run.
    if (path.empty() ||
        key.Create(reg::HKEY_LOCAL_MACHINE, path.c_str(), nullptr, reg::REG_OPTION_NON_VOLATILE,
                   reg::KEY_SET_VALUE | reg::KEY_QUERY_VALUE) != reg::ERROR_SUCCESS) {
        return 0;
    }
    return key.SetValue(static_cast<CQVRegKey::DWORD>(data), value) == reg::ERROR_SUCCESS;
}

int CScrivoPrefsBase::WriteStringToRegistry(const char* section, const char* value,
                                            const char* string) const {
    const std::string path = sectionKey(section);
    CQVRegKey key;
    if (path.empty() ||
        key.Create(reg::HKEY_LOCAL_MACHINE, path.c_str(), nullptr, reg::REG_OPTION_NON_VOLATILE,
                   reg::KEY_SET_VALUE | reg::KEY_QUERY_VALUE) != reg::ERROR_SUCCESS) {
        return 0;
    }
    // Create has run by now, so even a delete makes a missing key first.
    const auto status = string == nullptr ? key.DeleteValue(value) : key.SetValue(string, value);
    return status == reg::ERROR_SUCCESS;
}
