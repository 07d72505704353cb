#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "device/lumora/CharArray.h"

namespace Lumora {

// One entry of a notepad menu; 27 bytes on the wire.
class DeviceMenuItem {
public:
    static constexpr std::size_t kWireSize = 27;

    DeviceMenuItem() = default;
    DeviceMenuItem(const CharArray<16>& name, const CharArray<8>& type, std::uint8_t mode,
                   std::uint8_t immediacy, std::int8_t id)
        : id_(id), type_(type), name_(name), mode_(mode), immediacy_(immediacy) {}

    const CharArray<16>& getName() const { return name_; }
    const CharArray<8>& getType() const { return type_; }
    std::uint8_t getMode() const { return mode_; }
    std::uint8_t getImmediacy() const { return immediacy_; }
    std::int8_t getId() const { return id_; }

    bool operator==(const DeviceMenuItem& other) const;
    bool operator!=(const DeviceMenuItem& other) const { return !(*this == other); }

    // The settings-file text of the item: "name type mode immediacy id ".
    std::string marshall() const;
    // Reads an item text into this (blank) item.
    void demarshall(std::string_view text);

    void toWire(std::uint8_t* out) const;
    static DeviceMenuItem fromWire(const std::uint8_t* in);

private:
    std::int8_t id_ = 0;
    CharArray<8> type_;
    CharArray<16> name_;
    std::uint8_t mode_ = 0;
    std::uint8_t immediacy_ = 0;
};

std::ostream& operator<<(std::ostream& out, const DeviceMenuItem& item);

// A notepad menu: a count and 20 item slots; 544 bytes on the wire.
class DeviceMenu {
public:
    static constexpr std::size_t kSlots = 20;
    static constexpr std::size_t kWireSize = 4 + kSlots * DeviceMenuItem::kWireSize;
    static constexpr int INKMENU_MAXLENGTH = 10;

    // A count above 20 raises code 17.
    explicit DeviceMenu(std::uint32_t count = 0);
    explicit DeviceMenu(const DeviceMenuItem& item);

    std::uint32_t getNum() const { return count_; }
    const DeviceMenuItem& getItem(std::size_t index) const { return items_.at(index); }
    void setItem(const DeviceMenuItem& item, std::size_t index) { items_.at(index) = item; }

    bool operator==(const DeviceMenu& other) const;
    bool operator!=(const DeviceMenu& other) const { return !(*this == other); }

    std::string marshall() const;
    void demarshall(std::string_view text);

    // The record with its count big-endian; `fromWire` refuses a count above
    // 20 (code 17), since the slots are only 20.
    void toWire(std::uint8_t* out) const;
    static DeviceMenu fromWire(const std::uint8_t* in);

private:
    std::uint32_t count_ = 0;
    std::array<DeviceMenuItem, kSlots> items_{};
};

std::ostream& operator<<(std::ostream& out, const DeviceMenu& menu);

}  // namespace Lumora
