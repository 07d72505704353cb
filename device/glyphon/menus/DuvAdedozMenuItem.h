#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"
#include "device/lumora/DeviceMenu.h"

namespace glyphon {

// The first `width` characters of `text` as the device's code page holds
// them (a character it cannot hold counts as "?"), back as UTF-8.
std::string cutToDeviceField(std::string_view text, std::size_t width);

// An item made from automation values: the name cut to 16 characters must
// hold no invalid character and fit the item bitmap; the type is cut to 8;
// numbers keep their low 8 bits. Nullopt when the name is refused.
std::optional<Lumora::DeviceMenuItem> makeMenuItem(std::string_view name, std::string_view type,
                                                   std::int16_t mode, std::int16_t immediacy,
                                                   std::int16_t id);

// A read-only copy of one menu item.
class CDuvAdedozMenuItem final : public IDuvAdedozMenuItem {
public:
    static constexpr std::int16_t kNameMaxLength = 16;
    static constexpr std::int16_t kTypeMaxLength = 8;

    // False, and the item unchanged, when the name is refused.
    bool assignValues(std::string_view name, std::string_view type, std::int16_t mode,
                      std::int16_t immediacy, std::int16_t id);
    void assignItem(const Lumora::DeviceMenuItem& item) { item_ = item; }
    // A blank item until its values are set.
    const Lumora::DeviceMenuItem& heldItem() const { return item_; }

    HRESULT get_Name(std::string* name) override;
    HRESULT get_Type(std::string* type) override;
    HRESULT get_Id(std::int16_t* id) override;
    HRESULT get_mode(std::int16_t* mode) override;
    HRESULT get_immediacy(std::int16_t* immediacy) override;
    HRESULT get_NameMaxLength(std::int16_t* length) override;
    HRESULT get_TypeMaxLength(std::int16_t* length) override;

private:
    Lumora::DeviceMenuItem item_;
};

}  // namespace glyphon
