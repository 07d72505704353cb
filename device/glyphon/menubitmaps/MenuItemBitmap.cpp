/*
 * Turns menu item names into the two-line pictures the notepad shows, and shortens names until
 * they fit. A name goes through the device code page, is drawn by linesOf on one line or split
 * over two, and renderItemBitmap joins both lines' bits into 256 bytes. cleanMenuItemName measures
 * with the same drawing code, so its limit is the one the picture has. The send functions give the
 * device the item bitmaps before the menu they belong to.
 */
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"

#include <algorithm>
#include <cstring>

#include "device/lumora/BitmapMenuItem.h"
#include "device/lumora/Cp1252.h"
#include "platform/text/Utf8.h"

namespace glyphon {
namespace {

std::string toUtf8(const std::vector<char32_t>& chars, std::size_t begin, std::size_t end) {
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        zoq::platform::text::appendUtf8(out, chars[i]);
    }
    return out;
}

// Testing single bytes is enough in UTF-8 text: the listed characters are all ASCII, and no byte
// of a longer sequence is below 0x80.
bool isInvalid(char c) {
    return invalidNameCharacters.find(c) != std::string_view::npos;
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Both lines of a name already in device text.
std::pair<CW32Text2Raster, CW32Text2Raster> linesOf(std::string_view text) {
    CW32Text2Raster whole(text, kItemLineWidth, kItemLineHeight);
    if (whole.fitsHorizontally()) {
        return {std::move(whole), CW32Text2Raster(" ", kItemLineWidth, kItemLineHeight)};
    }
    const std::vector<char32_t> chars = codePoints(text);
    // Split by code points, not bytes, so no character is cut in two. With an odd count the second
    // line gets the extra one: 7 characters become 3 and 4.
    const std::size_t half = chars.size() / 2;
    return {CW32Text2Raster(toUtf8(chars, 0, half), kItemLineWidth, kItemLineHeight),
            CW32Text2Raster(toUtf8(chars, half, chars.size()), kItemLineWidth, kItemLineHeight)};
}

bool linesFit(std::string_view text) {
    const auto [first, second] = linesOf(text);
    return first.fitsHorizontally() && first.fitsVertically() && second.fitsHorizontally() &&
           second.fitsVertically();
}

}  // namespace

std::string asDeviceText(std::string_view name) {
    return Lumora::fromCp1252(Lumora::toCp1252(name));
}

std::pair<CW32Text2Raster, CW32Text2Raster> renderItemLines(std::string_view name) {
    return linesOf(asDeviceText(name));
}

Lumora::ByteArray<256> renderItemBitmap(std::string_view name) {
    const auto [first, second] = renderItemLines(name);
    Lumora::ByteArray<256> bitmap;
    // A 64 × 16 line packs into 2 bands of 64 bytes, so each copy moves 128 bytes and the second
    // line starts at offset 128.
    std::memcpy(bitmap.data(), first.bits().data(), std::min<std::size_t>(first.size(), 128));
    std::memcpy(bitmap.data() + 128, second.bits().data(),
                std::min<std::size_t>(second.size(), 128));
    return bitmap;
}

bool fitsInItemBitmap(std::string_view name) {
    return linesFit(asDeviceText(name));
}

std::string cleanMenuItemName(std::string_view name) {
    // The order matters: the code page step turns characters it cannot hold into "?", which is
    // then removed as invalid, and a removal can bare a leading space. "* Plan" becomes " Plan",
    // then "Plan".
    const std::string cleaned = stripLeadingSpaces(removeInvalidCharacters(asDeviceText(name)));
    std::vector<char32_t> chars = codePoints(cleaned);
    std::string text = cleaned;
    // The split moves with each character taken off: 12 characters too wide for one line are tried
    // as 6 and 6, then 11 as 5 and 6. An empty name ends the loop.
    while (!chars.empty() && !linesFit(text)) {
        chars.pop_back();
        text = toUtf8(chars, 0, chars.size());
    }
    return text;
}

std::string removeInvalidCharacters(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::copy_if(name.begin(), name.end(), std::back_inserter(out),
                 [](char c) { return !isInvalid(c); });
    return out;
}

std::string stripLeadingSpaces(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}

std::string stripTrailingSpaces(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(name.substr(0, last + 1));
}

bool hasNoInvalidCharacters(std::string_view name) {
    return std::none_of(name.begin(), name.end(), isInvalid);
}

bool nameNotInList(std::string_view name, const std::vector<std::string>& names) {
    return std::none_of(names.begin(), names.end(), [&](const std::string& entry) {
        // Bytes above ASCII must match exactly: "plan" equals "PLAN", but "é" and "É" stay
        // different.
        return entry.size() == name.size() &&
               std::equal(entry.begin(), entry.end(), name.begin(),
                          [](char a, char b) { return upperAscii(a) == upperAscii(b); });
    });
}

void sendMenuItemBitmaps(Lumora::DuvAdedoz& device, const Lumora::DeviceMenu& menu,
                         Lumora::DuvAdedozState::MenuPosition position) {
    for (std::size_t i = 0; i < menu.getNum(); ++i) {
        const Lumora::DeviceMenuItem& item = menu.getItem(i);
        // Trailing spaces are dropped for the drawing only, as they would count toward the line
        // width; the item sent keeps its name as it is.
        const Lumora::ByteArray<256> bitmap =
            renderItemBitmap(stripTrailingSpaces(item.getName().getString()));
        device.setMenuBitmap(Lumora::BitmapMenuItem(item.getName(), item.getType(), item.getMode(),
                                                    item.getImmediacy(), item.getId(),
                                                    static_cast<std::uint8_t>(position), bitmap));
    }
}

bool sendMenuWithBitmaps(Lumora::DuvAdedoz& device, const Lumora::DeviceMenu& menu,
                         Lumora::DuvAdedozState::MenuPosition position) {
    sendMenuItemBitmaps(device, menu, position);
    device.setMenu(menu, position);
    return true;
}

bool sendBothMenusWithBitmaps(Lumora::DuvAdedoz& device, const Lumora::DeviceMenu& taskMenu,
                              const Lumora::DeviceMenu& folderMenu) {
    using Position = Lumora::DuvAdedozState::MenuPosition;
    // Both sets of bitmaps go first, so a failure in either leaves both menus unsent.
    sendMenuItemBitmaps(device, taskMenu, Position::LEFT_MENU);
    sendMenuItemBitmaps(device, folderMenu, Position::RIGHT_MENU);
    device.setMenu(taskMenu, Position::LEFT_MENU);
    device.setMenu(folderMenu, Position::RIGHT_MENU);
    return true;
}

}  // namespace glyphon
