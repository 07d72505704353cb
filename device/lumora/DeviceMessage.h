#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Device command messages: a 20-byte big-endian header (version, session id,
// type, action, value byte, three zero bytes) and a body per type; responses
// are 16 bytes, the state response 16 + 1152.
namespace Lumora::message {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kVerbHeaderSize = 20;
inline constexpr std::size_t kResponseSize = 16;
inline constexpr std::size_t kStateResponseSize = 16 + 1152;

enum Type : std::uint32_t {
    VERB = 2,
    MENU_VERB = 3,
    TIME_VERB = 4,
    DOWNLOAD_VERB = 5,
    LCD_MESSAGE = 6,
    BITMAP_MENU_ITEM_VERB = 7,
    BITMAP_MESSAGE_VERB = 8,
    LANGUAGE_VERB = 9,
    RESPONSE = 101,
    STATE_RESPONSE = 102,
};

// The length sent for each verb type.
inline constexpr std::size_t kMenuVerbSize = 564;
inline constexpr std::size_t kTimeVerbSize = 28;
inline constexpr std::size_t kDownloadVerbSize = 2048;
inline constexpr std::size_t kLcdMessageSize = 48;
inline constexpr std::size_t kBitmapMenuItemSize = 304;
inline constexpr std::size_t kBitmapMessageSize = 280;
inline constexpr std::size_t kLanguageVerbSize = 24;
inline constexpr std::size_t kDownloadPieceSize = 2016;

// The notepad's return codes.
enum ReturnCode : std::uint32_t {
    SUCCESS = 0,
    INCORRECT_SESSION_ID = 1,
    SESSION_ID_NOT_NEGOTIATED = 2,
    UNKNOWN_MESSAGE_TYPE = 3,
    UNKNOWN_ACTION = 4,
    CLOCK_SETTING_DISABLED = 5,
    INCORRECT_VERSION = 6,
    UNKNOWN_MENU = 7,
    HAS_USER_DATA = 8,
};

struct Header {
    std::uint32_t version = 0;
    std::uint32_t sessionId = 0;
    std::uint32_t type = 0;
    std::uint32_t action = 0;  // or the return code of a response
    std::uint8_t value = 0;    // verbs only
};

// A verb of `total` bytes: the header from this process's own session id, the
// body zeroed for the caller to fill.
std::vector<std::uint8_t> makeVerb(std::uint32_t type, std::uint32_t action, std::uint8_t value,
                                   std::size_t total);
// A response of `total` bytes carrying `sessionId` and the return code.
std::vector<std::uint8_t> makeResponse(std::uint32_t sessionId, std::uint32_t type,
                                       std::uint32_t returnCode, std::size_t total);

// The first 16 bytes (and the value byte when there are 20).
Header readHeader(const std::uint8_t* data, std::size_t length);

// The checks of a received response, in order: length (code 1), version
// (13), session id when `expectedSession` is given (14), type (9), return
// code 5 (16), any other non-zero return code (15).
Header checkResponse(const std::uint8_t* data, std::size_t length, bool checkSession,
                     std::uint32_t expectedSession);

}  // namespace Lumora::message
