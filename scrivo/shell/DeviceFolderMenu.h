#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"

// The client side of the notepad's folder menu: finds and rewrites its folder
// entries through the device automation server's object path (Application →
// device manager → device → device state → folder menu). No failure leaves
// these functions; each shows the wait cursor while it runs.

// How the server's Application object is reached: null when it cannot be.
using GlyphonSource = std::function<std::shared_ptr<glyphon::IApplication>()>;

// The notepad's folder menu and the device that owns it.
struct DeviceFolderMenu {
    std::shared_ptr<glyphon::IDuvAdedoz> device;
    std::shared_ptr<glyphon::IDuvAdedozMenu> menu;
};

// Walks the object path from `application`; a failed step's code (E_POINTER
// for a missing object).
glyphon::HRESULT OpenDeviceFolderMenu(glyphon::IApplication* application, DeviceFolderMenu& out);

// Whether a menu entry's type text names a folder entry (string 2535, letter
// case ignored).
bool IsDeviceFolderType(std::string_view type);
// Folder names on the notepad are compared without regard to letter case.
bool SameDeviceFolderName(std::string_view a, std::string_view b);

// The position, counted from 0, of the first folder entry named `name`; -1
// when none is; -2 when the server or the notepad cannot be reached.
int FindDeviceFolderItem(const GlyphonSource& glyphon, const std::string& name);

struct DeviceFolderReplace {
    bool deviceUpdated = false;  // the entry was rewritten and sent, or there was none
    bool settingsSaved = false;  // the notepad's settings were saved to file afterwards
};
// Renames the folder entry `oldName` to `newName` on the notepad: the entry is
// rewritten, an incremental upload fetches what the notepad holds, then the
// menu is sent; the notepad's settings are saved to file afterwards, whether
// or not an entry matched.
DeviceFolderReplace ReplaceDeviceFolderItem(const GlyphonSource& glyphon,
                                            const std::string& oldName, const std::string& newName);
