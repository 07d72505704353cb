#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/glyphon/menubitmaps/Text2Raster.h"
#include "device/lumora/ByteArray.h"
#include "device/lumora/DeviceMenu.h"
#include "device/lumora/DuvAdedoz.h"
#include "device/lumora/DuvAdedozState.h"

// Menu item names as the notepad shows them: two 64 × 16 lines rendered on
// the PC, sent beside the menu. Every operation takes a name as the device
// field holds it: the name goes through the device code page first, so a
// character it cannot hold counts as "?", and characters are code points.
namespace glyphon {

inline constexpr int kItemLineWidth = 64;
inline constexpr int kItemLineHeight = 16;
// The characters a menu item name may not hold.
inline constexpr std::string_view invalidNameCharacters = "*|\\:\"<>?/";

// The name as the notepad's name field gives it back.
std::string asDeviceText(std::string_view name);

// The two lines: the whole name and a blank line when it is narrow enough,
// else the first half of its characters and the rest.
std::pair<CW32Text2Raster, CW32Text2Raster> renderItemLines(std::string_view name);
// The 256-byte item bitmap: the first line's bits, then the second's.
Lumora::ByteArray<256> renderItemBitmap(std::string_view name);
// Both lines fit horizontally and vertically.
bool fitsInItemBitmap(std::string_view name);

// Without invalid characters and leading spaces, shortened from the end until
// it fits. Trailing spaces stay.
std::string cleanMenuItemName(std::string_view name);
std::string removeInvalidCharacters(std::string_view name);
std::string stripLeadingSpaces(std::string_view name);
std::string stripTrailingSpaces(std::string_view name);
bool hasNoInvalidCharacters(std::string_view name);
// No entry equals `name` ignoring ASCII case; lengths must match.
bool nameNotInList(std::string_view name, const std::vector<std::string>& names);

// One bitmap menu item per item of the menu, in order.
void sendMenuItemBitmaps(Lumora::DuvAdedoz& device, const Lumora::DeviceMenu& menu,
                         Lumora::DuvAdedozState::MenuPosition position);
// The item bitmaps, then the menu; a device failure propagates and the menu
// is not sent. True when nothing failed.
bool sendMenuWithBitmaps(Lumora::DuvAdedoz& device, const Lumora::DeviceMenu& menu,
                         Lumora::DuvAdedozState::MenuPosition position);
// Both menus' item bitmaps, then the task menu and the folder menu.
bool sendBothMenusWithBitmaps(Lumora::DuvAdedoz& device, const Lumora::DeviceMenu& taskMenu,
                              const Lumora::DeviceMenu& folderMenu);

}  // namespace glyphon
