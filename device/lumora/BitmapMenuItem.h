/*
 * Pairs menu entries and LCD messages with the 256-byte pictures that belong to them. Both classes
 * hold their bitmap by value, so an object stays usable after the caller's buffer is gone. Each
 * offers a constructor for a ready bitmap and one for raw bytes, which wraps the bytes and
 * delegates to the first.
 */
#pragma once

#include <cstdint>

#include "device/lumora/ByteArray.h"
#include "device/lumora/DeviceMenu.h"

namespace Lumora {

// A menu item with its bitmap and the menu it belongs to (0 left, 1 right).
class BitmapMenuItem : public DeviceMenuItem {
public:
    BitmapMenuItem(const CharArray<16>& name, const CharArray<8>& type, std::uint8_t mode,
                   std::uint8_t immediacy, std::int8_t id, std::uint8_t menu,
                   const ByteArray<256>& bitmap)
        : DeviceMenuItem(name, type, mode, immediacy, id), menu_(menu), bitmap_(bitmap) {}
    // Exactly 256 bytes are copied from `bitmap`, so it must be non-null and point to at least
    // that many.
    BitmapMenuItem(const CharArray<16>& name, const CharArray<8>& type, std::uint8_t mode,
                   std::uint8_t immediacy, std::int8_t id, std::uint8_t menu,
                   const std::uint8_t* bitmap)
        : BitmapMenuItem(name, type, mode, immediacy, id, menu, ByteArray<256>(bitmap)) {}

    std::uint8_t getMenu() const { return menu_; }
    const ByteArray<256>& getDeviceBitmap() const { return bitmap_; }

    // The base comparison is not virtual: two items compared through `DeviceMenuItem` references
    // ignore menu and bitmap.
    bool operator==(const BitmapMenuItem& other) const {
        return DeviceMenuItem::operator==(other) && menu_ == other.menu_ &&
               bitmap_ == other.bitmap_;
    }
    bool operator!=(const BitmapMenuItem& other) const { return !(*this == other); }

private:
    std::uint8_t menu_;
    ByteArray<256> bitmap_;
};

// A picture for one of the notepad's LCD messages.
class BitmapMessageItem {
public:
    BitmapMessageItem(std::int8_t id, std::int8_t bank, std::uint8_t size,
                      const ByteArray<256>& bitmap)
        : id_(id), bank_(bank), size_(size), bitmap_(bitmap) {}
    // Needs 256 readable bytes whatever `size` says; `size` is stored without being checked
    // against the bitmap.
    BitmapMessageItem(std::int8_t id, std::int8_t bank, std::uint8_t size,
                      const std::uint8_t* bitmap)
        : BitmapMessageItem(id, bank, size, ByteArray<256>(bitmap)) {}

    std::int8_t getId() const { return id_; }
    std::int8_t getBank() const { return bank_; }
    std::uint8_t getSize() const { return size_; }
    const ByteArray<256>& getDeviceBitmap() const { return bitmap_; }

private:
    std::int8_t id_;
    std::int8_t bank_;
    std::uint8_t size_;
    ByteArray<256> bitmap_;
};

}  // namespace Lumora
