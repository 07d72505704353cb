/*
 * Decodes a stroke in the plainest way, so its results can be compared with those of
 * HuffmanDeviceCodec. The first four bytes hold the starting point; after them come Huffman-coded
 * differences, alternately for x and y, which ReferenceBits hands over bit by bit.
 * ReferenceDecoder adds the differences up in whole device units and converts to centimetres only
 * on output, so rounding does not build up along the stroke. Damaged data sets decodeError, and
 * decode() still returns as many points as its limits allow, while boundingBox() gives no box.
 */
#pragma once

// The point decoder as it read bit by bit before the table-driven one: kept
// only here, as the reference the codec must match point for point on valid
// and damaged data alike.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/CoordinateTransform.h"

namespace Lumora::test {

// One object can set up both sides of a comparison: the reference decoder copies it, and applyTo()
// hands the same values to a codec. A field added here has to be passed on in applyTo() too, or
// the two would decode under different settings.
struct CodecSettings {
    std::int32_t orientation = 1;
    bool transform = false;
    bool wideEscapes = false;
    bool littleEndian = false;
    std::int32_t left = 20, right = 15, top = 22, bottom = 150;
    std::int32_t width = 2159, height = 2794;
    std::int32_t originX = 0, originY = 0;

    void applyTo(HuffmanDeviceCodec& codec) const {
        codec.setOrientation(orientation);
        codec.setTransform(transform);
        codec.setWideEscapes(wideEscapes);
        codec.setLittleEndian(littleEndian);
        codec.setMargins(left, right, top, bottom);
        codec.setPageExtent(width, height);
        codec.setOrigin(originX, originY);
    }
};

// Edges compare as plain floats with no tolerance, so both sides must convert from device units in
// the same way to be equal.
struct ReferenceBox {
    float left, top, right, bottom;
    bool operator==(const ReferenceBox&) const = default;
};

// Bits most significant first, dropping the 0x00 after each 0xFF; false
// past the end.
class ReferenceBits {
public:
    // The position starts one byte early because load() moves on before it reads. Only a pointer
    // into `bytes` is kept, so the bytes must outlive the reader.
    ReferenceBits(const Bytes& bytes, std::int32_t start)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
          position_(start - 1),
          size_(bytes.length()) {}

    bool readBit(int& bit) {
        if (bitsLeft_ == 0) {
            if (!load()) {
                return false;
            }
            bitsLeft_ = 7;
        } else {
            --bitsLeft_;
        }
        bit = (current_ >> bitsLeft_) & 1;
        return true;
    }

    bool readByte(int& byte) {
        if (bitsLeft_ == 0) {
            if (!load()) {
                return false;
            }
            byte = current_;
            return true;
        }
        // Joins the unread low bits of the old byte with the high bits of the next one; bitsLeft_
        // stays as it is. With 3 bits left of 10110101 and 11001010 next, 101 and 11001 make
        // 10111001.
        const std::uint8_t previous = current_;
        if (!load()) {
            return false;
        }
        byte = static_cast<std::uint8_t>(((previous << (8 - bitsLeft_)) & 0xFF) |
                                         (current_ >> bitsLeft_));
        return true;
    }

private:
    bool load() {
        auto inside = [this](std::int64_t at) {
            return at >= 0 && at < static_cast<std::int64_t>(size_);
        };
        std::int64_t next = static_cast<std::int64_t>(position_) + 1;
        if (!inside(next)) {
            return false;
        }
        // current_ starts at 0, so a 0x00 at the start position is kept even when the byte before
        // it is 0xFF. Only one 0x00 is dropped for each 0xFF: FF 00 00 reads as FF 00. If the
        // dropped byte was the last one, the data has ended.
        if (current_ == 0xFF && data_[next] == 0x00) {
            ++next;
            if (!inside(next)) {
                return false;
            }
        }
        position_ = static_cast<std::int32_t>(next);
        current_ = data_[next];
        return true;
    }

    const unsigned char* data_;
    std::int32_t bitsLeft_ = 0;
    std::int32_t position_;
    std::uint8_t current_ = 0;
    std::uint32_t size_;
};

class ReferenceDecoder {
public:
    explicit ReferenceDecoder(const CodecSettings& settings) : s_(settings) {}

    bool decodeError = false;

    // Returns an empty list only when the data is too short for a first point; a pointCount of 0
    // or less still gives that one point. decodeError is not cleared here, so an error from an
    // earlier call stays set.
    std::vector<std::pair<float, float>> decode(const Bytes& data, std::int32_t pointCount) {
        std::vector<std::pair<float, float>> out;
        Device point{};
        if (!firstPoint(data, point)) {
            return out;
        }
        const std::int64_t differences = differencesFor(data, pointCount);
        const std::int64_t held = differences / 2 + 1;
        std::int64_t points = held;
        // Points the data cannot hold are made up, limited by longestStroke for one stroke and by
        // madeUpPointBudget over all calls on this decoder. With 8 bytes and a pointCount of 20,
        // the 4 bytes after the first point allow 16 differences, so `held` is 9 and, if both
        // limits allow, 11 points are made up.
        if (pointCount > held) {
            const std::int64_t wanted =
                std::min<std::int64_t>(
                    pointCount, std::max<std::int64_t>(held, HuffmanDeviceCodec::longestStroke)) -
                held;
            const std::int64_t madeUp =
                std::min(wanted, HuffmanDeviceCodec::madeUpPointBudget - madeUpPoints_);
            madeUpPoints_ += madeUp;
            points += madeUp;
        }
        out.emplace_back(toCm(point.x), toCm(point.y));
        const std::vector<std::int32_t> deltas = decodeDeltas(data, differences);
        std::int64_t added = 1;
        // After a decoding error the rest of `deltas` is zero, so the points that follow repeat
        // the last good position and the count stays the same.
        for (std::size_t i = 0; i + 1 < deltas.size(); i += 2, ++added) {
            if (!advance(point, deltas[i], deltas[i + 1])) {
                return out;
            }
            out.emplace_back(toCm(point.x), toCm(point.y));
        }
        // A zero step moves nothing; it is here for its answer, as an orientation outside 1 to 4
        // must end the stroke without made-up points.
        if (added < points && !advance(point, 0, 0)) {
            return out;
        }
        for (; added < points; ++added) {
            out.emplace_back(toCm(point.x), toCm(point.y));
        }
        return out;
    }

    std::vector<std::int32_t> decodeDeltas(const Bytes& data, std::int64_t count) {
        if (count <= 0) {
            return {};
        }
        const std::int64_t fit = differencesThatFit(data);
        // The count is cut down before the vector is sized, so a damaged count cannot ask for more
        // memory than the data could justify.
        if (count > fit) {
            decodeError = true;
            count = fit;
        }
        std::vector<std::int32_t> values(static_cast<std::size_t>(count), 0);
        // Starts behind the four bytes of the first point.
        ReferenceBits reader(data, 4);
        for (std::int32_t& value : values) {
            std::uint32_t code = 0;
            bool found = false;
            for (int length = 1; length <= table_.maxLength() && !found; ++length) {
                int bit = 0;
                if (!reader.readBit(bit)) {
                    decodeError = true;
                    return values;
                }
                code = 2 * code + static_cast<std::uint32_t>(bit);
                // The escape is tested before the table is searched. It is followed by the
                // difference itself as raw bits, which need not start on a byte boundary.
                if (length == table_.escapeLength() && code == table_.escapeCode()) {
                    int high = 0;
                    int low = 0;
                    if (!reader.readByte(high) || (s_.wideEscapes && !reader.readByte(low))) {
                        decodeError = true;
                        return values;
                    }
                    const auto signedHigh = static_cast<std::int8_t>(high);
                    // Only the high byte carries the sign. With wide escapes FF 38 gives -256 + 56
                    // = -200; without them a single C8 gives -56.
                    value = s_.wideEscapes ? signedHigh * 256 + low : signedHigh;
                    found = true;
                    break;
                }
                const int symbol = table_.lookup(length, code);
                if (symbol != HuffmanCodec::noSymbol) {
                    // Symbols above 128 stand for negative differences: 255 becomes -1 and 129
                    // becomes -127, while 128 stays positive.
                    value = symbol > 128 ? symbol - 256 : symbol;
                    found = true;
                }
            }
            if (!found) {
                decodeError = true;
                return values;
            }
        }
        return values;
    }

    bool isDecodable(const Bytes& data, std::int32_t pointCount) {
        decodeError = false;
        if (data.length() < 4) {
            return false;
        }
        // The values are thrown away; only decodeError matters. Four bytes with a pointCount of 1
        // pass, but with a pointCount of 2 they fail, as no difference fits.
        decodeDeltas(data, differencesFor(data, pointCount));
        return !decodeError;
    }

    std::optional<ReferenceBox> boundingBox(const Bytes& data, std::int32_t pointCount) {
        decodeError = false;
        const std::vector<std::int32_t> deltas =
            decodeDeltas(data, differencesFor(data, pointCount));
        Device point{};
        if (decodeError || !firstPoint(data, point)) {
            return std::nullopt;
        }
        Device low = point;
        Device high = point;
        for (std::size_t i = 0; i + 1 < deltas.size(); i += 2) {
            // An unknown orientation is no error here: the box then covers the first point alone.
            if (!advance(point, deltas[i], deltas[i + 1])) {
                break;
            }
            low = {std::min(low.x, point.x), std::min(low.y, point.y)};
            high = {std::max(high.x, point.x), std::max(high.y, point.y)};
        }
        return ReferenceBox{toCm(low.x), toCm(low.y), toCm(high.x), toCm(high.y)};
    }

private:
    struct Device {
        std::int64_t x;
        std::int64_t y;
    };

    // Allows one difference for every two bits after the first point, so 5 bytes allow 4
    // differences and 4 bytes none.
    static std::int64_t differencesThatFit(const Bytes& data) {
        return data.length() > 4 ? (static_cast<std::int64_t>(data.length()) - 4) * 8 / 2 : 0;
    }

    static float toCm(std::int64_t n) {
        return CoordinateTransform::deviceToCm(static_cast<float>(n));
    }

    std::int64_t differencesFor(const Bytes& data, std::int32_t pointCount) {
        if (pointCount <= 1) {
            return 0;
        }
        // A point needs both its differences, hence the halving. The result is always even, so the
        // loops that take two at a time leave nothing over.
        const std::int64_t further =
            std::min<std::int64_t>(pointCount - 1, differencesThatFit(data) / 2);
        if (further < pointCount - 1) {
            decodeError = true;
        }
        return 2 * further;
    }

    bool firstPoint(const Bytes& data, Device& point) const {
        if (data.length() < 4) {
            return false;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        auto coordinate = [&](const unsigned char* at) -> std::int64_t {
            // The two byte orders also differ in sign: FF FE is 65279 when read as little-endian
            // and -2 as big-endian.
            if (s_.littleEndian) {
                return static_cast<std::int32_t>(at[0] | (at[1] << 8));
            }
            return static_cast<std::int16_t>((at[0] << 8) | at[1]);
        };
        std::int64_t x = coordinate(bytes);
        std::int64_t y = coordinate(bytes + 2);
        const std::int64_t width = s_.width;
        const std::int64_t height = s_.height;
        // Margins and page extent count only with `transform` set. With the default extent and
        // margins, orientation 3 turns x 100 into 2159 + 15 - 100 = 2074 and y 500 into 2794 + 150
        // - 500 = 2444.
        if (s_.transform) {
            switch (s_.orientation) {
                case 1:
                    x -= s_.left;
                    y -= s_.top;
                    break;
                case 2:
                    x -= s_.left;
                    y = height + s_.bottom - y;
                    break;
                case 3:
                    x = width + s_.right - x;
                    y = height + s_.bottom - y;
                    break;
                case 4:
                    x = width + s_.right - x;
                    y -= s_.top;
                    break;
                default:
                    break;
            }
        }
        // The origin is taken off last, and with or without the transform.
        point = {x - s_.originX, y - s_.originY};
        return true;
    }

    // Applies the signs of the orientation whether or not `transform` is set. From (100, 200), a
    // difference of (5, 3) leads to (105, 203), (105, 197), (95, 197) and (95, 203) for
    // orientations 1 to 4.
    bool advance(Device& point, std::int32_t dx, std::int32_t dy) const {
        switch (s_.orientation) {
            case 1:
                point.x += dx;
                point.y += dy;
                return true;
            case 2:
                point.x += dx;
                point.y -= dy;
                return true;
            case 3:
                point.x -= dx;
                point.y -= dy;
                return true;
            case 4:
                point.x -= dx;
                point.y += dy;
                return true;
            default:
                return false;
        }
    }

    CodecSettings s_;
    // Only for the code table's list look-up, which the decoder searched at
    // every length.
    HuffmanDeviceCodec table_;
    std::int64_t madeUpPoints_ = 0;
};

}  // namespace Lumora::test
