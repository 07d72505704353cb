#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/HResult.h"
#include "platform/com/Object.h"
#include "platform/com/Variant.h"

// What the programs call of the device automation server: its Application
// object and the object path from it to the notepad (upload, settings, the
// folder menu). Every call answers an HRESULT-style code; objects come back
// through shared pointers, which stand for the server's reference counts.
// The server is a shared library loaded at run time (kLibraryName) whose C
// entry point kCreateEntry makes the Application object; programs run
// without it.
namespace glyphon {

using zoq::platform::com::Bstr;
using zoq::platform::com::E_FAIL;
using zoq::platform::com::E_NOINTERFACE;
using zoq::platform::com::E_NOTIMPL;
using zoq::platform::com::E_POINTER;
using zoq::platform::com::FAILED;
using zoq::platform::com::HRESULT;
using zoq::platform::com::IEnumVARIANT;
using zoq::platform::com::Object;
using zoq::platform::com::S_FALSE;
using zoq::platform::com::S_OK;
using zoq::platform::com::SUCCEEDED;
using zoq::platform::com::Variant;

class IDuvAdedozMenuItem : public virtual Object {
public:
    virtual HRESULT get_Name(std::string* name) = 0;
    virtual HRESULT get_Type(std::string* type) = 0;
    virtual HRESULT get_Id(std::int16_t* id) = 0;
    virtual HRESULT get_mode(std::int16_t* mode) = 0;
    virtual HRESULT get_immediacy(std::int16_t* immediacy) = 0;
};

// The notepad's folder menu; items are counted from 1.
class IDuvAdedozMenu : public virtual Object {
public:
    virtual HRESULT get_Count(std::int32_t* count) = 0;
    virtual HRESULT get_Item(std::int32_t index, std::shared_ptr<IDuvAdedozMenuItem>* item) = 0;
    virtual HRESULT SetMenuItem(std::int32_t index, std::string_view name, std::string_view type,
                                std::int16_t mode, std::int16_t immediacy, std::int16_t id) = 0;
};

class IDuvAdedozState : public virtual Object {
public:
    virtual HRESULT get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* menu) = 0;
};

class IDuvAdedozSettings : public virtual Object {
public:
    // Reads the notepad's settings into the current-settings file.
    virtual HRESULT saveUsersCurrentSettingsFromDeviceToFile() = 0;
};

// The connected notepad.
class IDuvAdedoz : public virtual Object {
public:
    // Menu index of the folder menu for setDeviceMenu.
    static constexpr std::int32_t kFolderMenu = 2;

    // Returns once the notepad's incremental upload has ended.
    virtual HRESULT incrUpload() = 0;
    virtual HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) = 0;
    virtual HRESULT setDeviceMenu(IDuvAdedozMenu* menu, std::int32_t index) = 0;
};

class IDuvAdedozManager : public virtual Object {
public:
    virtual HRESULT get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) = 0;
    virtual HRESULT get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) = 0;
};

class IApplication : public virtual Object {
public:
    // The name of the unfiled entry of the folder menu.
    virtual HRESULT GetUnfiledFolder(std::string* name) = 0;
    // `name` without leading spaces, characters the notepad does not take, and
    // what goes beyond the allowed length.
    virtual HRESULT ensureValidFolderName(std::string_view name, std::string* valid) = 0;
    virtual HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) = 0;
};

// One application of an ink type: a name and the command line that the
// transfer program runs for an upload of that type.
class IAppInfo : public virtual Object {
public:
    virtual HRESULT get_Name(Bstr* name) = 0;
    virtual HRESULT get_CommandLine(Bstr* commandLine) = 0;
    // Kept in the object until the type's SaveAppInfo.
    virtual HRESULT put_CommandLine(const Bstr& commandLine) = 0;
};

// One ink type: its applications (counted from 1), attributes by name, a
// description and a default application. Changes stay in the object until
// they are saved.
class IInkType : public virtual Object {
public:
    virtual HRESULT get_Count(std::int32_t* count) = 0;
    // `index` must be a VT_I4.
    virtual HRESULT get_Item(const Variant& index, std::shared_ptr<IAppInfo>* app) = 0;
    // A snapshot of the applications, each a VT_DISPATCH (the _NewEnum property).
    virtual HRESULT get__NewEnum(  // NOLINT(bugprone-reserved-identifier)
        std::shared_ptr<IEnumVARIANT>* items) = 0;
    virtual HRESULT AddAppInfo(const Bstr& name, std::shared_ptr<IAppInfo>* app) = 0;
    virtual HRESULT RemoveAppInfo(IAppInfo* app) = 0;
    virtual HRESULT get_Attribute(const Bstr& name, Variant* value) = 0;
    // An empty value removes the attribute.
    virtual HRESULT put_Attribute(const Bstr& name, const Variant& value) = 0;
    virtual HRESULT get_Name(Bstr* name) = 0;
    virtual HRESULT get_Description(Bstr* description) = 0;
    virtual HRESULT put_Description(const Bstr& description) = 0;
    virtual HRESULT GetDefaultApplication(std::shared_ptr<IAppInfo>* app) = 0;
    virtual HRESULT SetDefaultApplication(const Variant& index) = 0;
    virtual HRESULT get_Protected(std::int32_t* isProtected) = 0;
    virtual HRESULT put_Protected(std::int32_t isProtected) = 0;
    virtual HRESULT SaveAppInfo(IAppInfo* app) = 0;
};

// The ink types as the registry held them when the collection was made.
class IInkTypes : public virtual Object {
public:
    virtual HRESULT get_Count(std::int32_t* count) = 0;
    virtual HRESULT get_Item(const Variant& index, std::shared_ptr<IInkType>* type) = 0;
    virtual HRESULT get__NewEnum(  // NOLINT(bugprone-reserved-identifier)
        std::shared_ptr<IEnumVARIANT>* items) = 0;
    virtual HRESULT AddInkType(const Bstr& name, std::shared_ptr<IInkType>* type) = 0;
    virtual HRESULT SaveInkType(IInkType* type) = 0;
    virtual HRESULT RemoveInkType(IInkType* type) = 0;
};

// The mouse button that a pen-down produces in tablet mode (1 left, 2 right,
// 3 middle).
class IPenDown : public virtual Object {
public:
    virtual HRESULT setMappingToLeftButton() = 0;
    virtual HRESULT setMappingToRightButton() = 0;
    virtual HRESULT setMappingToCenterButton() = 0;
    virtual HRESULT getMappingToButton(std::int32_t* button) = 0;
};

inline constexpr const char* kLibraryName = "Glyphon";
inline constexpr const char* kCreateEntry = "GlyphonCreateApplication";
// The entry point's type: fills *application and answers S_OK, or a failure.
using CreateApplicationFn = HRESULT(std::shared_ptr<IApplication>* application);

}  // namespace glyphon
