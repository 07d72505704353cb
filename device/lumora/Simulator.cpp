/*
 * Plays the notepad's end of two device streams. processTransaction reads a frame, passes it to
 * answer, shows the response to the filter, writes it and logs. answer checks the header and the
 * session, then hands an accepted verb to the subclass's respond, which returns either a whole
 * response or nothing, leaving a return code from which answer builds a plain one. A verb with
 * action 0 has to come first, as it sets the session id that later verbs are checked against. A
 * short message or one of the wrong type raises and gets no response, while a refused verb is
 * answered with a code.
 */
#include "device/lumora/Simulator.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "device/lumora/Cp1252.h"
#include "device/lumora/DuvAdedozException.h"
#include "platform/bytes/ByteOrder.h"

namespace Lumora {

SimulatedNotepad::SimulatedNotepad(std::uint32_t stream, std::int64_t readTimeoutMs,
                                   std::unique_ptr<DeviceLink> link)
    : connection_(stream, readTimeoutMs, std::move(link)) {
    setOwnSessionId(sessionIdNow());
}

std::vector<std::uint8_t> SimulatedNotepad::answer(const std::uint8_t* data, std::size_t length) {
    if (length < message::kVerbHeaderSize) {
        throwShortMessage(message::kVerbHeaderSize, length);
    }
    const message::Header verb = message::readHeader(data, length);
    if (verb.type < message::VERB || verb.type > message::LANGUAGE_VERB) {
        throw DuvAdedozException(
            "Received Message expected to be a Verb, but was of type " + std::to_string(verb.type),
            DuvAdedozException::NOT_A_VERB);
    }
    // Kept before the session check, so the filter and the log line see refused verbs too.
    last_ = verb;
    // Action 0 takes over the sender's id at any time, whatever the verb's type. After a
    // negotiation with id 5, a verb with id 6 is refused as INCORRECT_SESSION_ID, but with action
    // 0 it makes 6 the partner.
    if (verb.action == 0) {
        partnerId_ = verb.sessionId;
        negotiated_ = true;
    }
    std::uint32_t code = message::SUCCESS;
    if (!negotiated_) {
        code = message::SESSION_ID_NOT_NEGOTIATED;
    } else if (verb.sessionId != partnerId_) {
        code = message::INCORRECT_SESSION_ID;
    }
    std::vector<std::uint8_t> response;
    // respond runs for accepted verbs only and may still change the code, so lastCode_ is set
    // after it.
    if (code == message::SUCCESS) {
        response = respond(verb, data, length, code);
    }
    lastCode_ = code;
    // Empty means that respond has no body to send: the code alone makes up the answer.
    if (response.empty()) {
        response =
            message::makeResponse(ownSessionId(), message::RESPONSE, code, message::kResponseSize);
    }
    return response;
}

void SimulatedNotepad::processTransaction() {
    const LinkFrame frame = connection_.input().read();
    // Counted after the read, so a read that raises leaves the count as it was.
    const std::uint32_t count = connection_.countTransaction();
    std::vector<std::uint8_t> response = answer(frame.data, frame.length);
    // A filter that returns false suppresses the write but not the log line, which shows the code
    // answer settled on, even if the filter changed the response bytes.
    if (!filter_ || filter_(last_, response)) {
        connection_.output().write(response.data(), response.size());
    }
    std::printf("Processed transaction %u; Type = %u; Action = %u; retcode = %u\n", count,
                last_.type, last_.action, lastCode_);
    std::fflush(stdout);
}

Simulator::Simulator(DuvAdedozState& state, std::int64_t readTimeoutMs,
                     std::unique_ptr<DeviceLink> link)
    : SimulatedNotepad(kStream, readTimeoutMs, std::move(link)), state_(state) {}

std::vector<std::uint8_t> Simulator::respond(const message::Header& verb, const std::uint8_t* data,
                                             std::size_t length, std::uint32_t& code) {
    // The ink is asked before the state, and only about plain verbs. When it takes the action, its
    // code goes out in a plain response: action 27 with ink held answers HAS_USER_DATA.
    if (verb.type == message::VERB && ink_ != nullptr && ink_->answer(verb.action, code)) {
        return {};
    }
    switch (verb.type) {
        case message::VERB:
            respondToVerb(verb);
            break;
        case message::MENU_VERB:
            respondToMenuVerb(verb, data, length);
            break;
        case message::TIME_VERB:
            // A time verb is checked for length and accepted, but its time is not kept.
            if (length < message::kTimeVerbSize) {
                throwShortMessage(message::kTimeVerbSize, length);
            }
            break;
        default:
            if (!respondToFullVerb(verb, data, length)) {
                code = message::UNKNOWN_MESSAGE_TYPE;
                return {};
            }
            break;
    }
    // Action 1 is the one answered with the state, whichever accepted type carries it. The body is
    // built after the verb has been applied and follows directly on the plain response's bytes.
    if (verb.action != 1) {
        return {};
    }
    auto response = message::makeResponse(ownSessionId(), message::STATE_RESPONSE, message::SUCCESS,
                                          message::kStateResponseSize);
    state_.toWire(response.data() + message::kResponseSize);
    return response;
}

// Applies a plain verb to the state. An action without a case changes nothing and is still
// answered with SUCCESS, since respond leaves the code alone; actions 0 and 1 pass through here
// that way.
void Simulator::respondToVerb(const message::Header& verb) {
    const bool on = verb.value != 0;
    switch (verb.action) {
        case 7:
            state_.setPermitClock(on);
            break;
        case 8:
            state_.setContrast(verb.value);
            break;
        case 9:
            state_.setBeeper(on);
            break;
        case 10:
            state_.setTabletMode(on);
            break;
        case 11:
            state_.setTrainingMode(on);
            break;
        case 12:
            state_.setPort(verb.value);
            break;
        case 13:
            state_.setBaudRate(verb.value);
            break;
        case 17:
            // With the full verb set off, the value of 17 or 20 is dropped and the verb still
            // succeeds.
            if (fullVerbSet_) {
                state_.setUploadType(verb.value);
            }
            break;
        case 20:
            if (fullVerbSet_) {
                state_.setSecurityState(on);
            }
            break;
        default:
            break;
    }
}

void Simulator::respondToMenuVerb(const message::Header& verb, const std::uint8_t* data,
                                  std::size_t length) {
    if (length < message::kMenuVerbSize) {
        throwShortMessage(message::kMenuVerbSize, length);
    }
    // The count comes from the peer: fromWire refuses one above 20.
    const DeviceMenu menu = DeviceMenu::fromWire(data + message::kVerbHeaderSize);
    // Action 4 carries the user name as the name of the menu's first item, and the other items are
    // ignored. Action 5 replaces a whole menu: value 0 the left one, any other value the right
    // one.
    if (verb.action == 4) {
        state_.setUserName(menu.getItem(0).getName());
    } else if (verb.action == 5) {
        state_.setMenu(menu,
                       verb.value == 0 ? DuvAdedozState::LEFT_MENU : DuvAdedozState::RIGHT_MENU);
    }
}

bool Simulator::respondToFullVerb(const message::Header& verb, const std::uint8_t* data,
                                  std::size_t length) {
    // Returning false makes respond answer UNKNOWN_MESSAGE_TYPE. This comes before the length
    // checks, so with the set off even a short message of these types gets that code and raises
    // nothing.
    if (!fullVerbSet_) {
        return false;
    }
    switch (verb.type) {
        case message::LCD_MESSAGE:
            keepLcdMessage(data, length);
            return true;
        case message::BITMAP_MENU_ITEM_VERB:
            keepMenuBitmap(data, length);
            return true;
        case message::BITMAP_MESSAGE_VERB:
            keepMessageBitmap(data, length);
            return true;
        case message::LANGUAGE_VERB:
            keepLanguage(data, length);
            return true;
        default:
            return false;
    }
}

namespace {

// A name field as sent: its characters, then zeros; the record pads with spaces.
template <std::size_t N>
CharArray<N> fieldFromWire(const std::uint8_t* bytes) {
    std::uint8_t padded[N];
    for (std::size_t i = 0; i < N; ++i) {
        // Each zero becomes a space: "OK" and six zeros in a field of 8 turn into "OK" and six
        // spaces.
        padded[i] = bytes[i] == 0 ? ' ' : bytes[i];
    }
    CharArray<N> field;
    field.assignRaw(padded);
    return field;
}

}  // namespace

void Simulator::keepLcdMessage(const std::uint8_t* data, std::size_t length) {
    if (length < message::kLcdMessageSize) {
        throwShortMessage(message::kLcdMessageSize, length);
    }
    const std::uint32_t line = zoq::platform::getBe32(data + 20);
    const auto* text = reinterpret_cast<const char*>(data + 24);
    lcdLines_.at(line > 3 ? 0 : line) = fromCp1252(std::string_view(text, strnlen(text, 22)));
}

void Simulator::keepMenuBitmap(const std::uint8_t* data, std::size_t length) {
    if (length < message::kBitmapMenuItemSize) {
        throwShortMessage(message::kBitmapMenuItemSize, length);
    }
    // The fields lie back to back: 8 bytes from 21, 16 from 29, then 256 bitmap bytes from 45 up
    // to 301. Byte 20 is read as signed, so 0xFF becomes -1.
    const BitmapMenuItem item(fieldFromWire<16>(data + 29), fieldFromWire<8>(data + 21), data[301],
                              data[302], static_cast<std::int8_t>(data[20]), data[303], data + 45);
    // A bitmap sent again for the same menu and id replaces the one kept.
    menuBitmaps_.insert_or_assign({item.getMenu(), item.getId()}, item);
}

void Simulator::keepMessageBitmap(const std::uint8_t* data, std::size_t length) {
    if (length < message::kBitmapMessageSize) {
        throwShortMessage(message::kBitmapMessageSize, length);
    }
    // The 256 bitmap bytes run from 22 up to 278, where the last single byte follows.
    const BitmapMessageItem item(static_cast<std::int8_t>(data[20]),
                                 static_cast<std::int8_t>(data[21]), data[278], data + 22);
    messageBitmaps_.insert_or_assign({item.getId(), item.getBank()}, item);
}

void Simulator::keepLanguage(const std::uint8_t* data, std::size_t length) {
    if (length < message::kLanguageVerbSize) {
        throwShortMessage(message::kLanguageVerbSize, length);
    }
    state_.setLanguage(zoq::platform::getBe16(data + 20));
}

std::optional<BitmapMenuItem> Simulator::menuBitmap(std::uint8_t position, std::int8_t id) const {
    const auto found = menuBitmaps_.find({position, id});
    // A pair that was never sent gives nullopt and does not raise.
    return found == menuBitmaps_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<BitmapMessageItem> Simulator::messageBitmap(std::int8_t id, std::int8_t bank) const {
    const auto found = messageBitmaps_.find({id, bank});
    return found == messageBitmaps_.end() ? std::nullopt : std::optional(found->second);
}

FirmwareSimulator::FirmwareSimulator(std::int64_t readTimeoutMs, std::unique_ptr<DeviceLink> link)
    : SimulatedNotepad(kStream, readTimeoutMs, std::move(link)) {}

std::vector<std::uint8_t> FirmwareSimulator::respond(const message::Header& verb,
                                                     const std::uint8_t* data, std::size_t length,
                                                     std::uint32_t& code) {
    // Plain verbs succeed without effect. The negotiation needs this: its action 0 verb reaches
    // respond too, and would otherwise be answered as an unknown type.
    if (verb.type == message::VERB) {
        return {};
    }
    if (verb.type != message::DOWNLOAD_VERB) {
        code = message::UNKNOWN_MESSAGE_TYPE;
        return {};
    }
    // processDownload gets no length, so this check has to come before it reads the fields at 20
    // to 31 and the piece from 32.
    if (length < message::kDownloadVerbSize) {
        throwShortMessage(message::kDownloadVerbSize, length);
    }
    code = verb.action == 14 ? processDownload(data) : message::UNKNOWN_ACTION;
    return {};
}

std::uint32_t FirmwareSimulator::processDownload(const std::uint8_t* data) {
    const std::uint32_t piece = zoq::platform::getBe32(data + 20);
    const std::uint32_t pieces = zoq::platform::getBe32(data + 24);
    const std::uint32_t length = zoq::platform::getBe32(data + 28);
    // Piece 0 starts a new image and drops the old one, even when its count is then refused. In
    // that case pieces_ stays 0 and the pieces that follow are refused as well.
    if (piece == 0) {
        image_.clear();
        pieces_ = 0;
        if (pieces == 0 || pieces > kMaxPieces) {
            return message::UNKNOWN_ACTION;
        }
        pieces_ = pieces;
        // Room is made in whole pieces, so a short last piece leaves zeros behind it: an image of
        // two pieces and 5 bytes ends up three pieces long.
        image_.assign(std::size_t{pieces} * message::kDownloadPieceSize, 0);
    }
    // Piece and length come from the peer: both must fit the image held.
    if (pieces != pieces_ || piece >= pieces_ || length > message::kDownloadPieceSize) {
        return message::UNKNOWN_ACTION;
    }
    // The position comes from the piece number, so after piece 0 the others may come in any order,
    // and a repeated one overwrites its own place.
    std::memcpy(image_.data() + std::size_t{piece} * message::kDownloadPieceSize, data + 32,
                length);
    std::printf("Wrote %u-byte firmware sector %u of %u\n", length, piece, pieces);
    std::fflush(stdout);
    return message::SUCCESS;
}

}  // namespace Lumora
