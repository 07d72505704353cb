/*
 * Keeps the notepad's state as one 1152-byte record and reads or writes fields at fixed offsets in
 * it. A body comes in through fromWire, which turns its numbers to host order and checks the menu
 * counts; toWire gives out a turned copy. The timestamps and menu items are not turned and stay in
 * wire order, so the menu accessors convert just the count when they exchange a menu with
 * DeviceMenu.
 */
#include "device/lumora/DuvAdedozState.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>

#include "platform/bytes/ByteOrder.h"

namespace Lumora {

DuvAdedozState::DuvAdedozState() {
    std::memset(bytes_, 0, sizeof bytes_);
    // Offsets 0 to 13 in order, from version to upload type; the 2 at offset 11 is the model, for
    // which getEraseTime gives 30000.
    const std::uint8_t head[14] = {1, 128, 55, 64, 12, 1, 9, 1, 1, 1, 1, 2, 0, 2};
    std::memcpy(bytes_, head, sizeof head);
    setLanguage(0);
    set16(16, 50000);
    set16(18, 40000);
    set32(20, 200);
    const std::uint8_t firmware[4] = {0x31, 0x2E, 0x40, 0x40};
    const std::uint8_t boot[4] = {0x31, 0x2E, 0x24, 0x24};
    std::memcpy(bytes_ + 24, firmware, 4);
    std::memcpy(bytes_ + 28, boot, 4);
    const DeviceTime now;
    std::memcpy(bytes_ + 32, now.data(), 8);
    std::memcpy(bytes_ + 40, now.data(), 8);
    setUserName("Odalind");
    setMenu(DeviceMenu(), LEFT_MENU);
    setMenu(DeviceMenu(), RIGHT_MENU);
}

DuvAdedozState DuvAdedozState::fromWire(const std::uint8_t* body) {
    DuvAdedozState state;
    state.write(body);
    // Must come before the count check: a count of 20 arrives as 00 00 00 14 and would read as
    // 335544320 on a little-endian host.
    state.endian();
    // Refuse bad counts now, before any loop over the slots trusts them.
    for (const std::size_t at : {kLeftMenu, kRightMenu}) {
        if (state.get32(at) > DeviceMenu::kSlots) {
            throwTooManyMenuItems();
        }
    }
    return state;
}

void DuvAdedozState::toWire(std::uint8_t* out) const {
    DuvAdedozState copy = *this;
    copy.endian();
    std::memcpy(out, copy.bytes_, kWireSize);
}

std::uint32_t DuvAdedozState::getDeviceID() const {
    return get32(20);
}

DeviceTime DuvAdedozState::getCurrentTimestamp() const {
    DeviceTime t(0);
    t.assignRaw(bytes_ + 32);
    return t;
}

DeviceTime DuvAdedozState::getUploadTimestamp() const {
    DeviceTime t(0);
    t.assignRaw(bytes_ + 40);
    return t;
}

CharArray<16> DuvAdedozState::getUserName() const {
    CharArray<16> name;
    name.assignRaw(bytes_ + 48);
    return name;
}

void DuvAdedozState::setUserName(const CharArray<16>& name) {
    std::memcpy(bytes_ + 48, name.data(), 16);
}

DeviceMenu DuvAdedozState::getMenu(MenuPosition position) const {
    std::uint8_t wireForm[DeviceMenu::kWireSize];
    const std::size_t at = menuOffset(position);
    std::memcpy(wireForm, bytes_ + at, sizeof wireForm);
    // The record holds the count in host order, while DeviceMenu::fromWire takes wire order, so
    // the count is rewritten in the local copy; the record itself is untouched.
    zoq::platform::putBe32(wireForm, get32(at));
    return DeviceMenu::fromWire(wireForm);
}

void DuvAdedozState::setMenu(const DeviceMenu& menu, MenuPosition position) {
    const std::size_t at = menuOffset(position);
    menu.toWire(bytes_ + at);
    // toWire has just written the count highest byte first; this puts it back in host order. With
    // the two lines swapped, a count of 2 would read as 33554432 on a little-endian host.
    set32(at, menu.getNum());
}

void DuvAdedozState::write(const std::uint8_t* bytes) {
    std::memcpy(bytes_, bytes, kWireSize);
}

void DuvAdedozState::endian() {
    if constexpr (std::endian::native == std::endian::big) {
        return;
    }
    // A new multi-byte number in the record needs an entry here. The 8-byte timestamps at 32 and
    // 40 are not listed because DeviceTime keeps them in wire order.
    for (const auto& [at, size] : {std::pair<std::size_t, std::size_t>{14, 2},
                                   {16, 2},
                                   {18, 2},
                                   {20, 4},
                                   {kLeftMenu, 4},
                                   {kRightMenu, 4}}) {
        std::reverse(bytes_ + at, bytes_ + at + size);
    }
}

bool DuvAdedozState::operator==(const DuvAdedozState& other) const {
    // Compares the whole record, timestamps included, so two states can differ though their
    // settings match. Both must be in the same byte order.
    return std::memcmp(bytes_, other.bytes_, kWireSize) == 0;
}

std::uint16_t DuvAdedozState::get16(std::size_t at) const {
    std::uint16_t v;
    std::memcpy(&v, bytes_ + at, 2);
    return v;
}
void DuvAdedozState::set16(std::size_t at, std::uint16_t v) {
    std::memcpy(bytes_ + at, &v, 2);
}
std::uint32_t DuvAdedozState::get32(std::size_t at) const {
    std::uint32_t v;
    std::memcpy(&v, bytes_ + at, 4);
    return v;
}
void DuvAdedozState::set32(std::size_t at, std::uint32_t v) {
    std::memcpy(bytes_ + at, &v, 4);
}

std::ostream& operator<<(std::ostream& out, const DuvAdedozState& s) {
    // The version is four bytes with the boot code version right behind it and no terminator,
    // hence the explicit length below.
    const auto* fw = reinterpret_cast<const char*>(s.getFirmwareVersion());
    // unsigned{} makes the one-byte fields print as numbers; a std::uint8_t would go out as a
    // character.
    out << "version = " << unsigned{s.getVersion()} << "\n"
        << "baudRate = " << unsigned{s.getBaudRate()} << "\n"
        << "batteryLevel = " << unsigned{s.getBatteryLevel()} << "\n"
        << "memoryUsed = " << unsigned{s.getMemoryUsed()} << "\n"
        << "notebookID = " << unsigned{s.getNotebookID()} << "\n"
        << "permitClock = " << (s.getPermitClock() ? 1 : 0) << "\n"
        << "contrast = " << unsigned{s.getContrast()} << "\n"
        << "beeper = " << (s.getBeeper() ? 1 : 0) << "\n"
        << "tabletMode = " << (s.getTabletMode() ? 1 : 0) << "\n"
        << "language = " << s.getLanguage() << "\n"
        << "numberOfPages = " << s.getNumberOfPages() << "\n"
        << "currentPage = " << s.getCurrentPage() << "\n"
        << "deviceID = " << s.getDeviceID() << "\n"
        << "firmwareVersion = " << std::string(fw, 4) << "\n"
        << "currentTimestamp = " << s.getCurrentTimestamp() << "\n"
        << "uploadTimestamp = " << s.getUploadTimestamp() << "\n"
        << "userName = " << s.getUserName() << "\n"
        << "language = " << s.getLanguage() << "\n"
        << "uploadType = " << unsigned{s.getUploadType()} << "\n"
        << "leftMenu = " << s.getMenu(DuvAdedozState::LEFT_MENU) << "\n"
        << "rightMenu = " << s.getMenu(DuvAdedozState::RIGHT_MENU) << "\n";
    return out;
}

}  // namespace Lumora
