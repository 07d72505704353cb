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
// object and every object reached from it (the notepad, its state, menus and
// settings files, the pen-down mapping, the ink types). Every call answers an HRESULT-style code;
// objects come back through shared pointers, which stand for the server's reference counts. The
// server is a shared library loaded at run time (kLibraryName) whose C entry point kCreateEntry
// makes the Application object; programs run without it.
//
// The objects are single-threaded: each is used from the thread that made it,
// and none takes a lock. Members a stand-in does not override answer
// E_NOTIMPL.
namespace glyphon {

using zoq::platform::com::Bstr;
using zoq::platform::com::E_FAIL;
using zoq::platform::com::E_INVALIDARG;
using zoq::platform::com::E_NOINTERFACE;
using zoq::platform::com::E_NOTIMPL;
using zoq::platform::com::E_POINTER;
using zoq::platform::com::FAILED;
using zoq::platform::com::HRESULT;
using zoq::platform::com::IEnumVARIANT;
using zoq::platform::com::Object;
using zoq::platform::com::REGDB_E_CLASSNOTREG;
using zoq::platform::com::S_FALSE;
using zoq::platform::com::S_OK;
using zoq::platform::com::SUCCEEDED;
using zoq::platform::com::Variant;

class IDuvAdedoz;
class IPenDown;

// A copy of one menu item; changing the menu never changes it.
class IDuvAdedozMenuItem : public virtual Object {
public:
    // Without trailing spaces.
    virtual HRESULT get_Name(std::string* name) = 0;
    virtual HRESULT get_Type(std::string* type) = 0;
    // Sign-extended from the item's byte (200 reads -56).
    virtual HRESULT get_Id(std::int16_t* id) = 0;
    virtual HRESULT get_mode(std::int16_t* mode) = 0;
    virtual HRESULT get_immediacy(std::int16_t* immediacy) = 0;
    virtual HRESULT get_NameMaxLength(std::int16_t* /*length*/) { return E_NOTIMPL; }
    virtual HRESULT get_TypeMaxLength(std::int16_t* /*length*/) { return E_NOTIMPL; }
};

// A menu item with the 256-byte bitmap the notepad shows for it and its menu
// position (0 task menu, 1 folder menu).
class IDuvAdedozBitmapMenuItem : public virtual Object {
public:
    virtual HRESULT get_Id(std::int16_t* id) = 0;
    virtual HRESULT get_immediacy(std::int16_t* immediacy) = 0;
    virtual HRESULT get_mode(std::int16_t* mode) = 0;
    virtual HRESULT get_Name(std::string* name) = 0;
    virtual HRESULT get_Type(std::string* type) = 0;
    // `bitmap` is a VT_ARRAY|VT_UI1 of at least 256 bytes.
    virtual HRESULT SetValues(std::string_view name, std::string_view type, std::int16_t mode,
                              std::int16_t immediacy, std::int16_t id, std::int16_t which,
                              const Variant& bitmap) = 0;
    virtual HRESULT get_bitmap(Variant* bitmap) = 0;
    virtual HRESULT get_Location(std::int16_t* location) = 0;
};

// One of the notepad's menus as a detached copy; items are counted from 1.
// Nothing reaches the notepad until the menu is given to setDeviceMenu or put
// into a state that is sent.
class IDuvAdedozMenu : public virtual Object {
public:
    virtual HRESULT get_Count(std::int32_t* count) = 0;
    // `index` is a VT_I4 or VT_I2.
    virtual HRESULT get_Item(const Variant& index, std::shared_ptr<IDuvAdedozMenuItem>* item) = 0;
    // `index` is a VT_I4.
    virtual HRESULT SetMenuItem(const Variant& index, std::string_view name, std::string_view type,
                                std::int16_t mode, std::int16_t immediacy, std::int16_t id) = 0;
    // A snapshot of the items, each a VT_DISPATCH (the _NewEnum property).
    virtual HRESULT get__NewEnum(  // NOLINT(bugprone-reserved-identifier): the property's name
        std::shared_ptr<IEnumVARIANT>* /*items*/) {
        return E_NOTIMPL;
    }
    virtual HRESULT AddMenuItem(std::string_view /*name*/, std::string_view /*type*/,
                                std::int16_t /*mode*/, std::int16_t /*immediacy*/,
                                std::int16_t /*id*/,
                                std::shared_ptr<IDuvAdedozMenuItem>* /*item*/) {
        return E_NOTIMPL;
    }
    // Removes the first item of exactly that name and type.
    virtual HRESULT RemoveMenuItem(std::string_view /*name*/, std::string_view /*type*/) {
        return E_NOTIMPL;
    }
    // Renders the item's name and sends it through `device` as an item bitmap
    // of menu position `which`.
    virtual HRESULT setBitmapMenuItem(IDuvAdedozMenuItem* /*item*/, IDuvAdedoz* /*device*/,
                                      std::int16_t /*which*/) {
        return E_NOTIMPL;
    }
    // 1 when no item has that name, ignoring case and trailing spaces.
    virtual HRESULT isNameUnique(std::string_view /*name*/, std::int32_t* /*unique*/) {
        return E_NOTIMPL;
    }
    virtual HRESULT get_ValidName(std::string_view /*name*/, std::string* /*valid*/) {
        return E_NOTIMPL;
    }
    virtual HRESULT resetMenuIds(std::int32_t /*startingId*/) { return E_NOTIMPL; }
    virtual HRESULT zeroSetMenuIds() { return E_NOTIMPL; }
    // Numbers the items after the first whose id is 0 from `order` + 1, then
    // sorts items 2 to `count` + 1 by id.
    virtual HRESULT reorderItems(std::int32_t /*count*/, std::int32_t /*order*/) {
        return E_NOTIMPL;
    }
    // Sorts items 2 to `count` + 1 by name; ascending only when `alpha` is 1.
    virtual HRESULT sortItems(std::int32_t /*count*/, std::int32_t /*alpha*/) { return E_NOTIMPL; }
    virtual HRESULT setItemIdTo(std::int32_t /*which*/, std::int16_t /*id*/) { return E_NOTIMPL; }
    virtual HRESULT setItemNameTo(std::int32_t /*which*/, std::string_view /*name*/) {
        return E_NOTIMPL;
    }
};

// A detached copy of the notepad's settings and status block; puts change
// the copy only.
class IDuvAdedozState : public virtual Object {
public:
    virtual HRESULT get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* menu) = 0;
    // The first item must be the unfiled folder.
    virtual HRESULT put_FolderMenu(IDuvAdedozMenu* /*menu*/) { return E_NOTIMPL; }
    virtual HRESULT get_TaskMenu(std::shared_ptr<IDuvAdedozMenu>* /*menu*/) { return E_NOTIMPL; }
    virtual HRESULT put_TaskMenu(IDuvAdedozMenu* /*menu*/) { return E_NOTIMPL; }
    virtual HRESULT get_UserName(std::string* /*name*/) { return E_NOTIMPL; }
    virtual HRESULT put_UserName(std::string_view /*name*/) { return E_NOTIMPL; }
    virtual HRESULT get_Contrast(std::int16_t* /*value*/) { return E_NOTIMPL; }
    virtual HRESULT put_Contrast(std::int16_t /*value*/) { return E_NOTIMPL; }
    virtual HRESULT get_SecurityState(std::int32_t* /*on*/) { return E_NOTIMPL; }
    virtual HRESULT put_SecurityState(std::int32_t /*on*/) { return E_NOTIMPL; }
    virtual HRESULT get_UploadType(std::int16_t* /*value*/) { return E_NOTIMPL; }
    virtual HRESULT put_UploadType(std::int16_t /*value*/) { return E_NOTIMPL; }
    virtual HRESULT get_MouseMode(std::int32_t* /*on*/) { return E_NOTIMPL; }
    virtual HRESULT put_MouseMode(std::int32_t /*on*/) { return E_NOTIMPL; }
    virtual HRESULT get_DeviceID(std::int16_t* /*id*/) { return E_NOTIMPL; }
    virtual HRESULT get_BootCodeVersion(std::string* /*version*/) { return E_NOTIMPL; }
    virtual HRESULT get_FirmwareVersion(std::string* /*version*/) { return E_NOTIMPL; }
    virtual HRESULT get_CurrTimeSecs(std::int32_t* /*seconds*/) { return E_NOTIMPL; }
    virtual HRESULT get_CurrTimeMsec(std::int32_t* /*ms*/) { return E_NOTIMPL; }
    // The PC's current time.
    virtual HRESULT get_DefaultTimeSec(std::int32_t* /*seconds*/) { return E_NOTIMPL; }
    virtual HRESULT get_Model(std::int16_t* /*model*/) { return E_NOTIMPL; }
    virtual HRESULT get_BatteryLevel(std::int16_t* /*level*/) { return E_NOTIMPL; }
    virtual HRESULT get_Beeper(std::int32_t* /*on*/) { return E_NOTIMPL; }
    virtual HRESULT get_EraseTime(std::int32_t* /*ms*/) { return E_NOTIMPL; }
    virtual HRESULT get_MemoryUsed(std::int16_t* /*used*/) { return E_NOTIMPL; }
    // The raw 16-bit values: above 32767 they read negative.
    virtual HRESULT get_NumberOfPages(std::int16_t* /*pages*/) { return E_NOTIMPL; }
    virtual HRESULT get_CurrentPage(std::int16_t* /*page*/) { return E_NOTIMPL; }
    virtual HRESULT get_BaudRate(std::int16_t* /*rate*/) { return E_NOTIMPL; }
    virtual HRESULT get_Port(std::int16_t* /*port*/) { return E_NOTIMPL; }
    // Another name of MouseMode.
    virtual HRESULT get_TabletMode(std::int32_t* /*on*/) { return E_NOTIMPL; }
    virtual HRESULT put_TabletMode(std::int32_t /*on*/) { return E_NOTIMPL; }
    virtual HRESULT get_Language(std::int32_t* /*language*/) { return E_NOTIMPL; }
};

// Moves the notepad's settings between the notepad and the current-settings
// and defaults files. Every method answers S_OK or E_INVALIDARG.
class IDuvAdedozSettings : public virtual Object {
public:
    // Reads the notepad's settings into the current-settings file.
    virtual HRESULT saveUsersCurrentSettingsFromDeviceToFile() = 0;
    virtual HRESULT restoreUsersCurrentSettingsFromFileToDevice() { return E_NOTIMPL; }
    virtual HRESULT restoreDefaultsFromFile(IDuvAdedoz* /*device*/) { return E_NOTIMPL; }
    virtual HRESULT saveDeviceSettingsToDefaultsFile() { return E_NOTIMPL; }
};

// The connected notepad. A failed call keeps its reason in LastError: -4,
// -3, -2 or -1 for the call's own E_POINTER, E_INVALIDARG, E_FAIL or other
// result, or the device library's code 10, 11, 12, 16, 17 or 18 (the call
// then answers E_POINTER). Boolean arguments are on only when exactly 1.
class IDuvAdedoz : public virtual Object {
public:
    // Menu indexes for setDeviceMenu.
    static constexpr std::int32_t kTaskMenu = 1;
    static constexpr std::int32_t kFolderMenu = 2;

    // Returns once the notepad's incremental upload has ended.
    virtual HRESULT incrUpload() = 0;
    virtual HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) = 0;
    // `index` (kTaskMenu or kFolderMenu) is a VT_I4 or VT_I2.
    virtual HRESULT setDeviceMenu(IDuvAdedozMenu* menu, const Variant& index) = 0;
    virtual HRESULT put_DuvAdedozState(IDuvAdedozState* /*state*/) { return E_NOTIMPL; }
    virtual HRESULT setTabletMode(std::int32_t /*on*/) { return E_NOTIMPL; }
    virtual HRESULT setPermitClock(std::int32_t /*on*/) { return E_NOTIMPL; }
    virtual HRESULT setClock() { return E_NOTIMPL; }
    // S_FALSE when the clock could not be set after the pad change.
    virtual HRESULT changePad() { return E_NOTIMPL; }
    virtual HRESULT setUserName(std::string_view /*name*/) { return E_NOTIMPL; }
    virtual HRESULT setSecurityState(std::int32_t /*on*/) { return E_NOTIMPL; }
    virtual HRESULT setContrast(std::int16_t /*value*/) { return E_NOTIMPL; }
    virtual HRESULT setUploadType(std::int16_t /*value*/) { return E_NOTIMPL; }
    virtual HRESULT setBitmapMenuItem(IDuvAdedozBitmapMenuItem* /*item*/) { return E_NOTIMPL; }
    virtual HRESULT get_DataPresent(std::int32_t* /*present*/) { return E_NOTIMPL; }
    virtual HRESULT executeTest() { return E_NOTIMPL; }
    virtual HRESULT clearFlash() { return E_NOTIMPL; }
    virtual HRESULT refreshLCD() { return E_NOTIMPL; }
    virtual HRESULT setBeeper(std::int32_t /*on*/) { return E_NOTIMPL; }
    // `text` is a VT_ARRAY|VT_UI1 of device characters.
    virtual HRESULT sendLCDmessage(std::int32_t /*line*/, const Variant& /*text*/) {
        return E_NOTIMPL;
    }
    virtual HRESULT get_LastError(std::int32_t* /*error*/) { return E_NOTIMPL; }
    // Puts the LCD messages of the PC's language on the notepad, unless it
    // has them already.
    virtual HRESULT setNLSMessages() { return E_NOTIMPL; }
};

class IDuvAdedozManager : public virtual Object {
public:
    virtual HRESULT get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) = 0;
    virtual HRESULT get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) = 0;
    // 0 when the notepad answers, else 2.
    virtual HRESULT get_ConnectionStatus(std::int32_t* /*status*/) { return E_NOTIMPL; }
    virtual HRESULT get_PenDown(std::shared_ptr<IPenDown>* /*penDown*/) { return E_NOTIMPL; }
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
    virtual HRESULT get__NewEnum(  // NOLINT(bugprone-reserved-identifier): the property's name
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
    virtual HRESULT get__NewEnum(  // NOLINT(bugprone-reserved-identifier): the property's name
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

// The entry object: made by kCreateEntry, it hands out the ink types and the
// device manager.
class IApplication : public virtual Object {
public:
    // The name of the unfiled entry of the folder menu.
    virtual HRESULT GetUnfiledFolder(std::string* name) = 0;
    // `name` without leading spaces, characters the notepad does not take, and
    // what goes beyond the allowed length.
    virtual HRESULT ensureValidFolderName(std::string_view name, std::string* valid) = 0;
    virtual HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) = 0;
    // The ink types as the registry held them when this Application was made.
    virtual HRESULT get_InkTypes(std::shared_ptr<IInkTypes>* /*types*/) { return E_NOTIMPL; }
};

inline constexpr const char* kLibraryName = "Glyphon";
inline constexpr const char* kCreateEntry = "GlyphonCreateApplication";
// The entry point's type: fills *application and answers S_OK, or a failure.
using CreateApplicationFn = HRESULT(std::shared_ptr<IApplication>* application);
// The entry that makes the classes clients create directly, by ProgID
// ("Glyphon.DuvAdedozMenu", "Glyphon.DuvAdedozState" …); REGDB_E_CLASSNOTREG
// for a name it does not know.
inline constexpr const char* kCreateObjectEntry = "GlyphonCreateObject";
using CreateObjectFn = HRESULT(const char* progId, std::shared_ptr<Object>* object);

}  // namespace glyphon
