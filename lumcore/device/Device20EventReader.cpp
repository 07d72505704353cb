/*
 * Splits a device stream into events, each a 5-byte header whose last byte is the code, and a body
 * framed by that code. read() builds header and body and calls the handler, while skim() steps
 * over the bytes and gives out only the code. Bodies come in three shapes: strokes with their own
 * length, menu lists with an item count, and the rest with a fixed length from bodyLength(). When
 * a length is missing or invalid, a resync flag makes the next header be searched for by its four
 * zero bytes.
 */
#include "lumcore/device/Device20EventReader.h"

#include <cstring>
#include <optional>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora {

namespace {

using namespace DeviceEvents;

// Reads a stroke body: the time, the length L, then L bytes; the body keeps L
// in its place. One buffer for all of it: a pad holds millions of strokes.
Bytes readStrokeBody(InkInputStream& input, std::uint32_t timeLength, std::int32_t& length) {
    char time[8] = {};
    // Fewer bytes than asked for can come back, so what follows is placed by timeRead, not
    // timeLength.
    const std::uint32_t timeRead = input.read(time, timeLength);
    const std::uint16_t l = input.readUnsignedShort();
    if (l == 0xFFFF) {
        throw FileFormatException("invalid stroke length (0xFFFF)");
    }
    length = l;
    // L is at most 64 KB, so the whole body is taken at once.
    Bytes body(timeRead + 2 + std::uint32_t{l});
    char* at = body.data();
    std::memcpy(at, time, timeRead);
    // L is stored high byte first: 0x0123 becomes 01 23.
    at[timeRead] = static_cast<char>(l >> 8);
    at[timeRead + 1] = static_cast<char>(l & 0xFF);
    // The read runs before setLength, which then cuts the body to the bytes that came, so no
    // unread tail is passed on.
    body.setLength(timeRead + 2 + input.read(at + timeRead + 2, l));
    return body;
}

Bytes readMenuListBody(InkInputStream& input, std::uint32_t timeLength, std::int32_t& count) {
    Bytes time = input.read(timeLength);
    const char n = input.readByte();
    // Read as signed, so a byte of 0x80 or more comes out negative and is refused, which limits a
    // list to 127 items.
    count = static_cast<std::int8_t>(n);
    if (count < 0) {
        throw FileFormatException("invalid menu list length");
    }
    return Bytes(Bytes(time, Bytes(&n, 1)),
                 input.read(menuItemLength * static_cast<std::uint32_t>(count)));
}

// Passes on the events with a fixed body length. Strokes and menu lists need an extra argument and
// are called from read() directly.
void dispatch(Device20EventHandler& handler, unsigned char code, const Bytes& header,
              const Bytes& body, std::int32_t offset) {
    switch (code) {
        case button:
            return handler.handleEventBUTTON(header, body, offset);
        case page:
        case longPage:
            return handler.handleEventPAGE(header, body, offset, code == longPage);
        case code5:
            return handler.handleEventCODE5(header, body, offset);
        case code6:
            return handler.handleEventCODE6(header, body, offset);
        case code10:
            return handler.handleEventCODE10(header, body, offset);
        case code13:
            return handler.handleEventCODE13(header, body, offset);
        case code14:
            return handler.handleEventCODE14(header, body, offset);
        case start3:
            return handler.handleEventSTART3(header, body, offset);
        case code53:
            return handler.handleEventCODE53(header, body, offset);
        case code54:
            return handler.handleEventCODE54(header, body, offset);
        case code58:
            return handler.handleEventCODE58(header, body, offset);
        case rightMenuItem:
            return handler.handleEventRIGHT_MENU_ITEM(header, body, offset);
        case leftMenuItem:
            return handler.handleEventLEFT_MENU_ITEM(header, body, offset);
        case leftMenuItem2:
            return handler.handleEventLEFT_MENU_ITEM2(header, body, offset);
        case pageTable:
            return handler.handleEventPAGE_TABLE(header, body, offset);
        case erasePage:
            return handler.handleEventERASE_PAGE(header, body, offset);
        case code83:
            return handler.handleEventCODE83(header, body, offset);
        // A code that has a length but no case here is consumed and counted without a call.
        default:
            return;
    }
}

// Skips the header of the next event (after damage, up to the next four zero
// bytes) and answers its code; throws IOException at the end of the data.
unsigned char skipEventHeader(InkInputStream& input, bool resync) {
    if (resync) {
        // A nonzero byte restarts the count: in 00 00 05 00 00 00 00 01 the run ends at the last
        // zero and 01 is the code.
        for (int zeros = 0; zeros < 4;) {
            zeros = input.readByte() == 0 ? zeros + 1 : 0;
        }
    } else {
        for (std::uint32_t i = 0; i < 4; ++i) {
            input.readByte();
        }
    }
    return input.readUnsignedByte();
}

// Skips an event's body as read() frames it: false when the data ends within
// it; `resync` set when the body is damaged.
bool skipEventBody(InkInputStream& input, unsigned char code, bool longTimes, bool& resync) {
    const std::uint32_t timeLength = longTimes ? 8 : 6;
    const auto skip = [&input](std::uint32_t n) { return input.skipBytes(n) == n; };
    if (code == stroke || code == hiddenStroke) {
        if (!skip(timeLength)) {
            return false;
        }
        const std::uint16_t l = input.readUnsignedShort();
        // 0xFFFF is refused as in readStrokeBody(), and nothing after it is skipped, so the search
        // starts right behind the length.
        resync = l == 0xFFFF;
        return resync || skip(l);
    }
    if (code == leftMenuList || code == rightMenuList) {
        if (!skip(timeLength)) {
            return false;
        }
        const auto n = static_cast<std::int8_t>(input.readByte());
        resync = n < 0;
        // The test comes first, so a negative n is never turned into a huge unsigned count.
        return resync || skip(menuItemLength * static_cast<std::uint32_t>(n));
    }
    const std::int32_t fixed = bodyLength(code, Format::device20);
    resync = fixed < 0;
    // bodyLength() includes a 6-byte time, so 8-byte times add 2.
    return resync || skip(static_cast<std::uint32_t>(fixed) + (longTimes ? 2 : 0));
}

}  // namespace

void Device20EventReader::skim(InkInputStream& input,
                               const std::function<bool(unsigned char)>& visit) const {
    bool resync = false;
    try {
        for (;;) {
            const unsigned char code = skipEventHeader(input, resync);
            resync = false;
            const bool whole = skipEventBody(input, code, longTimes_, resync);
            // The visitor is called before `whole` is tested, so it still hears the code of an
            // event whose body the data cuts short.
            if (!visit(code) || !whole) {
                return;
            }
        }
    } catch (const IOException&) {
        // The end of the data.
    }
}

Device20EventReader::Device20EventReader(Device20EventHandler* handler, bool longTimes)
    : handler_(handler), longTimes_(longTimes) {}

std::int32_t Device20EventReader::read(InkInputStream& input, std::int32_t maxEvents) {
    // Offsets and positions given to the handler count from here, not from the stream's first
    // byte.
    const std::int64_t start = input.tell();
    const std::uint32_t timeLength = longTimes_ ? 8 : 6;
    const std::uint32_t extra = longTimes_ ? 2 : 0;
    std::int32_t count = 0;
    bool resync = false;
    Device20EventHandler& handler = *handler_;
    for (;;) {
        // Checked before the next header is touched, so the stream stays just behind the last
        // bytes taken.
        if (maxEvents != -1 && count >= maxEvents) {
            handler.handleEndOfFile();
            return count;
        }
        // Made only by the read: an empty Bytes is an allocation of its own.
        std::optional<Bytes> next;
        try {
            next.emplace(readEventHeader(input, resync));
        } catch (const IOException&) {
            handler.handleEndOfFile();
            return count;
        }
        const Bytes& header = *next;
        resync = false;
        // The header has just been read: started at 100 and now at 125, the event lies at 125 -
        // 100 - 5 = 20.
        const auto offset = static_cast<std::int32_t>(input.tell() - start - headerLength);
        const auto code = static_cast<unsigned char>(header[4]);
        // Handler calls sit inside the try as well, so a format or I/O exception that a handler
        // throws ends up in the catches below.
        try {
            const std::int32_t fixed = bodyLength(code, Format::device20);
            if (code == stroke || code == hiddenStroke) {
                std::int32_t length = 0;
                const Bytes body = readStrokeBody(input, timeLength, length);
                handler.handleEventSTROKE(header, body, offset, length, code == hiddenStroke);
            } else if (code == leftMenuList || code == rightMenuList) {
                std::int32_t n = 0;
                const Bytes body = readMenuListBody(input, timeLength, n);
                if (code == leftMenuList) {
                    handler.handleEventLEFT_MENU_LIST(header, body, offset, n);
                } else {
                    handler.handleEventRIGHT_MENU_LIST(header, body, offset, n);
                }
            } else if (fixed >= 0) {
                const Bytes body = input.read(static_cast<std::uint32_t>(fixed) + extra);
                dispatch(handler, code, header, body, offset);
            } else {
                // Without a length the body cannot be stepped over, so the next header must be
                // searched for.
                resync = true;
                if (!handler.handleUnknownEvent(header, offset)) {
                    return count;
                }
            }
            ++count;
        } catch (FileFormatException& e) {
            if (!handler.handleFileFormatException(e, input.tell() - start)) {
                handler.handleEndOfFile();
                return count;
            }
            // A damaged event counts toward maxEvents too, so damage does not stretch a limited
            // read.
            resync = true;
            ++count;
        } catch (const IOException& e) {
            handler.handleIOException(e, input.tell() - start);
            handler.handleEndOfFile();
            return count;
        }
    }
}

}  // namespace Lumora
