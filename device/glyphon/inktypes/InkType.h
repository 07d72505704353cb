#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/glyphon/GlyphonClient.h"
#include "device/glyphon/inktypes/AppInfo.h"
#include "platform/registry/Registry.h"

namespace glyphon {

// The ink types key under HKEY_LOCAL_MACHINE: one sub-key per type.
inline constexpr std::string_view kInkTypesKey = "Software\\ZOQ\\ZOQ Quenby\\Ink Types";
inline constexpr std::string_view kApplicationsKey = "Applications";
inline constexpr std::string_view kDefaultApplicationAttribute = "Default Application";
inline constexpr std::string_view kProtectedAttribute = "Protected";

// An attribute name as it is stored and looked up: upper-cased over the
// device code page (Windows-1252), so "é" becomes "É" and what the code page
// cannot hold becomes "?".
std::string attributeName(std::string_view name);

// One ink type: its applications, description, default application and
// attributes. The registry sees its changes only when it is saved; the
// registry operations are the collection's, not the clients'.
class CInkType final : public IInkType {
public:
    HRESULT get_Count(std::int32_t* count) override;
    HRESULT get_Item(const Variant& index, std::shared_ptr<IAppInfo>* app) override;
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>* items) override;
    HRESULT AddAppInfo(const Bstr& name, std::shared_ptr<IAppInfo>* app) override;
    HRESULT RemoveAppInfo(IAppInfo* app) override;
    HRESULT get_Attribute(const Bstr& name, Variant* value) override;
    HRESULT put_Attribute(const Bstr& name, const Variant& value) override;
    HRESULT get_Name(Bstr* name) override;
    HRESULT get_Description(Bstr* description) override;
    HRESULT put_Description(const Bstr& description) override;
    HRESULT GetDefaultApplication(std::shared_ptr<IAppInfo>* app) override;
    HRESULT SetDefaultApplication(const Variant& index) override;
    HRESULT get_Protected(std::int32_t* isProtected) override;
    HRESULT put_Protected(std::int32_t isProtected) override;
    HRESULT SaveAppInfo(IAppInfo* app) override;

    HRESULT SetName(const Bstr& name);
    const std::string& name() const { return name_; }

    // Reads the type's sub-key: description, attributes, applications.
    HRESULT LoadFromRegistry();
    // Writes the description and the attributes; the applications are
    // written one by one with SaveAppInfo.
    HRESULT SaveToRegistry();
    // Deletes the type's sub-key and everything below it.
    HRESULT DeleteFromRegistry();

private:
    using Key = zoq::platform::registry::HKEY;

    void LoadAttributes(Key key);
    void DeleteNamedValues(Key key);
    HRESULT SaveAttributes(Key key);
    HRESULT LoadApplications(std::string_view defaultName);
    // OLE_E_BLANK for an empty name; a failure for one that is no key name.
    HRESULT checkName() const;
    std::string keyPath() const;

    std::vector<std::shared_ptr<CAppInfo>> apps_;
    std::string name_;
    std::string description_;
    std::shared_ptr<CAppInfo> default_;
    // By upper-case name; byte order of UTF-8 is the code point order.
    std::map<std::string, Variant> attributes_;
};

}  // namespace glyphon
