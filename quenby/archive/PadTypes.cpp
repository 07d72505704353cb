/*
 * Reads the pad types and the current type's name from the registry once and answers from memory
 * after that. Load builds the list, get_Item and Items hand out the shared types, and both
 * CurrentType methods look a type up by name through findLocked. The list's lock is taken before a
 * type's own lock, never the other way round. Only put_CurrentType writes to the registry.
 */
#include "quenby/archive/PadTypes.h"

#include "platform/registry/Registry.h"
#include "quenby/archive/ArchiveKeys.h"

namespace reg = zoq::platform::registry;
using namespace zoq::platform::com;

HRESULT collectionIndex(const Variant& index, std::size_t count, std::size_t* position) {
    const std::optional<std::int32_t> value = index.integer();
    if (!value) {
        return E_INVALIDARG;
    }
    // Anything below 1 becomes position 0 before the subtraction, so even the smallest int32
    // cannot overflow. With three entries, 3 gives position 2, while 4 gives 3 and fails the check
    // below, as does every index into an empty collection.
    const std::int64_t at = *value < 1 ? 0 : std::int64_t{*value} - 1;
    if (static_cast<std::uint64_t>(at) >= count) {
        return E_FAIL;
    }
    *position = static_cast<std::size_t>(at);
    return S_OK;
}

CPadType::CPadType(std::string name, std::int32_t width, std::int32_t height, std::int32_t xAdjust,
                   std::int32_t yAdjust)
    : name_(std::move(name)),
      width_(width),
      height_(height),
      xAdjust_(xAdjust),
      yAdjust_(yAdjust) {}

namespace {

// The value comes in by reference so that it is read only once the lock is held; passed by value,
// it would be copied before that.
template <class T>
HRESULT copyOut(std::mutex& mutex, const T& from, T* to) {
    if (to == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex);
    *to = from;
    return S_OK;
}

// The cast keeps the bits, so a stored 0xFFFFFFFF reads as -1. A number that cannot be read counts
// as 0 and does not cost the type its place in the list.
std::int32_t dwordOr0(const reg::RegKey& key, std::string_view name) {
    return static_cast<std::int32_t>(key.queryDword(name).value_or(0));
}

}  // namespace

HRESULT CPadType::get_Name(std::string* value) const {
    return copyOut(mutex_, name_, value);
}
HRESULT CPadType::get_PadWidth(std::int32_t* value) const {
    return copyOut(mutex_, width_, value);
}
HRESULT CPadType::get_PadHeight(std::int32_t* value) const {
    return copyOut(mutex_, height_, value);
}
HRESULT CPadType::get_XAdjust(std::int32_t* value) const {
    return copyOut(mutex_, xAdjust_, value);
}
HRESULT CPadType::get_YAdjust(std::int32_t* value) const {
    return copyOut(mutex_, yAdjust_, value);
}

std::shared_ptr<CPadTypes> CPadTypes::Load(HRESULT* result) {
    *result = E_FAIL;
    const std::string path =
        std::string(quenby::keys::kPadArchive) + "\\" + std::string(quenby::keys::kPadTypes);
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_READ);
    if (!key) {
        return nullptr;
    }
    const std::vector<std::string> subKeys = key.subKeyNames();
    if (subKeys.empty()) {
        return nullptr;
    }
    // This name is not checked against the list, so Load can succeed with a current type that
    // get_CurrentType then answers with E_FAIL.
    std::optional<std::string> current = key.queryString("");
    if (!current) {
        return nullptr;
    }
    auto types = std::make_shared<CPadTypes>();
    types->current_ = std::move(*current);
    for (const std::string& name : subKeys) {
        const reg::RegKey sub = key.openSubKey(name, reg::KEY_READ);
        if (!sub) {
            // An unreadable subkey is skipped and not fatal, so the list can be shorter than the
            // subkeys, even empty, with S_OK.
            continue;
        }
        std::optional<std::string> typeName = sub.queryString("");
        if (!typeName) {
            continue;
        }
        types->types_.push_back(std::make_shared<CPadType>(
            std::move(*typeName), dwordOr0(sub, quenby::keys::kPadWidth),
            dwordOr0(sub, quenby::keys::kPadHeight), dwordOr0(sub, quenby::keys::kXAdjust),
            dwordOr0(sub, quenby::keys::kYAdjust)));
    }
    *result = S_OK;
    return types;
}

HRESULT CPadTypes::get_Count(std::int32_t* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *value = static_cast<std::int32_t>(types_.size());
    return S_OK;
}

HRESULT CPadTypes::get_Item(const Variant& index, std::shared_ptr<CPadType>* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    std::size_t position = 0;
    const HRESULT hr = collectionIndex(index, types_.size(), &position);
    if (SUCCEEDED(hr)) {
        *value = types_[position];
    }
    return hr;
}

std::vector<std::shared_ptr<CPadType>> CPadTypes::Items() const {
    std::lock_guard lock(mutex_);
    return types_;
}

// Call with mutex_ held: it is not recursive, so locking it again here would hang the callers. Of
// two types with the same name, the first in list order wins.
std::shared_ptr<CPadType> CPadTypes::findLocked(std::string_view name) const {
    for (const auto& type : types_) {
        std::string typeName;
        type->get_Name(&typeName);
        if (typeName == name) {
            return type;
        }
    }
    return nullptr;
}

HRESULT CPadTypes::get_CurrentType(std::shared_ptr<CPadType>* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    std::shared_ptr<CPadType> found = findLocked(current_);
    if (!found) {
        return E_FAIL;
    }
    *value = std::move(found);
    return S_OK;
}

HRESULT CPadTypes::put_CurrentType(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (!findLocked(name)) {
        return E_INVALIDARG;
    }
    const std::string path =
        std::string(quenby::keys::kPadArchive) + "\\" + std::string(quenby::keys::kPadTypes);
    // The registry is written before current_, all under the lock, so a failed write leaves the
    // old name in memory and two callers cannot leave memory and registry naming different types.
    reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_WRITE);
    if (!key || key.setString("", name) != reg::ERROR_SUCCESS) {
        return E_FAIL;
    }
    current_ = std::string(name);
    return S_OK;
}
