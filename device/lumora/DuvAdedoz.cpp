/*
 * Turns each device operation into one message sent over the connection, which the constructor
 * negotiates first. Operations that need at most one value byte go through simpleVerb; the others
 * fill a zeroed body behind the 20-byte header at fixed offsets. getDuvAdedozState keeps the state
 * it reads in state_, and setDuvAdedozState compares against that member to decide what to send.
 * The setters leave state_ alone, so it shows the device as last read, not as last commanded.
 */
#include "device/lumora/DuvAdedoz.h"

#include <algorithm>
#include <cstring>

#include "device/lumora/DeviceMessage.h"
#include "platform/bytes/ByteOrder.h"

namespace Lumora {
namespace {

// These numbers go into the header's action field. They skip 14 and 24, so the values are written
// out.
enum Action : std::uint32_t {
    GET_STATE = 1,
    UPLOAD = 2,
    CLEAR_FLASH = 3,
    SET_USER_NAME = 4,
    SET_MENU = 5,
    SET_CLOCK = 6,
    SET_PERMIT_CLOCK = 7,
    SET_CONTRAST = 8,
    SET_BEEPER = 9,
    SET_TABLET_MODE = 10,
    SET_TRAINING_MODE = 11,
    SET_PORT = 12,
    SET_BAUD_RATE = 13,
    INC_UPLOAD = 15,
    LCD_MESSAGE = 16,
    SET_UPLOAD_TYPE = 17,
    REFRESH_LCD = 18,
    CHANGE_PAD = 19,
    SET_SECURITY = 20,
    ADVANCE_PAGE = 21,
    SET_MESSAGE_BITMAP = 22,
    SET_MENU_BITMAP = 23,
    SET_LANGUAGE = 25,
    PRIOR_PAGE = 26,
    IS_INK_PRESENT = 27,
};

// Text starts at byte 24 of the 48-byte message, so a full 22 bytes end at 46 and the last two
// stay zero.
constexpr std::size_t kLcdTextSize = 22;

}  // namespace

DuvAdedoz::DuvAdedoz(std::int64_t readTimeoutMs, std::unique_ptr<DeviceLink> link)
    : connection_(kStream, readTimeoutMs, std::move(link)) {
    connection_.negotiate();
}

void DuvAdedoz::simpleVerb(std::uint32_t action, std::uint8_t value) {
    connection_.transaction(
        message::makeVerb(message::VERB, action, value, message::kVerbHeaderSize));
}

void DuvAdedoz::menuVerb(std::uint32_t action, std::uint8_t value, const DeviceMenu& menu) {
    auto m = message::makeVerb(message::MENU_VERB, action, value, message::kMenuVerbSize);
    menu.toWire(m.data() + message::kVerbHeaderSize);
    connection_.transaction(m);
}

// The returned reference is to state_ itself, so the next read changes what an earlier caller
// still holds.
const DuvAdedozState& DuvAdedoz::getDuvAdedozState() {
    const LinkFrame reply = connection_.transaction(
        message::makeVerb(message::VERB, GET_STATE, 0, message::kVerbHeaderSize));
    // The body is read up to byte 16 + 1152 = 1168, so a shorter reply must be refused before
    // fromWire. When this or fromWire throws, state_ keeps its former content.
    if (reply.length < message::kStateResponseSize) {
        throwShortMessage(message::kStateResponseSize, reply.length);
    }
    state_ = DuvAdedozState::fromWire(reply.data + message::kResponseSize);
    return state_;
}

void DuvAdedoz::upload() {
    simpleVerb(UPLOAD);
}
void DuvAdedoz::clearFlash() {
    simpleVerb(CLEAR_FLASH);
}

void DuvAdedoz::setUserName(const CharArray<16>& name) {
    // One item named with the user name, 19 blank ones.
    DeviceMenu menu(DeviceMenuItem(name, CharArray<8>(), 0, 0, 0));
    menuVerb(SET_USER_NAME, 0, menu);
}

void DuvAdedoz::setMenu(const DeviceMenu& menu, DuvAdedozState::MenuPosition position) {
    menuVerb(SET_MENU, static_cast<std::uint8_t>(position), menu);
}

void DuvAdedoz::setClock() {
    auto m = message::makeVerb(message::TIME_VERB, SET_CLOCK, 0, message::kTimeVerbSize);
    const DeviceTime now;
    // DeviceTime already holds its bytes highest first, so they are copied without turning; 20 + 8
    // fills the 28-byte message.
    std::memcpy(m.data() + message::kVerbHeaderSize, now.data(), 8);
    connection_.transaction(m);
}

void DuvAdedoz::setPermitClock(bool on) {
    simpleVerb(SET_PERMIT_CLOCK, on ? 1 : 0);
}
void DuvAdedoz::setContrast(std::uint8_t contrast) {
    simpleVerb(SET_CONTRAST, contrast);
}
void DuvAdedoz::setBeeper(bool on) {
    simpleVerb(SET_BEEPER, on ? 1 : 0);
}
void DuvAdedoz::setTabletMode(bool on) {
    simpleVerb(SET_TABLET_MODE, on ? 1 : 0);
}
void DuvAdedoz::setTrainingMode(bool on) {
    simpleVerb(SET_TRAINING_MODE, on ? 1 : 0);
}
void DuvAdedoz::setPort(std::uint8_t port) {
    simpleVerb(SET_PORT, port);
}
void DuvAdedoz::setBaudRate(std::uint8_t baudCode) {
    simpleVerb(SET_BAUD_RATE, baudCode);
}
void DuvAdedoz::incUpload() {
    simpleVerb(INC_UPLOAD);
}

void DuvAdedoz::sendLCDmessage(int line, const char* text, std::size_t length) {
    // Two constants share this name: message::LCD_MESSAGE is the type, 6, and the plain one is the
    // action, 16.
    auto m = message::makeVerb(message::LCD_MESSAGE, LCD_MESSAGE, 0, message::kLcdMessageSize);
    zoq::platform::putBe32(m.data() + 20,
                           static_cast<std::uint32_t>(line < 0 || line > 3 ? 0 : line));
    // Null text leaves the field as makeVerb zeroed it.
    if (text != nullptr) {
        std::memcpy(m.data() + 24, text, std::min(length, kLcdTextSize));
    }
    connection_.transaction(m);
}

void DuvAdedoz::sendLCDmessage(int line, std::string_view text) {
    // Converting first makes the 22-byte limit count Windows-1252 bytes, so an accented letter
    // that takes two bytes in UTF-8 uses one.
    const std::string bytes = toCp1252(text);
    sendLCDmessage(line, bytes.data(), bytes.size());
}

void DuvAdedoz::setUploadType(std::uint8_t type) {
    simpleVerb(SET_UPLOAD_TYPE, type);
}
void DuvAdedoz::refreshLCD() {
    simpleVerb(REFRESH_LCD);
}
void DuvAdedoz::changePad() {
    simpleVerb(CHANGE_PAD);
}
void DuvAdedoz::setSecurityState(bool on) {
    simpleVerb(SET_SECURITY, on ? 1 : 0);
}
void DuvAdedoz::advancePage() {
    simpleVerb(ADVANCE_PAGE);
}

void DuvAdedoz::setMessageBitmap(const BitmapMessageItem& item) {
    auto m = message::makeVerb(message::BITMAP_MESSAGE_VERB, SET_MESSAGE_BITMAP, 0,
                               message::kBitmapMessageSize);
    // The bitmap fills bytes 22 to 277, which puts the size at 278; byte 279 stays zero.
    m[20] = static_cast<std::uint8_t>(item.getId());
    m[21] = static_cast<std::uint8_t>(item.getBank());
    std::memcpy(m.data() + 22, item.getDeviceBitmap().data(), 256);
    m[278] = item.getSize();
    connection_.transaction(m);
}

void DuvAdedoz::setMenuBitmap(const BitmapMenuItem& item) {
    auto m = message::makeVerb(message::BITMAP_MENU_ITEM_VERB, SET_MENU_BITMAP, 0,
                               message::kBitmapMenuItemSize);
    // Fields lie end to end: id at 20, 8 bytes of type from 21, 16 of name from 29, 256 of bitmap
    // from 45, then three single bytes up to 303, the last of 304.
    m[20] = static_cast<std::uint8_t>(item.getId());
    // Type and name only up to their last non-space character; zeros after.
    std::memcpy(m.data() + 21, item.getType().data(), item.getType().strlen());
    std::memcpy(m.data() + 29, item.getName().data(), item.getName().strlen());
    std::memcpy(m.data() + 45, item.getDeviceBitmap().data(), 256);
    m[301] = item.getMode();
    m[302] = item.getImmediacy();
    m[303] = item.getMenu();
    connection_.transaction(m);
}

void DuvAdedoz::setLanguage(std::uint16_t language) {
    auto m = message::makeVerb(message::LANGUAGE_VERB, SET_LANGUAGE, 0, message::kLanguageVerbSize);
    zoq::platform::putBe16(m.data() + 20, language);
    connection_.transaction(m);
}

void DuvAdedoz::priorPage() {
    simpleVerb(PRIOR_PAGE);
}

bool DuvAdedoz::isInkPresent() {
    try {
        // The answer is the outcome of the transaction, not data in the reply: acceptance means no
        // ink, and a refusal arrives as an exception.
        simpleVerb(IS_INK_PRESENT);
        return false;
    } catch (const DuvAdedozException&) {
        return true;
    }
}

// Each differing setting costs one transaction. An exception stops the sequence, with the earlier
// settings already sent and the later ones not. As state_ is not updated here, repeating the call
// sends the same differences again until getDuvAdedozState reads the device; before the first read
// the comparison is with the defaults of DuvAdedozState.
void DuvAdedoz::setDuvAdedozState(const DuvAdedozState& wanted) {
    const DuvAdedozState& kept = state_;
    using P = DuvAdedozState::MenuPosition;
    if (wanted.getMenu(P::LEFT_MENU) != kept.getMenu(P::LEFT_MENU)) {
        setMenu(wanted.getMenu(P::LEFT_MENU), P::LEFT_MENU);
    }
    if (wanted.getMenu(P::RIGHT_MENU) != kept.getMenu(P::RIGHT_MENU)) {
        setMenu(wanted.getMenu(P::RIGHT_MENU), P::RIGHT_MENU);
    }
    if (wanted.getUserName() != kept.getUserName()) {
        setUserName(wanted.getUserName());
    }
    if (wanted.getPermitClock() != kept.getPermitClock()) {
        setPermitClock(wanted.getPermitClock());
    }
    if (wanted.getContrast() != kept.getContrast()) {
        setContrast(wanted.getContrast());
    }
    if (wanted.getBeeper() != kept.getBeeper()) {
        setBeeper(wanted.getBeeper());
    }
    if (wanted.getTabletMode() != kept.getTabletMode()) {
        setTabletMode(wanted.getTabletMode());
    }
    if (wanted.getTrainingMode() != kept.getTrainingMode()) {
        setTrainingMode(wanted.getTrainingMode());
    }
    if (wanted.getPort() != kept.getPort()) {
        setPort(wanted.getPort());
    }
    if (wanted.getBaudRate() != kept.getBaudRate()) {
        setBaudRate(wanted.getBaudRate());
    }
    if (wanted.getSecurityState() != kept.getSecurityState()) {
        setSecurityState(wanted.getSecurityState());
    }
    if (wanted.getUploadType() != kept.getUploadType()) {
        setUploadType(wanted.getUploadType());
    }
}

}  // namespace Lumora
