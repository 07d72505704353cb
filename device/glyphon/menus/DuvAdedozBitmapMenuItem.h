#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"
#include "device/lumora/BitmapMenuItem.h"

namespace glyphon {

// The bytes of a bitmap variant: a byte array of at least 256 elements, of
// which the first 256 count. Nullopt for any other variant.
std::optional<Lumora::ByteArray<256>> bitmapOf(const Variant& bitmap);

// A menu item with its menu position and its 256-byte bitmap.
class CDuvAdedozBitmapMenuItem final : public IDuvAdedozBitmapMenuItem {
public:
    // Nullopt until SetValues succeeded; the getters then read a blank item.
    const std::optional<Lumora::BitmapMenuItem>& heldItem() const { return item_; }

    HRESULT get_Id(std::int16_t* id) override;
    HRESULT get_immediacy(std::int16_t* immediacy) override;
    HRESULT get_mode(std::int16_t* mode) override;
    HRESULT get_Name(std::string* name) override;
    HRESULT get_Type(std::string* type) override;
    HRESULT SetValues(std::string_view name, std::string_view type, std::int16_t mode,
                      std::int16_t immediacy, std::int16_t id, std::int16_t which,
                      const Variant& bitmap) override;
    HRESULT get_bitmap(Variant* bitmap) override;
    HRESULT get_Location(std::int16_t* location) override;

private:
    const Lumora::DeviceMenuItem& item() const;

    std::optional<Lumora::BitmapMenuItem> item_;
};

}  // namespace glyphon
