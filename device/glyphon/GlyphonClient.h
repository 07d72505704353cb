#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/HResult.h"

// What the programs call of the device automation server: its Application
// object and the object path from it to the notepad (upload, settings, the
// folder menu). Every call answers an HRESULT-style code; objects come back
// through shared pointers, which stand for the server's reference counts.
// The server is a shared library loaded at run time (kLibraryName) whose C
// entry point kCreateEntry makes the Application object; programs run
// without it.
namespace glyphon {

using zoq::platform::com::E_FAIL;
using zoq::platform::com::E_NOINTERFACE;
using zoq::platform::com::E_NOTIMPL;
using zoq::platform::com::E_POINTER;
using zoq::platform::com::FAILED;
using zoq::platform::com::HRESULT;
using zoq::platform::com::S_FALSE;
using zoq::platform::com::S_OK;
using zoq::platform::com::SUCCEEDED;

class IDuvAdedozMenuItem {
public:
    virtual ~IDuvAdedozMenuItem() = default;
    virtual HRESULT get_Name(std::string* name) = 0;
    virtual HRESULT get_Type(std::string* type) = 0;
    virtual HRESULT get_Id(std::int16_t* id) = 0;
    virtual HRESULT get_mode(std::int16_t* mode) = 0;
    virtual HRESULT get_immediacy(std::int16_t* immediacy) = 0;
};

// The notepad's folder menu; items are counted from 1.
class IDuvAdedozMenu {
public:
    virtual ~IDuvAdedozMenu() = default;
    virtual HRESULT get_Count(std::int32_t* count) = 0;
    virtual HRESULT get_Item(std::int32_t index, std::shared_ptr<IDuvAdedozMenuItem>* item) = 0;
    virtual HRESULT SetMenuItem(std::int32_t index, std::string_view name, std::string_view type,
                                std::int16_t mode, std::int16_t immediacy, std::int16_t id) = 0;
};

class IDuvAdedozState {
public:
    virtual ~IDuvAdedozState() = default;
    virtual HRESULT get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* menu) = 0;
};

class IDuvAdedozSettings {
public:
    virtual ~IDuvAdedozSettings() = default;
    // Reads the notepad's settings into the current-settings file.
    virtual HRESULT saveUsersCurrentSettingsFromDeviceToFile() = 0;
};

// The connected notepad.
class IDuvAdedoz {
public:
    // Menu index of the folder menu for setDeviceMenu.
    static constexpr std::int32_t kFolderMenu = 2;

    virtual ~IDuvAdedoz() = default;
    // Returns once the notepad's incremental upload has ended.
    virtual HRESULT incrUpload() = 0;
    virtual HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) = 0;
    virtual HRESULT setDeviceMenu(IDuvAdedozMenu* menu, std::int32_t index) = 0;
};

class IDuvAdedozManager {
public:
    virtual ~IDuvAdedozManager() = default;
    virtual HRESULT get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) = 0;
    virtual HRESULT get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) = 0;
};

class IApplication {
public:
    virtual ~IApplication() = default;
    // The name of the unfiled entry of the folder menu.
    virtual HRESULT GetUnfiledFolder(std::string* name) = 0;
    // `name` without leading spaces, characters the notepad does not take, and
    // what goes beyond the allowed length.
    virtual HRESULT ensureValidFolderName(std::string_view name, std::string* valid) = 0;
    virtual HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) = 0;
};

inline constexpr const char* kLibraryName = "Glyphon";
inline constexpr const char* kCreateEntry = "GlyphonCreateApplication";
// The entry point's type: fills *application and answers S_OK, or a failure.
using CreateApplicationFn = HRESULT(std::shared_ptr<IApplication>* application);

}  // namespace glyphon
