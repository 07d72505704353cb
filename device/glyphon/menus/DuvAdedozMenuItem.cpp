/*
 * Turns automation strings and 16-bit numbers into the narrow fields of a device menu item, and
 * hands a held item's fields back through the getters. Values enter by way of makeMenuItem, which
 * cuts the texts and checks the name before an item exists; assignValues stores only a finished
 * result.
 */
#include "device/glyphon/menus/DuvAdedozMenuItem.h"

#include "device/glyphon/Answer.h"
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/lumora/Cp1252.h"

namespace glyphon {
// Cutting happens on code page bytes, one per character, so a multi-byte UTF-8 character is never
// split. A name of sixteen "é" is 32 bytes in UTF-8 but 16 here, and survives a width of 16 whole.
std::string cutToDeviceField(std::string_view text, std::size_t width) {
    const std::string bytes = Lumora::toCp1252(text);
    return Lumora::fromCp1252(std::string_view(bytes).substr(0, width));
}

std::optional<Lumora::DeviceMenuItem> makeMenuItem(std::string_view name, std::string_view type,
                                                   std::int16_t mode, std::int16_t immediacy,
                                                   std::int16_t id) {
    const std::string cutName = cutToDeviceField(name, CDuvAdedozMenuItem::kNameMaxLength);
    // The checks see the cut name, so a bad character in position 17 or later does not refuse the
    // item.
    if (!hasNoInvalidCharacters(cutName) || !fitsInItemBitmap(cutName)) {
        return std::nullopt;
    }
    const std::string cutType = cutToDeviceField(type, CDuvAdedozMenuItem::kTypeMaxLength);
    // The casts drop the high byte: mode 257 becomes 1, and id 200 is held as the signed value
    // -56.
    return Lumora::DeviceMenuItem(Lumora::CharArray<16>(cutName), Lumora::CharArray<8>(cutType),
                                  static_cast<std::uint8_t>(mode),
                                  static_cast<std::uint8_t>(immediacy),
                                  static_cast<std::int8_t>(id & 0xFF));
}

bool CDuvAdedozMenuItem::assignValues(std::string_view name, std::string_view type,
                                      std::int16_t mode, std::int16_t immediacy, std::int16_t id) {
    auto item = makeMenuItem(name, type, mode, immediacy, id);
    if (!item) {
        return false;
    }
    item_ = *item;
    return true;
}

HRESULT CDuvAdedozMenuItem::get_Name(std::string* name) {
    return answer(name, item_.getName().getString());
}

HRESULT CDuvAdedozMenuItem::get_Type(std::string* type) {
    return answer(type, item_.getType().getString());
}

HRESULT CDuvAdedozMenuItem::get_Id(std::int16_t* id) {
    return answer(id, item_.getId());
}

HRESULT CDuvAdedozMenuItem::get_mode(std::int16_t* mode) {
    return answer(mode, item_.getMode());
}

HRESULT CDuvAdedozMenuItem::get_immediacy(std::int16_t* immediacy) {
    return answer(immediacy, item_.getImmediacy());
}

HRESULT CDuvAdedozMenuItem::get_NameMaxLength(std::int16_t* length) {
    return answer(length, kNameMaxLength);
}

HRESULT CDuvAdedozMenuItem::get_TypeMaxLength(std::int16_t* length) {
    return answer(length, kTypeMaxLength);
}

}  // namespace glyphon
