/*
 * Keeps one ink type in memory, with its description, attributes and applications, and moves it to
 * and from its key under HKEY_LOCAL_MACHINE. Loading reads the attributes before the applications,
 * because the name of the default application is itself an attribute. Changes to the description
 * and attributes stay in memory until SaveToRegistry, whereas applications are written one by one
 * by SaveAppInfo, and RemoveAppInfo deletes the stored value at once. The type's name becomes part
 * of the key path, so these operations check it before they open a key.
 */
#include "device/glyphon/inktypes/InkType.h"

#include <cstring>

#include "device/glyphon/inktypes/Collection.h"
#include "device/lumora/Cp1252.h"

namespace glyphon {
namespace {

namespace reg = zoq::platform::registry;
namespace com = zoq::platform::com;

// Closes a raw key on every way out.
class KeyCloser {
public:
    // Takes over an open key; the owner must not close it again.
    explicit KeyCloser(reg::HKEY key) : key_(key) {}
    ~KeyCloser() { reg::RegCloseKey(key_); }
    // A copy would close the same key twice.
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    reg::HKEY key_;
};

// ERROR_SUCCESS becomes S_OK, so a caller can pass on the status of its last registry call
// directly.
HRESULT fromRegistry(reg::LSTATUS status) {
    return com::HRESULT_FROM_WIN32(status);
}

// Works on code page 1252 bytes, where most small letters lie 0x20 above their capitals: 0xE9
// becomes 0xC9. 0xF7 is the division sign and has no capital.
std::uint8_t upperCp1252(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint8_t>(c - 0x20);
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<std::uint8_t>(c - 0x20);
    }
    // These do not follow the 0x20 rule: the first three lie 0x10 above their capitals, so 0x9A
    // becomes 0x8A, and 0xFF has its capital at 0x9F.
    switch (c) {
        case 0x9A:  // š
        case 0x9C:  // œ
        case 0x9E:  // ž
            return static_cast<std::uint8_t>(c - 0x10);
        case 0xFF:  // ÿ
            return 0x9F;
        default:
            return c;
    }
}

// Equal ignoring case, as the registry's narrow compare sees it.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return attributeName(a) == attributeName(b);
}

// Reads up to the first zero byte or the end of the data, whichever comes first, so a stored
// string needs no terminator. The five bytes of "ab", zero, "cd" give "ab".
std::string textOf(const std::vector<reg::BYTE>& data, reg::DWORD size) {
    const auto* chars = reinterpret_cast<const char*>(data.data());
    const std::size_t length = std::min<std::size_t>(size, data.size());
    if (length == 0) {
        return {};
    }
    return std::string(chars, strnlen(chars, length));
}

// A stored value as an attribute: text for the string types, else at most
// four bytes as an integer that starts at 0; nullopt for more.
std::optional<Variant> attributeValue(reg::DWORD type, const std::vector<reg::BYTE>& data,
                                      reg::DWORD size) {
    if (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ) {
        return Variant::fromBstr(textOf(data, size));
    }
    if (size > 4 || size > data.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // Bytes not stored stay zero: the two bytes 01 02 give 0x0201, that is 513, and an empty value
    // gives 0.
    std::memcpy(&value, data.data(), size);  // little-endian, as the store keeps DWORDs
    return Variant::fromI4(static_cast<std::int32_t>(value));
}

// An attribute does not remember its registry type. Text is written as REG_SZ even if it was read
// as REG_EXPAND_SZ, and a number as a four-byte REG_DWORD even if it was read from a shorter
// value.
reg::LSTATUS writeAttribute(reg::HKEY key, const std::string& name, const Variant& value) {
    if (const auto text = value.bstr()) {
        const std::string& s = text->str();
        // The size counts the terminator, so "ab" is stored as three bytes.
        return reg::RegSetValueEx(key, name, reg::REG_SZ,
                                  reinterpret_cast<const reg::BYTE*>(s.c_str()),
                                  static_cast<reg::DWORD>(s.size() + 1));
    }
    const std::optional<std::int32_t> number = value.toI4();
    if (!number) {
        // SaveAttributes tells this from a registry status by its sign.
        return -1;  // not convertible: skipped
    }
    const auto dword = static_cast<reg::DWORD>(*number);
    return reg::RegSetValueEx(key, name, reg::REG_DWORD, reinterpret_cast<const reg::BYTE*>(&dword),
                              sizeof dword);
}

}  // namespace

// Gives the form in which attributes_ is keyed, so every lookup, insertion and removal must pass
// its name through here: "Prompt Launch" becomes "PROMPT LAUNCH". The detour through code page
// 1252 makes each character a single byte for upperCp1252.
std::string attributeName(std::string_view name) {
    std::string bytes = Lumora::toCp1252(name);
    for (char& c : bytes) {
        c = static_cast<char>(upperCp1252(static_cast<std::uint8_t>(c)));
    }
    return Lumora::fromCp1252(bytes);
}

HRESULT CInkType::checkName() const {
    // With an empty name keyPath() would end in a bare backslash and point to no type of its own.
    if (name_.empty()) {
        return com::OLE_E_BLANK;
    }
    // A '\\' would make the path name another key: the ink types key itself
    // (whose deletion would take every type) or a key below another type.
    if (name_.find('\\') != std::string::npos) {
        return fromRegistry(reg::ERROR_INVALID_PARAMETER);
    }
    return S_OK;
}

// Checks nothing itself; callers run checkName() first.
std::string CInkType::keyPath() const {
    return std::string(kInkTypesKey) + "\\" + name_;
}

HRESULT CInkType::get_Count(std::int32_t* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = static_cast<std::int32_t>(apps_.size());
    return S_OK;
}

HRESULT CInkType::get_Item(const Variant& index, std::shared_ptr<IAppInfo>* app) {
    return collection::item(apps_, index, app);
}

HRESULT CInkType::get__NewEnum(std::shared_ptr<IEnumVARIANT>* items) {
    if (items == nullptr) {
        return E_POINTER;
    }
    *items = com::snapshotOf(apps_);
    return S_OK;
}

HRESULT CInkType::AddAppInfo(const Bstr& name, std::shared_ptr<IAppInfo>* app) {
    if (app == nullptr) {
        return E_POINTER;
    }
    for (const auto& existing : apps_) {
        if (existing->name() == name.str()) {
            return com::E_NAME_IN_USE;
        }
    }
    // The new application exists in memory only until SaveAppInfo writes it.
    auto added = std::make_shared<CAppInfo>();
    added->SetName(name);
    apps_.push_back(added);
    *app = std::move(added);
    return S_OK;
}

HRESULT CInkType::RemoveAppInfo(IAppInfo* app) {
    if (app == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT named = checkName(); FAILED(named)) {
        return named;
    }
    // Looks for the same object, not for an equal name, so an application of another ink type is
    // refused.
    const std::size_t at = collection::find(apps_, app);
    if (at == collection::npos) {
        return com::TYPE_E_ELEMENTNOTFOUND;
    }
    reg::HKEY key = nullptr;
    const reg::LSTATUS opened =
        reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, keyPath() + "\\" + std::string(kApplicationsKey),
                          0, reg::KEY_ALL_ACCESS, &key);
    // Returning here leaves the list as it was, since the erase comes last.
    if (opened != reg::ERROR_SUCCESS) {
        return fromRegistry(opened);
    }
    const KeyCloser closer(key);
    // The name is taken from the list entry, so this must come before the erase.
    reg::RegDeleteValue(key, apps_[at]->name());  // a value never saved is no failure
    // The default application stays as it is until the type is read again.
    apps_.erase(apps_.begin() + static_cast<std::ptrdiff_t>(at));
    return S_OK;
}

HRESULT CInkType::get_Attribute(const Bstr& name, Variant* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    const auto found = attributes_.find(attributeName(name.str()));
    if (found == attributes_.end()) {
        return com::TYPE_E_ELEMENTNOTFOUND;
    }
    *value = found->second;
    return S_OK;
}

HRESULT CInkType::put_Attribute(const Bstr& name, const Variant& value) {
    const std::string key = attributeName(name.str());
    // Erasing first lets a new value replace the old one, which emplace alone would keep. It also
    // makes an empty variant the way to remove an attribute.
    attributes_.erase(key);
    if (!value.isEmpty()) {
        attributes_.emplace(key, value);
    }
    return S_OK;
}

HRESULT CInkType::get_Name(Bstr* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = Bstr(name_);
    return S_OK;
}

HRESULT CInkType::get_Description(Bstr* description) {
    if (description == nullptr) {
        return E_POINTER;
    }
    *description = Bstr(description_);
    return S_OK;
}

HRESULT CInkType::put_Description(const Bstr& description) {
    description_ = description.str();
    return S_OK;
}

HRESULT CInkType::GetDefaultApplication(std::shared_ptr<IAppInfo>* app) {
    if (app == nullptr) {
        return E_POINTER;
    }
    // Only SetDefaultApplication and loading set this pointer; writing the default application
    // attribute through put_Attribute leaves it alone.
    if (!default_) {
        return com::CO_E_APPNOTFOUND;
    }
    *app = default_;
    return S_OK;
}

HRESULT CInkType::SetDefaultApplication(const Variant& index) {
    if (index.vt() != com::VT_I4) {
        return com::E_INVALIDARG;
    }
    std::shared_ptr<IAppInfo> found;
    if (SUCCEEDED(collection::item(apps_, index, &found))) {
        // collection::item gives the interface, and find leads back to the type's own object. The
        // pointer has just come from apps_, so the search cannot fail.
        default_ = apps_[collection::find(apps_, found.get())];
        // The name goes into the attributes too, so SaveToRegistry stores the choice and the next
        // load can find the application by it.
        return put_Attribute(Bstr(kDefaultApplicationAttribute),
                             Variant::fromBstr(default_->name()));
    }
    if (*index.integer() < 0) {
        return put_Attribute(Bstr(kDefaultApplicationAttribute), Variant());
    }
    return E_FAIL;
}

HRESULT CInkType::get_Protected(std::int32_t* isProtected) {
    if (isProtected == nullptr) {
        return E_POINTER;
    }
    // A missing attribute and one that holds text both count as not protected.
    const auto found = attributes_.find(attributeName(kProtectedAttribute));
    *isProtected = found != attributes_.end() && found->second.vt() == com::VT_I4 &&
                           *found->second.integer() != 0
                       ? 1
                       : 0;
    return S_OK;
}

HRESULT CInkType::put_Protected(std::int32_t isProtected) {
    // Any nonzero value is stored as 1. Zero is stored as a number too and does not remove the
    // attribute.
    return put_Attribute(Bstr(kProtectedAttribute), Variant::fromI4(isProtected != 0 ? 1 : 0));
}

HRESULT CInkType::SaveAppInfo(IAppInfo* app) {
    if (app == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT named = checkName(); FAILED(named)) {
        return named;
    }
    // Tested before the key is created, so a foreign application leaves nothing behind in the
    // registry.
    if (collection::find(apps_, app) == collection::npos) {
        return com::TYPE_E_ELEMENTNOTFOUND;
    }
    reg::HKEY key = nullptr;
    // Creating instead of opening lets an application be saved before its type has a key.
    const reg::LSTATUS created = reg::RegCreateKeyEx(
        reg::HKEY_LOCAL_MACHINE, keyPath() + "\\" + std::string(kApplicationsKey), 0, nullptr,
        reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (created != reg::ERROR_SUCCESS) {
        return fromRegistry(created);
    }
    const KeyCloser closer(key);
    Bstr name;
    Bstr commandLine;
    if (const HRESULT hr = app->get_Name(&name); FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = app->get_CommandLine(&commandLine); FAILED(hr)) {
        return hr;
    }
    const std::string& text = commandLine.str();
    return fromRegistry(reg::RegSetValueEx(key, name.str(), reg::REG_SZ,
                                           reinterpret_cast<const reg::BYTE*>(text.c_str()),
                                           static_cast<reg::DWORD>(text.size() + 1)));
}

// The name is taken unchecked; a blank one or one with a backslash is refused only when a registry
// operation runs checkName().
HRESULT CInkType::SetName(const Bstr& name) {
    name_ = name.str();
    return S_OK;
}

HRESULT CInkType::LoadFromRegistry() {
    if (const HRESULT named = checkName(); FAILED(named)) {
        return named;
    }
    reg::HKEY key = nullptr;
    const reg::LSTATUS opened =
        reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, keyPath(), 0, reg::KEY_READ, &key);
    if (opened != reg::ERROR_SUCCESS) {
        return fromRegistry(opened);
    }
    std::string defaultName;
    {
        // The inner block closes this key before LoadApplications opens its own by path.
        const KeyCloser closer(key);
        // Stands as the description when the key has no default value or it cannot be read.
        description_ = name_;
        reg::DWORD type = 0;
        reg::DWORD size = 0;
        // The first query has no buffer and only learns the size, and the second reads the data.
        // If the value grew in between, the second fails and the name stays as the description.
        if (reg::RegQueryValueEx(key, std::string_view(), &type, nullptr, &size) ==
            reg::ERROR_SUCCESS) {
            std::vector<reg::BYTE> data(size);
            if (reg::RegQueryValueEx(key, std::string_view(), &type, data.data(), &size) ==
                reg::ERROR_SUCCESS) {
                description_ = textOf(data, size);
            }
        }
        LoadAttributes(key);
    }
    Variant value;
    // LoadAttributes has just filled the map this reads. A value that is not text leaves the name
    // empty, and then no application becomes the default.
    if (SUCCEEDED(get_Attribute(Bstr(kDefaultApplicationAttribute), &value)) && value.bstr()) {
        defaultName = value.bstr()->str();
    }
    // The outcome of this step is the result of the whole load: without an "Applications" key the
    // call reports failure although the description and attributes are already in place.
    return LoadApplications(defaultName);
}

// Adds to the attributes already held and does not clear them first. When the key cannot be
// queried it returns with nothing changed.
void CInkType::LoadAttributes(Key key) {
    reg::DWORD count = 0;
    reg::DWORD longestName = 0;
    reg::DWORD longestData = 0;
    if (reg::RegQueryInfoKey(key, nullptr, nullptr, &count, &longestName, &longestData) !=
        reg::ERROR_SUCCESS) {
        return;
    }
    // The reported longest name leaves out the terminator, for which the enumeration needs room.
    std::vector<char> name(std::size_t{longestName} + 1);
    std::vector<reg::BYTE> data(std::size_t{longestData} + 1);
    for (reg::DWORD i = 0; i < count; ++i) {
        // Both lengths go in as the buffer's room and come out as the length used, so they are
        // reset each round; otherwise a short value would leave too little room for a longer one
        // after it.
        auto nameLength = static_cast<reg::DWORD>(name.size());
        auto size = static_cast<reg::DWORD>(data.size());
        reg::DWORD type = 0;
        // The value with an empty name holds the description, so it is not taken as an attribute.
        if (reg::RegEnumValue(key, i, name.data(), &nameLength, &type, data.data(), &size) !=
                reg::ERROR_SUCCESS ||
            nameLength == 0) {
            continue;
        }
        // Binary values of more than four bytes give no attribute and are passed over.
        if (const auto value = attributeValue(type, data, size)) {
            put_Attribute(Bstr(std::string_view(name.data(), nameLength)), *value);
        }
    }
}

HRESULT CInkType::LoadApplications(std::string_view defaultName) {
    reg::HKEY key = nullptr;
    const reg::LSTATUS opened =
        reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, keyPath() + "\\" + std::string(kApplicationsKey),
                          0, reg::KEY_READ, &key);
    if (opened != reg::ERROR_SUCCESS) {
        return fromRegistry(opened);
    }
    const KeyCloser closer(key);
    reg::DWORD count = 0;
    reg::DWORD longestName = 0;
    reg::DWORD longestData = 0;
    const reg::LSTATUS queried =
        reg::RegQueryInfoKey(key, nullptr, nullptr, &count, &longestName, &longestData);
    if (queried != reg::ERROR_SUCCESS) {
        return fromRegistry(queried);
    }
    std::vector<char> name(std::size_t{longestName} + 1);
    std::vector<reg::BYTE> data(std::size_t{longestData} + 1);
    for (reg::DWORD i = 0; i < count; ++i) {
        auto nameLength = static_cast<reg::DWORD>(name.size());
        auto size = static_cast<reg::DWORD>(data.size());
        if (reg::RegEnumValue(key, i, name.data(), &nameLength, nullptr, data.data(), &size) !=
            reg::ERROR_SUCCESS) {
            continue;
        }
        const std::string appName(name.data(), nameLength);
        std::shared_ptr<IAppInfo> added;
        // A name already in the list, as on a second load, is skipped, and that application keeps
        // its command line.
        if (FAILED(AddAppInfo(Bstr(appName), &added))) {
            continue;
        }
        // The value's type is not asked for, so whatever is stored is read as text up to its first
        // zero byte.
        added->put_CommandLine(Bstr(textOf(data, size)));
        if (!defaultName.empty() && equalIgnoringCase(defaultName, appName)) {
            // AddAppInfo appends, so the last entry is the one just added.
            default_ = apps_.back();
        }
    }
    return S_OK;
}

HRESULT CInkType::SaveToRegistry() {
    if (const HRESULT named = checkName(); FAILED(named)) {
        return named;
    }
    reg::HKEY key = nullptr;
    const reg::LSTATUS created = reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, keyPath(), 0, nullptr,
                                                     reg::REG_OPTION_NON_VOLATILE,
                                                     reg::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (created != reg::ERROR_SUCCESS) {
        return fromRegistry(created);
    }
    const KeyCloser closer(key);
    // The description goes into the key's default value, where LoadFromRegistry looks for it.
    reg::RegSetValueEx(key, std::string_view(), reg::REG_SZ,
                       reinterpret_cast<const reg::BYTE*>(description_.c_str()),
                       static_cast<reg::DWORD>(description_.size() + 1));
    return SaveAttributes(key);
}

void CInkType::DeleteNamedValues(Key key) {
    reg::DWORD count = 0;
    reg::DWORD longestName = 0;
    if (reg::RegQueryInfoKey(key, nullptr, nullptr, &count, &longestName, nullptr) !=
        reg::ERROR_SUCCESS) {
        return;
    }
    std::vector<char> name(std::size_t{longestName} + 1);
    reg::DWORD index = 0;
    // Deleting a value moves the later ones down, so the index advances only past a value that
    // stays. With the default value first and then A and B, the rounds step to index 1, delete A
    // there, and then delete B, which has moved to 1. The count taken beforehand bounds the loop
    // even when a deletion fails.
    for (reg::DWORD n = 0; n < count; ++n) {
        auto nameLength = static_cast<reg::DWORD>(name.size());
        if (reg::RegEnumValue(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr) ==
                reg::ERROR_SUCCESS &&
            nameLength > 0) {
            reg::RegDeleteValue(key, std::string_view(name.data(), nameLength));
        } else {
            ++index;
        }
    }
}

HRESULT CInkType::SaveAttributes(Key key) {
    // Clearing first makes attributes removed in memory vanish from the registry as well. Values
    // that loading passed over are not in the map, so they go too.
    DeleteNamedValues(key);
    HRESULT result = S_OK;
    for (const auto& [name, value] : attributes_) {
        const reg::LSTATUS written = writeAttribute(key, name, value);
        // The negative mark for a value that cannot be converted is no registry status, so it
        // leaves the result alone.
        if (written >= 0) {
            result = fromRegistry(written);
        }
    }
    return result;
}

HRESULT CInkType::DeleteFromRegistry() {
    if (const HRESULT named = checkName(); FAILED(named)) {
        return named;
    }
    // The parent key is opened because the deletion names the type as its sub-key and takes
    // everything below it, the applications included. The object in memory keeps its contents and
    // could be saved again.
    reg::HKEY types = nullptr;
    const reg::LSTATUS opened =
        reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kInkTypesKey, 0, reg::KEY_ALL_ACCESS, &types);
    if (opened != reg::ERROR_SUCCESS) {
        return fromRegistry(opened);
    }
    const KeyCloser closer(types);
    // A sub-key already gone is no failure, and neither is a failed deletion.
    reg::RegDeleteTree(types, name_);
    return S_OK;
}

}  // namespace glyphon
