/*
 * Holds one bitmap menu item for automation clients: the item's values, its menu position and its
 * 256-byte picture. SetValues checks the bitmap and the values and then replaces the held item in
 * one step; the getters read that item, or blank values before the first success.
 */
#include "device/glyphon/menus/DuvAdedozBitmapMenuItem.h"

#include <vector>

#include "device/glyphon/Answer.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"

namespace glyphon {

namespace com = zoq::platform::com;

std::optional<Lumora::ByteArray<256>> bitmapOf(const Variant& bitmap) {
    // An array of bytes, as the type test of the automation interface asks;
    // the bytes themselves must be there too, so a short array is never read
    // past its end.
    const com::VARTYPE vt = bitmap.vt();
    if ((vt & com::VT_ARRAY) == 0 || (vt & 0x11) == 0) {
        return std::nullopt;
    }
    const auto bytes = bitmap.bytes();
    if (!bytes || bytes->size() < 256) {
        return std::nullopt;
    }
    // The array is built from a bare pointer without a length, so the size test above must come
    // first.
    return Lumora::ByteArray<256>(bytes->data());
}

// The reference to a held item ends with the next successful SetValues, which replaces it; one
// blank item serves all objects without values.
const Lumora::DeviceMenuItem& CDuvAdedozBitmapMenuItem::item() const {
    static const Lumora::DeviceMenuItem blank;
    return item_ ? *item_ : blank;
}

HRESULT CDuvAdedozBitmapMenuItem::get_Id(std::int16_t* id) {
    return answer(id, item().getId());
}

HRESULT CDuvAdedozBitmapMenuItem::get_immediacy(std::int16_t* immediacy) {
    return answer(immediacy, item().getImmediacy());
}

HRESULT CDuvAdedozBitmapMenuItem::get_mode(std::int16_t* mode) {
    return answer(mode, item().getMode());
}

HRESULT CDuvAdedozBitmapMenuItem::get_Name(std::string* name) {
    return answer(name, item().getName().getString());
}

HRESULT CDuvAdedozBitmapMenuItem::get_Type(std::string* type) {
    return answer(type, item().getType().getString());
}

HRESULT CDuvAdedozBitmapMenuItem::SetValues(std::string_view name, std::string_view type,
                                            std::int16_t mode, std::int16_t immediacy,
                                            std::int16_t id, std::int16_t which,
                                            const Variant& bitmap) {
    // Both checks come before item_ is touched, so a refused call leaves the earlier item in
    // place.
    const auto bytes = bitmapOf(bitmap);
    if (!bytes) {
        return com::E_INVALIDARG;
    }
    const auto values = makeMenuItem(name, type, mode, immediacy, id);
    if (!values) {
        return com::E_INVALIDARG;
    }
    // The position is kept as one byte: 258 would be stored as 2.
    item_.emplace(values->getName(), values->getType(), values->getMode(), values->getImmediacy(),
                  values->getId(), static_cast<std::uint8_t>(which), *bytes);
    return S_OK;
}

HRESULT CDuvAdedozBitmapMenuItem::get_bitmap(Variant* bitmap) {
    const Lumora::ByteArray<256> bytes =
        item_ ? item_->getDeviceBitmap() : Lumora::ByteArray<256>();
    // The array has 256 elements with or without a held item, which is the length SetValues asks
    // for.
    return answer(
        bitmap, Variant::fromUI1Array(std::vector<std::uint8_t>(bytes.data(), bytes.data() + 256)));
}

HRESULT CDuvAdedozBitmapMenuItem::get_Location(std::int16_t* location) {
    return answer(location, item_ ? item_->getMenu() : 0);
}

}  // namespace glyphon
