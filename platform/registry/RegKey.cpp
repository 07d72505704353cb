#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zoq::platform::registry {

RegKey::~RegKey() {
    close();
}

RegKey::RegKey(RegKey&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), status_(other.status_) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        status_ = other.status_;
    }
    return *this;
}

RegKey RegKey::open(HKEY parent, std::string_view subKey, REGSAM access) {
    HKEY handle = nullptr;
    const LSTATUS status = RegOpenKeyEx(parent, subKey, 0, access, &handle);
    RegKey key(status == ERROR_SUCCESS ? handle : nullptr);
    key.status_ = status;
    return key;
}

RegKey RegKey::create(HKEY parent, std::string_view subKey, DWORD* disposition) {
    HKEY handle = nullptr;
    const LSTATUS status = RegCreateKeyEx(parent, subKey, &handle, disposition);
    RegKey key(status == ERROR_SUCCESS ? handle : nullptr);
    key.status_ = status;
    return key;
}

HKEY RegKey::release() {
    return std::exchange(handle_, nullptr);
}

LSTATUS RegKey::close() {
    if (handle_ == nullptr) {
        return record(ERROR_SUCCESS);
    }
    return record(RegCloseKey(std::exchange(handle_, nullptr)));
}

RegKey RegKey::openSubKey(std::string_view subKey, REGSAM access) const {
    return open(handle_, subKey, access);
}

RegKey RegKey::createSubKey(std::string_view subKey, DWORD* disposition) const {
    return create(handle_, subKey, disposition);
}

std::optional<std::vector<BYTE>> RegKey::queryRaw(std::string_view name, DWORD* type) const {
    DWORD size = 0;
    LSTATUS status = RegQueryValueEx(handle_, name, type, nullptr, &size);
    std::vector<BYTE> bytes;
    // Another writer may grow the value between the two reads: ask again.
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
        bytes.resize(size);
        status = RegQueryValueEx(handle_, name, type, bytes.data(), &size);
        if (status == ERROR_SUCCESS) {
            bytes.resize(size);
            record(status);
            return bytes;
        }
        if (attempt == 8) {
            break;
        }
    }
    record(status);
    return std::nullopt;
}

namespace {

// The text up to the first NUL, as C readers of the value see it.
std::string textOf(const std::vector<BYTE>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return std::string(bytes.begin(), end);
}

}  // namespace

std::optional<std::string> RegKey::queryString(std::string_view name) const {
    DWORD type = REG_NONE;
    const auto bytes = queryRaw(name, &type);
    if (!bytes) {
        return std::nullopt;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        record(ERROR_UNSUPPORTED_TYPE);
        return std::nullopt;
    }
    return textOf(*bytes);
}

std::optional<std::string> RegKey::queryExpandedString(std::string_view name) const {
    auto text = queryString(name);
    if (!text || valueType(name) != REG_EXPAND_SZ) {
        return text;
    }
    record(ERROR_SUCCESS);
    return ExpandEnvironmentStrings(*text);
}

std::optional<DWORD> RegKey::queryDword(std::string_view name) const {
    DWORD type = REG_NONE;
    const auto bytes = queryRaw(name, &type);
    if (!bytes) {
        return std::nullopt;
    }
    if (type != REG_DWORD || bytes->size() != sizeof(DWORD)) {
        record(ERROR_UNSUPPORTED_TYPE);
        return std::nullopt;
    }
    DWORD value = 0;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
}

std::optional<std::vector<BYTE>> RegKey::queryBinary(std::string_view name) const {
    return queryRaw(name, nullptr);
}

std::optional<std::vector<std::string>> RegKey::queryMultiString(std::string_view name) const {
    DWORD type = REG_NONE;
    const auto bytes = queryRaw(name, &type);
    if (!bytes) {
        return std::nullopt;
    }
    if (type != REG_MULTI_SZ) {
        record(ERROR_UNSUPPORTED_TYPE);
        return std::nullopt;
    }
    std::vector<std::string> strings;
    auto it = bytes->begin();
    while (it != bytes->end() && *it != 0) {  // an empty string ends the list
        const auto end = std::find(it, bytes->end(), BYTE{0});
        strings.emplace_back(it, end);
        it = end == bytes->end() ? end : end + 1;
    }
    return strings;
}

std::optional<DWORD> RegKey::valueType(std::string_view name) const {
    DWORD type = REG_NONE;
    if (record(RegQueryValueEx(handle_, name, &type, nullptr, nullptr)) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return type;
}

LSTATUS RegKey::setString(std::string_view name, std::string_view value) {
    std::vector<BYTE> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return record(RegSetValueEx(handle_, name, REG_SZ, bytes.data(), bytes.size()));
}

LSTATUS RegKey::setExpandString(std::string_view name, std::string_view value) {
    std::vector<BYTE> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return record(RegSetValueEx(handle_, name, REG_EXPAND_SZ, bytes.data(), bytes.size()));
}

LSTATUS RegKey::setDword(std::string_view name, DWORD value) {
    BYTE bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return record(RegSetValueEx(handle_, name, REG_DWORD, bytes, sizeof bytes));
}

LSTATUS RegKey::setBinary(std::string_view name, std::span<const BYTE> value) {
    if (value.size() > UINT32_MAX) {
        return record(ERROR_INVALID_PARAMETER);
    }
    return record(
        RegSetValueEx(handle_, name, REG_BINARY, value.data(), static_cast<DWORD>(value.size())));
}

LSTATUS RegKey::setMultiString(std::string_view name, const std::vector<std::string>& value) {
    std::vector<BYTE> bytes;
    for (const std::string& text : value) {
        // An empty string would end the list early and lose what follows.
        if (text.empty() || text.find('\0') != std::string::npos) {
            return record(ERROR_INVALID_PARAMETER);
        }
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return record(RegSetValueEx(handle_, name, REG_MULTI_SZ, bytes.data(), bytes.size()));
}

LSTATUS RegKey::deleteValue(std::string_view name) {
    return record(RegDeleteValue(handle_, name));
}

LSTATUS RegKey::deleteSubKey(std::string_view subKey) {
    return record(RegDeleteKey(handle_, subKey));
}

LSTATUS RegKey::deleteTree(std::string_view subKey) {
    return record(RegDeleteTree(handle_, subKey));
}

}  // namespace zoq::platform::registry
