/*
 * Builds the protocol's exceptions: the text is copied into a fixed array inside the object, and
 * three helpers supply the wording and code for short messages, long names and oversized menus.
 */
#include "device/lumora/DuvAdedozException.h"

#include <algorithm>
#include <cstring>

namespace Lumora {

DuvAdedozException::DuvAdedozException(std::string_view message, Code code) : code_(code) {
    // One byte is kept for the terminator, which a string_view does not bring along: a 250-byte
    // message is cut to 199 bytes with the zero at index 199.
    const std::size_t n = std::min(message.size(), kMessageSize - 1);
    std::memcpy(message_, message.data(), n);
    message_[n] = '\0';
}

void throwShortMessage(std::uint64_t expected, std::uint64_t was) {
    throw DuvAdedozException("Received message length expected to be >= " +
                                 std::to_string(expected) + "; was " + std::to_string(was),
                             DuvAdedozException::SHORT_MESSAGE);
}

void throwNameTooLong(std::uint64_t length, std::uint64_t maximum) {
    throw DuvAdedozException("Name length of " + std::to_string(length) + " exceeds maximum of " +
                                 std::to_string(maximum),
                             DuvAdedozException::NAME_TOO_LONG);
}

void throwTooManyMenuItems() {
    throw DuvAdedozException("Attempt to demarshall DeviceMenu with too many items!",
                             DuvAdedozException::TOO_MANY_MENU_ITEMS);
}

}  // namespace Lumora
