#include "lumcore/device/DeviceEvents.h"

#include <algorithm>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/PageNumber.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"

namespace Lumora::DeviceEvents {

namespace {

std::int32_t sharedLength(unsigned char code) {
    switch (code) {
        case button:
            return 11;
        case page:
            return 10;
        case code5:
            return 12;
        case code6:
            return 20;
        case code10:
            return 14;
        case code14:
            return 7;
        case start3:
            return 43;
        case code58:
            return 6;
        default:
            return -1;
    }
}

std::int32_t pullOnlyLength(unsigned char code) {
    switch (code) {
        case 7:
        case 8:
        case 11:
            return 7;
        case 9:
            return 13;
        case 12:
            return 22;
        case 57:
            return 39;
        case 61:
            return 16;
        default:
            return -1;
    }
}

std::int32_t device20Length(unsigned char code) {
    switch (code) {
        case code13:
            return 22;
        case code53:
            return 31;
        case code54:
            return 34;
        case rightMenuItem:
            return 7;
        case leftMenuItem:
        case leftMenuItem2:
            return 11;
        case pageTable:
            return 106;
        case erasePage:
            return 10;
        default:
            return -1;
    }
}

}  // namespace

std::int32_t bodyLength(unsigned char code, Format format) {
    if (const std::int32_t shared = sharedLength(code); shared >= 0) {
        return shared;
    }
    switch (format) {
        case Format::device20:
            if (code == longPage) {
                return 11;
            }
            if (code == code83) {
                return 6;
            }
            return device20Length(code);
        case Format::device20Pull:
            if (const std::int32_t own = device20Length(code); own >= 0) {
                return own;
            }
            return pullOnlyLength(code);
        case Format::device0:
            if (code == code13) {
                return 14;
            }
            if (code == bookmark) {
                return 6;
            }
            return pullOnlyLength(code);
    }
    return -1;
}

Bytes readEventHeader(InkInputStream& input, bool resync) {
    Bytes header(headerLength);
    if (resync) {
        for (int zeros = 0; zeros < 4;) {
            zeros = input.readByte() == 0 ? zeros + 1 : 0;
        }
    } else {
        for (std::uint32_t i = 0; i < 4; ++i) {
            header[i] = input.readByte();
        }
    }
    header[4] = input.readByte();
    return header;
}

void readUploadEvents(InkInputStream& input, const PageSet& pages,
                      const std::function<void(unsigned char)>& handle,
                      const std::function<void(const FileFormatException&)>& damaged) {
    bool resync = false;
    for (;;) {
        Bytes header;
        try {
            header = readEventHeader(input, resync);
        } catch (const IOException&) {
            return;
        }
        resync = false;
        try {
            handle(static_cast<unsigned char>(header[4]));
        } catch (const FileFormatException& e) {
            damaged(e);
            resync = true;
        } catch (const IOException& e) {
            throw FileFormatException("IO error: " + e.getMessage(), pages);
        }
    }
}

std::int32_t checkedPageNumber(std::int32_t number) {
    if (number <= 0 || number > PageNumber::max) {
        throw FileFormatException("invalid page number " + std::to_string(number));
    }
    return number;
}

PageSize readPageSetup(InkInputStream& input, HuffmanDeviceCodec& codec) {
    input.skipBytes(12);
    const std::int32_t width = input.readInt();
    const std::int32_t height = input.readInt();
    const std::int32_t resolution = input.readInt();
    codec.setPageExtent(width, height);
    if (width <= 0 || height <= 0 || resolution <= 0) {
        throw FileFormatException("invalid page setup");
    }
    const PageSize size(static_cast<float>(static_cast<double>(width) / resolution * 2.54),
                        static_cast<float>(static_cast<double>(height) / resolution * 2.54));
    codec.setOrientation(input.readUnsignedByte());
    input.skipBytes(1);
    const std::int32_t left = input.readInt();
    const std::int32_t top = input.readInt();
    const std::int32_t right = input.readInt();
    const std::int32_t bottom = input.readInt();
    codec.setMargins(left, right, top, bottom);
    input.skipBytes(1);
    return size;
}

void readOrientation(InkInputStream& input, HuffmanDeviceCodec& codec) {
    input.skipBytes(19);
    codec.setOrientation(input.readUnsignedByte());
}

std::string readMenuString(InkInputStream& input, std::uint32_t width) {
    const Bytes field = input.read(width);
    std::size_t length = std::min<std::uint32_t>(field.length(), 16);
    while (length > 0 && field.data()[length - 1] == ' ') {
        --length;
    }
    return length == 0 ? std::string() : std::string(field.data(), length);
}

MenuList readMenuList(const Bytes& body, std::uint32_t timeLength) {
    constexpr std::uint32_t shortWidth = 8;
    constexpr std::uint32_t longWidth = 16;
    MenuList list;
    if (body.length() <= timeLength) {
        return list;
    }
    list.hasCount = true;
    list.count = static_cast<std::int8_t>(body[timeLength]);
    InkInputStream in(body, timeLength + 1);
    for (std::int32_t i = 0; i < list.count && in.available() > 0; ++i) {
        MenuItem item;
        item.whole = in.available() >= menuItemLength;
        item.identifier = static_cast<std::uint8_t>(in.readByte());
        item.shortName = readMenuString(in, shortWidth);
        item.longName = readMenuString(in, longWidth);
        list.items.push_back(std::move(item));
    }
    return list;
}

}  // namespace Lumora::DeviceEvents
