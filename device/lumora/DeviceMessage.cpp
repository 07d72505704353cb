/*
 * Builds the headers of outgoing verbs and responses and checks the responses that come in. Verbs
 * and responses share four 32-bit fields at offsets 0, 4, 8 and 12, so one reader serves both; the
 * fourth holds the action of a verb or the return code of a response. Verbs carry the process's
 * own session id, while checked responses must carry the one the caller expects.
 */
#include "device/lumora/DeviceMessage.h"

#include <string>

#include "device/lumora/DeviceConnection.h"
#include "device/lumora/DuvAdedozException.h"
#include "platform/bytes/ByteOrder.h"

namespace Lumora::message {

std::vector<std::uint8_t> makeVerb(std::uint32_t type, std::uint32_t action, std::uint8_t value,
                                   std::size_t total) {
    // A `total` below the header size is raised to it, so the fixed writes stay in bounds. Bytes
    // past the header are zero, ready for the caller's payload.
    std::vector<std::uint8_t> m(total < kVerbHeaderSize ? kVerbHeaderSize : total, 0);
    zoq::platform::putBe32(m.data(), kVersion);
    zoq::platform::putBe32(m.data() + 4, ownSessionId());
    zoq::platform::putBe32(m.data() + 8, type);
    zoq::platform::putBe32(m.data() + 12, action);
    m[16] = value;
    return m;
}

// The session id is a parameter here, unlike in `makeVerb`, which takes the process's own.
std::vector<std::uint8_t> makeResponse(std::uint32_t sessionId, std::uint32_t type,
                                       std::uint32_t returnCode, std::size_t total) {
    std::vector<std::uint8_t> m(total < kResponseSize ? kResponseSize : total, 0);
    zoq::platform::putBe32(m.data(), kVersion);
    zoq::platform::putBe32(m.data() + 4, sessionId);
    zoq::platform::putBe32(m.data() + 8, type);
    zoq::platform::putBe32(m.data() + 12, returnCode);
    return m;
}

Header readHeader(const std::uint8_t* data, std::size_t length) {
    Header h;
    // Too short a message gives a default `Header` instead of an error; `checkResponse` tests the
    // length itself so that it can throw.
    if (length < kResponseSize) {
        return h;
    }
    h.version = zoq::platform::getBe32(data);
    h.sessionId = zoq::platform::getBe32(data + 4);
    h.type = zoq::platform::getBe32(data + 8);
    h.action = zoq::platform::getBe32(data + 12);
    // A response may be shorter than a verb header, so byte 16 is read only when the length covers
    // it.
    h.value = length >= kVerbHeaderSize ? data[16] : 0;
    return h;
}

// The first failed check decides the exception code: length, version, session, type, then return
// code. A response with both a wrong session and a failure code is therefore reported as a wrong
// session.
Header checkResponse(const std::uint8_t* data, std::size_t length, bool checkSession,
                     std::uint32_t expectedSession) {
    if (length < kResponseSize) {
        throwShortMessage(kResponseSize, length);
    }
    const Header h = readHeader(data, length);
    if (h.version != kVersion) {
        throw DuvAdedozException(
            "Unknown software version " + std::to_string(h.version) + " of partner",
            DuvAdedozException::UNKNOWN_VERSION);
    }
    if (checkSession && h.sessionId != expectedSession) {
        throw DuvAdedozException("Incorrect session ID " + std::to_string(h.sessionId) +
                                     " of partner.  Expected " + std::to_string(expectedSession),
                                 DuvAdedozException::WRONG_SESSION_ID);
    }
    if (h.type != RESPONSE && h.type != STATE_RESPONSE) {
        throw DuvAdedozException(
            "Received Message expected to be a Response, but was of type " + std::to_string(h.type),
            DuvAdedozException::NOT_A_RESPONSE);
    }
    // Tested ahead of the general case so that callers can tell this refusal by its own code
    // instead of `RETURN_CODE`.
    if (h.action == CLOCK_SETTING_DISABLED) {
        throw DuvAdedozException("Clock setting disabled",
                                 DuvAdedozException::CLOCK_SETTING_DISABLED);
    }
    if (h.action != SUCCESS) {
        throw DuvAdedozException("Response return code is " + std::to_string(h.action),
                                 DuvAdedozException::RETURN_CODE);
    }
    return h;
}

}  // namespace Lumora::message
