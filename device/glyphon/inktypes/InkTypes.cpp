/*
 * Keeps the ink types found below one registry key as an in-memory list that clients count, index,
 * walk, extend and shrink. Loading sends each sub-key name through the same add step that clients
 * use, then lets the new type read its own sub-key. Saving and removing first look the given type
 * up in the list, so a type that is not in it never reaches the registry.
 */
#include "device/glyphon/inktypes/InkTypes.h"

#include "device/glyphon/inktypes/Collection.h"

namespace glyphon {
namespace {
namespace reg = zoq::platform::registry;
namespace com = zoq::platform::com;
}  // namespace

std::shared_ptr<CInkTypes> CInkTypes::load() {
    auto types = std::make_shared<CInkTypes>();
    reg::HKEY key = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kInkTypesKey, 0, reg::KEY_READ, &key) !=
        reg::ERROR_SUCCESS) {
        return types;
    }
    reg::DWORD count = 0;
    reg::DWORD longest = 0;
    if (reg::RegQueryInfoKey(key, &count, &longest, nullptr, nullptr, nullptr) ==
        reg::ERROR_SUCCESS) {
        // RegQueryInfoKey gives the longest sub-key name without its terminator, so a longest name
        // of 12 characters needs a buffer of 13.
        std::vector<char> name(std::size_t{longest} + 1);
        for (reg::DWORD i = 0; i < count; ++i) {
            // RegEnumKeyEx overwrites the length with that of the name it read, so the full buffer
            // size is set again for each sub-key.
            auto length = static_cast<reg::DWORD>(name.size());
            if (reg::RegEnumKeyEx(key, i, name.data(), &length) != reg::ERROR_SUCCESS) {
                continue;
            }
            std::shared_ptr<IInkType> added;
            // Success means the new type was appended last, which is why back() below is the one
            // to load.
            if (SUCCEEDED(types->AddInkType(Bstr(std::string_view(name.data(), length)), &added))) {
                // A type that reads only in part stays as far as it was read.
                types->types_.back()->LoadFromRegistry();
            }
        }
    }
    reg::RegCloseKey(key);
    return types;
}

HRESULT CInkTypes::get_Count(std::int32_t* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = static_cast<std::int32_t>(types_.size());
    return S_OK;
}

HRESULT CInkTypes::get_Item(const Variant& index, std::shared_ptr<IInkType>* type) {
    return collection::item(types_, index, type);
}

HRESULT CInkTypes::get__NewEnum(std::shared_ptr<IEnumVARIANT>* items) {
    if (items == nullptr) {
        return E_POINTER;
    }
    *items = com::snapshotOf(types_);
    return S_OK;
}

HRESULT CInkTypes::AddInkType(const Bstr& name, std::shared_ptr<IInkType>* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    for (const auto& existing : types_) {
        if (existing->name() == name.str()) {
            return com::E_NAME_IN_USE;
        }
    }
    auto added = std::make_shared<CInkType>();
    added->SetName(name);
    types_.push_back(added);
    *type = std::move(added);
    return S_OK;
}

HRESULT CInkTypes::SaveInkType(IInkType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const std::size_t at = collection::find(types_, type);
    if (at == collection::npos) {
        return com::TYPE_E_ELEMENTNOTFOUND;
    }
    return types_[at]->SaveToRegistry();
}

HRESULT CInkTypes::RemoveInkType(IInkType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const std::size_t at = collection::find(types_, type);
    if (at == collection::npos) {
        return com::TYPE_E_ELEMENTNOTFOUND;
    }
    // The type leaves the list whether or not its key could be deleted; the caller learns that
    // from the result.
    const HRESULT result = types_[at]->DeleteFromRegistry();
    types_.erase(types_.begin() + static_cast<std::ptrdiff_t>(at));
    return result;
}

}  // namespace glyphon
