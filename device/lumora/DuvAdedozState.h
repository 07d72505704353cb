#pragma once

#include <cstdint>
#include <iosfwd>

#include "device/lumora/CharArray.h"
#include "device/lumora/DeviceMenu.h"
#include "device/lumora/DeviceTime.h"

namespace Lumora {

// The notepad's settings and status: the 1152-byte body of a state response.
// Kept as the record's bytes with multi-byte numbers in host order; `endian`
// turns them to and from the wire order.
class DuvAdedozState {
public:
    static constexpr std::size_t kWireSize = 1152;
    enum MenuPosition { LEFT_MENU = 0, RIGHT_MENU = 1 };

    DuvAdedozState();

    // A state from a response body in wire order. Menu counts come from the
    // device: one above 20 raises code 17.
    static DuvAdedozState fromWire(const std::uint8_t* body);
    // This state in wire order, for a state response.
    void toWire(std::uint8_t* out) const;

    std::uint8_t getVersion() const { return bytes_[0]; }
    std::uint8_t getBaudRate() const { return bytes_[1]; }
    void setBaudRate(std::uint8_t v) { bytes_[1] = v; }
    std::uint8_t getBatteryLevel() const { return bytes_[2]; }
    std::uint8_t getMemoryUsed() const { return bytes_[3]; }
    std::uint8_t getNotebookID() const { return bytes_[4]; }
    bool getPermitClock() const { return bytes_[5] != 0; }
    void setPermitClock(bool v) { bytes_[5] = v ? 1 : 0; }
    std::uint8_t getContrast() const { return bytes_[6]; }
    void setContrast(std::uint8_t v) { bytes_[6] = v; }
    bool getBeeper() const { return bytes_[7] != 0; }
    void setBeeper(bool v) { bytes_[7] = v ? 1 : 0; }
    bool getTabletMode() const { return bytes_[8] != 0; }
    void setTabletMode(bool v) { bytes_[8] = v ? 1 : 0; }
    bool getTrainingMode() const { return bytes_[9] != 0; }
    void setTrainingMode(bool v) { bytes_[9] = v ? 1 : 0; }
    std::uint8_t getPort() const { return bytes_[10]; }
    void setPort(std::uint8_t v) { bytes_[10] = v; }
    std::uint8_t getModel() const { return bytes_[11] & 0x7F; }
    std::uint16_t getEraseTime() const { return getModel() == 1 ? 15000 : 30000; }
    bool getSecurityState() const { return bytes_[12] != 0; }
    void setSecurityState(bool v) { bytes_[12] = v ? 1 : 0; }
    std::uint8_t getUploadType() const { return bytes_[13]; }
    void setUploadType(std::uint8_t v) { bytes_[13] = v; }
    std::uint16_t getLanguage() const { return get16(14); }
    void setLanguage(std::uint16_t v) { set16(14, v); }
    std::uint16_t getNumberOfPages() const { return get16(16); }
    std::uint16_t getCurrentPage() const { return get16(18); }
    std::uint32_t getDeviceID() const;
    const std::uint8_t* getFirmwareVersion() const { return bytes_ + 24; }
    const std::uint8_t* getBootCodeVersion() const { return bytes_ + 28; }
    DeviceTime getCurrentTimestamp() const;
    DeviceTime getUploadTimestamp() const;
    CharArray<16> getUserName() const;
    void setUserName(const CharArray<16>& name);
    DeviceMenu getMenu(MenuPosition position) const;
    void setMenu(const DeviceMenu& menu, MenuPosition position);

    // Raw bytes into the record, as they stand.
    void write(const std::uint8_t* bytes);
    const std::uint8_t* data() const { return bytes_; }
    // Between wire and host order, in place; twice is no change.
    void endian();

    bool operator==(const DuvAdedozState& other) const;

private:
    static constexpr std::size_t kLeftMenu = 64;
    static constexpr std::size_t kRightMenu = 608;
    std::uint16_t get16(std::size_t at) const;
    void set16(std::size_t at, std::uint16_t v);
    std::uint32_t get32(std::size_t at) const;
    void set32(std::size_t at, std::uint32_t v);
    static std::size_t menuOffset(MenuPosition p) {
        return p == LEFT_MENU ? kLeftMenu : kRightMenu;
    }

    std::uint8_t bytes_[kWireSize];
};

std::ostream& operator<<(std::ostream& out, const DuvAdedozState& state);

}  // namespace Lumora
