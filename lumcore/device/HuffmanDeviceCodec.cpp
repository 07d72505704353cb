/*
 * Converts strokes between page coordinates in centimetres and the device's bytes: a 4-byte first
 * point, then a bit stream of alternating x and y differences. The decoding calls that give points
 * share decodePoints(), which maps the first point, bounds the count by the data's size and lets
 * walkPairs() add up the differences, two at a look-up where possible. Settings must be in place
 * before a call, and the bytes record neither byte order nor escape width, so reader and writer
 * must agree on both. Damage is noted in decodeError_, and madeUpPoints_ runs on from stroke to
 * stroke.
 */
#include "lumcore/device/HuffmanDeviceCodec.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "lumcore/base/Exception.h"
#include "lumcore/device/BitReader.h"
#include "lumcore/device/BitWriter.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

namespace {

// The device writes its uploads with exactly this table: symbols 0 to 128 are
// the differences 0 to 128, symbols 129 to 255 the differences -127 to -1.
// Differences 0 to 18 (17 excepted) and -16 to -1 have codes.
constexpr HuffmanCodec::Code positiveCodes[] = {
    {2, 0},     {3, 3},     {4, 9},     {5, 21},  {6, 52},    {6, 35},   {7, 101},
    {7, 82},    {8, 200},   {8, 138},   {9, 279}, {9, 278},   {10, 805}, {11, 1710},
    {11, 1708}, {11, 1709}, {13, 6847}, {0, 0},   {14, 13693}};
// Ends at symbol 255, so the first entry lands on 256 - 16 = 240, the difference -16. The symbols
// between both lists keep length 0 and go through the escape code.
constexpr HuffmanCodec::Code negativeCodes[] = {
    {15, 27385}, {12, 3422}, {10, 804}, {9, 403}, {9, 426}, {8, 212}, {7, 68}, {7, 83},
    {7, 107},    {6, 40},    {6, 51},   {5, 16},  {5, 24},  {5, 27},  {4, 11}, {3, 2}};

constexpr std::array<HuffmanCodec::Code, 257> makeDeviceCodes() {
    std::array<HuffmanCodec::Code, 257> codes{};
    for (std::size_t i = 0; i < std::size(positiveCodes); ++i) {
        codes[i] = positiveCodes[i];
    }
    for (std::size_t i = 0; i < std::size(negativeCodes); ++i) {
        codes[256 - std::size(negativeCodes) + i] = negativeCodes[i];
    }
    codes[256] = {-1, 0};
    return codes;
}

constexpr std::array<HuffmanCodec::Code, 257> deviceCodes = makeDeviceCodes();

constexpr int deviceEscapeLength = 15;
constexpr std::uint32_t deviceEscapeCode = 27384;

// Each difference takes at least the 2 bits of the shortest code.
constexpr std::int64_t minBitsPerDifference = 2;

// An upper bound from the size alone: 10 bytes leave 6 after the first point, 48 bits, so at most
// 24 differences.
std::int64_t differencesThatFit(const Bytes& data) {
    return data.length() > 4
               ? (static_cast<std::int64_t>(data.length()) - 4) * 8 / minBitsPerDifference
               : 0;
}

// Little-endian values come out as 0 to 65535, big-endian ones as -32768 to 32767: the bytes FF FF
// give 65535 or -1.
std::int32_t readCoordinate(const unsigned char* bytes, bool littleEndian) {
    if (littleEndian) {
        return static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8));
    }
    return static_cast<std::int16_t>((bytes[0] << 8) | bytes[1]);
}

// How each device axis runs on the page, for the orientations 1 to 4.
struct Direction {
    std::int64_t x;
    std::int64_t y;
};

// The signs must match firstPoint(): an axis measured from the far edge there runs backwards here,
// as y does in orientation 2.
Direction directionOf(std::int32_t orientation) {
    switch (orientation) {
        case 2:
            return {1, -1};
        case 3:
            return {-1, -1};
        case 4:
            return {-1, 1};
        default:
            return {1, 1};
    }
}

// Points are summed in whole device units and converted one by one, so rounding does not build up
// along a stroke.
float toCm(std::int64_t n) {
    return CoordinateTransform::deviceToCm(static_cast<float>(n));
}

std::int32_t differenceOf(std::uint32_t symbol) {
    const auto value = static_cast<std::int32_t>(symbol);
    return value > 128 ? value - 256 : value;
}

// Both differences of a point at one look-up: handwriting moves in small
// steps, whose two codes mostly fit in the next kPairBits bits. Decoding a
// code at a time waits on each look-up before it can find the next code.
constexpr int kPairBits = 14;

struct PairStep {
    std::int8_t dx = 0;
    std::int8_t dy = 0;
    // Bits both codes take; 0 where they do not both fit.
    std::uint8_t length = 0;
};

using PairSteps = std::array<PairStep, std::size_t{1} << kPairBits>;

// Made from the codec's own decoder: a code that ends within the window is
// the code the stream holds, whatever bits follow it.
PairSteps makePairSteps(const HuffmanCodec& codec) {
    using Step = HuffmanCodec::DecodeStep;
    PairSteps steps{};
    for (std::uint64_t index = 0; index < steps.size(); ++index) {
        // The index sits at the top with zeros below. A code longer than the window may have been
        // matched on those zeros, so only pairs that end within 14 bits are kept. For (1, -1) the
        // codes 011 and 010 take 6 bits, and all 256 entries from 6656 to 6911 hold that pair.
        const std::uint64_t bits = index << (64 - kPairBits);
        const Step& first = codec.decodeStep(bits);
        if (first.kind != Step::symbol || first.length > kPairBits) {
            continue;
        }
        const Step& second = codec.decodeStep(bits << first.length);
        if (second.kind != Step::symbol || first.length + second.length > kPairBits) {
            continue;
        }
        const std::int32_t dx = differenceOf(first.payload);
        const std::int32_t dy = differenceOf(second.payload);
        if (dx != static_cast<std::int8_t>(dx) || dy != static_cast<std::int8_t>(dy)) {
            continue;
        }
        steps[index] = {static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy),
                        static_cast<std::uint8_t>(first.length + second.length)};
    }
    return steps;
}

}  // namespace

HuffmanDeviceCodec::HuffmanDeviceCodec()
    : HuffmanCodec(deviceCodes.data(), deviceEscapeLength, deviceEscapeCode) {}

HuffmanDeviceCodec::~HuffmanDeviceCodec() = default;

void HuffmanDeviceCodec::setPageExtent(std::int32_t width, std::int32_t height) {
    pageWidth_ = width;
    pageHeight_ = height;
}

// Used by firstPoint() when transform_ is on: left and top in orientations that measure from those
// edges, right and bottom in those that measure from the opposite ones.
void HuffmanDeviceCodec::setMargins(std::int32_t left, std::int32_t right, std::int32_t top,
                                    std::int32_t bottom) {
    leftMargin_ = left;
    rightMargin_ = right;
    topMargin_ = top;
    bottomMargin_ = bottom;
}

void HuffmanDeviceCodec::setOrigin(std::int32_t x, std::int32_t y) {
    originX_ = x;
    originY_ = y;
}

// A failed code look-up takes no bits and leaves `value` alone. An escape code is followed by the
// plain difference, whose bits are checked separately because the data can end between the two.
inline bool HuffmanDeviceCodec::nextValue(BitReader& reader, std::int32_t& value) {
    reader.refill();
    const DecodeStep& step = decodeStep(reader.bits());
    // Bits that begin no code, or a code the data ends inside.
    if (step.length > reader.available()) {
        decodeError_ = true;
        return false;
    }
    reader.skip(step.length);
    if (step.kind == DecodeStep::symbol) [[likely]] {
        value = differenceOf(step.payload);
        return true;
    }
    const int escapedBits = wideEscapes_ ? 16 : 8;
    reader.refill();
    if (reader.available() < escapedBits) {
        decodeError_ = true;
        return false;
    }
    const std::uint64_t bits = reader.bits();
    // The signed top byte carries the sign: in wide form FF FE is -1 * 256 + 254 = -2, in narrow
    // form FE alone is -2.
    const auto high = static_cast<std::int8_t>(bits >> 56);
    value = wideEscapes_ ? high * 256 + static_cast<std::int32_t>((bits >> 48) & 0xFF) : high;
    reader.skip(escapedBits);
    return true;
}

template <class Take>
std::int64_t HuffmanDeviceCodec::decodeValues(const Bytes& data, std::int64_t count, Take&& take) {
    BitReader reader(data, 4);
    for (std::int64_t i = 0; i < count; ++i) {
        std::int32_t value = 0;
        if (!nextValue(reader, value)) {
            return i;
        }
        take(value);
    }
    return count;
}

std::vector<std::int32_t> HuffmanDeviceCodec::decodeDeltas(const Bytes& data, std::int64_t count) {
    if (count <= 0) {
        return {};
    }
    // A count beyond what the bytes can hold is damage, not a reason to
    // allocate for it.
    const std::int64_t fit = differencesThatFit(data);
    // For 10 bytes and a count of 100 the result has 24 values. The vector's size is also the
    // limit given to decodeValues(), so `next` cannot run past its end.
    if (count > fit) {
        decodeError_ = true;
        count = fit;
    }
    std::vector<std::int32_t> values(static_cast<std::size_t>(count), 0);
    std::int32_t* next = values.data();
    decodeValues(data, count, [&](std::int32_t value) { *next++ = value; });
    return values;
}

// With transform_ on, orientations 3 and 4 measure x from the right edge and 2 and 3 measure y
// from the bottom. With the default extent and margins, x = 174 in orientation 3 becomes 2159 + 15
// - 174 = 2000. The origin is subtracted even without the transform. On failure `point` is left as
// it was.
bool HuffmanDeviceCodec::firstPoint(const Bytes& data, DevicePoint& point) const {
    if (data.length() < 4) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::int64_t x = readCoordinate(bytes, littleEndian_);
    std::int64_t y = readCoordinate(bytes + 2, littleEndian_);
    const std::int64_t width = pageWidth_;
    const std::int64_t height = pageHeight_;
    if (transform_) {
        switch (orientation_) {
            case 1:
                x -= leftMargin_;
                y -= topMargin_;
                break;
            case 2:
                x -= leftMargin_;
                y = height + bottomMargin_ - y;
                break;
            case 3:
                x = width + rightMargin_ - x;
                y = height + bottomMargin_ - y;
                break;
            case 4:
                x = width + rightMargin_ - x;
                y -= topMargin_;
                break;
            default:
                break;
        }
    }
    point = {x - originX_, y - originY_};
    return true;
}

// Gives an even number, two differences for each point after the first. For 10 bytes and 100
// points, 24 differences fit, so 12 further points remain and the error is set before a bit is
// read.
std::int64_t HuffmanDeviceCodec::differencesFor(const Bytes& data, std::int32_t pointCount) {
    if (pointCount <= 1) {
        return 0;
    }
    // Bounded before doubling so an ink file's full int count cannot overflow.
    const std::int64_t further =
        std::min<std::int64_t>(pointCount - 1, differencesThatFit(data) / 2);
    if (further < pointCount - 1) {
        decodeError_ = true;
    }
    return 2 * further;
}

template <class Moved>
std::optional<std::int64_t> HuffmanDeviceCodec::walkPairs(const Bytes& data,
                                                          std::int64_t differences,
                                                          DevicePoint& point, Moved&& moved) {
    // One table can serve every codec: the codes are fixed, and escapes, the one part of the bit
    // stream that a setting changes, are left out of it.
    static const PairSteps pairs = makePairSteps(HuffmanDeviceCodec());
    const Direction direction = directionOf(orientation_);
    BitReader reader(data, 4);
    std::int64_t left = differences;
    for (; left >= 2; left -= 2) {
        reader.refill();
        const PairStep& pair = pairs[reader.bits() >> (64 - kPairBits)];
        std::int32_t dx = pair.dx;
        std::int32_t dy = pair.dy;
        // The code for 0 is two zero bits, so zeros past the end would read as points that do not
        // move; the comparison with available() stops that. Nothing has been skipped when it
        // fails, so nextValue() starts again at dx.
        if (pair.length != 0 && pair.length <= reader.available()) [[likely]] {
            reader.skip(pair.length);
        } else {
            if (!nextValue(reader, dx)) {
                return std::nullopt;
            }
            if (!nextValue(reader, dy)) {
                // `point` has not moved yet; the caller decides whether to apply this half step.
                return direction.x * dx;
            }
        }
        point.x += direction.x * dx;
        point.y += direction.y * dy;
        moved();
    }
    std::int32_t dx = 0;
    if (left == 1 && nextValue(reader, dx)) {
        return direction.x * dx;
    }
    return std::nullopt;
}

// Calls `plan` once, before the first `add`, on every path; the callers create their result there.
// The number is an upper bound, since an unknown orientation adds a single point. A count of 0 or
// less still gives the first point, because `held` is at least 1.
template <class Plan, class Add>
void HuffmanDeviceCodec::decodePoints(const Bytes& data, std::int32_t pointCount, Plan&& plan,
                                      Add&& add) {
    DevicePoint point{};
    if (!firstPoint(data, point)) {
        plan(0);
        return;
    }
    const std::int64_t differences = differencesFor(data, pointCount);
    const std::int64_t held = differences / 2 + 1;
    // Differences the stream ends before are 0: the last good point repeats.
    std::int64_t points = held;
    if (pointCount > held) {
        // A 10-byte stroke claiming 1000000 points holds 13 and gets 65522 more, 65535 in all.
        // After sixteen of these the budget has 224 left for the next one, and later strokes keep
        // just what their data holds.
        const std::int64_t wanted =
            std::min<std::int64_t>(pointCount, std::max<std::int64_t>(held, longestStroke)) - held;
        const std::int64_t madeUp = std::min(wanted, madeUpPointBudget - madeUpPoints_);
        madeUpPoints_ += madeUp;
        points += madeUp;
    }
    plan(points);
    add(toCm(point.x), toCm(point.y));
    if (!knownOrientation()) {
        // An unknown orientation gives the first point only, but the data is
        // still checked.
        decodeValues(data, differences, [](std::int32_t) {});
        return;
    }
    std::int64_t added = 1;
    const std::optional<std::int64_t> cutStep = walkPairs(data, differences, point, [&] {
        add(toCm(point.x), toCm(point.y));
        ++added;
    });
    // Bad data after a pair's dx: the pair moves by dx alone.
    if (cutStep) {
        point.x += *cutStep;
        add(toCm(point.x), toCm(point.y));
        ++added;
    }
    for (const float x = toCm(point.x), y = toCm(point.y); added < points; ++added) {
        add(x, y);
    }
}

// A null result cannot occur: data without a first point still reaches `plan`, which makes an
// empty array.
std::unique_ptr<InkArray<Point>> HuffmanDeviceCodec::decode(const Bytes& data,
                                                            std::int32_t pointCount) {
    std::unique_ptr<InkArray<Point>> result;
    decodePoints(
        data, pointCount,
        [&](std::int64_t points) {
            const auto capacity = static_cast<std::int32_t>(std::max<std::int64_t>(points, 1));
            result = std::make_unique<InkArray<Point>>(pointCount > 0 ? capacity : 10);
        },
        [&](float x, float y) { result->add(Point(x, y)); });
    return result;
}

Stroke HuffmanDeviceCodec::decodeStroke(const Bytes& data, std::int32_t pointCount,
                                        std::int64_t timestamp) {
    std::optional<StrokeBuilder> builder;
    // The count fits 32 bits, as `points` does not exceed the larger of pointCount and 1.
    decodePoints(
        data, pointCount,
        [&](std::int64_t points) { builder.emplace(timestamp, static_cast<std::int32_t>(points)); },
        [&](float x, float y) { builder->add(x, y); });
    return builder->finish();
}

void HuffmanDeviceCodec::decodeCoordinates(const Bytes& data, std::int32_t pointCount,
                                           std::vector<float>& xs, std::vector<float>& ys) {
    // Clearing keeps the capacity, so a caller can pass the same two vectors for stroke after
    // stroke.
    xs.clear();
    ys.clear();
    decodePoints(
        data, pointCount,
        [&](std::int64_t points) {
            xs.reserve(static_cast<std::size_t>(points));
            ys.reserve(static_cast<std::size_t>(points));
        },
        [&](float x, float y) {
            xs.push_back(x);
            ys.push_back(y);
        });
}

// Discards an error noted earlier and leaves its own finding in decodeError_. Data under 4 bytes
// returns false without setting it, so the return value is what counts. No points are made up, so
// the budget is untouched.
bool HuffmanDeviceCodec::isDecodable(const Bytes& data, std::int32_t pointCount) {
    decodeError_ = false;
    if (data.length() < 4) {
        return false;
    }
    decodeValues(data, differencesFor(data, pointCount), [](std::int32_t) {});
    return !decodeError_;
}

BoundingBox HuffmanDeviceCodec::boundingBox(const Bytes& data, std::int32_t pointCount) {
    decodeError_ = false;
    const std::int64_t differences = differencesFor(data, pointCount);
    DevicePoint point{};
    // Data without a first point holds no differences either.
    if (!firstPoint(data, point)) {
        return BoundingBox();
    }
    DevicePoint low = point;
    DevicePoint high = point;
    if (!knownOrientation()) {
        decodeValues(data, differences, [](std::int32_t) {});
    } else {
        // The half step walkPairs() may return can be ignored: it comes with decodeError_ set, and
        // then no box is given.
        walkPairs(data, differences, point, [&] {
            low = {std::min(low.x, point.x), std::min(low.y, point.y)};
            high = {std::max(high.x, point.x), std::max(high.y, point.y)};
        });
    }
    if (decodeError_) {
        return BoundingBox();
    }
    return BoundingBox(toCm(low.x), toCm(low.y), toCm(high.x), toCm(high.y));
}

// The reverse of nextValue(): -3 becomes symbol 253 and its 5-bit code 27, while 17 has no code
// and takes the 15-bit escape plus 8 bits. The length decides this, since value 0 is the real code
// of symbol 0. A narrow escape holds -128 to 127, and values beyond are written as the nearer
// limit.
void HuffmanDeviceCodec::encodeValue(BitWriter& writer, std::int32_t value) const {
    int symbol = -1;
    if (value >= 0 && value <= 128) {
        symbol = value;
    } else if (value >= -127 && value < 0) {
        symbol = value + 256;
    }
    if (symbol >= 0 && codeLength(symbol) > 0) {
        writer.write(codeValue(symbol), codeLength(symbol));
        return;
    }
    writer.write(escapeCode(), escapeLength());
    if (wideEscapes_) {
        writer.write(static_cast<std::uint32_t>(value) & 0xFFFF, 16);
    } else {
        writer.write(static_cast<std::uint32_t>(std::clamp(value, -128, 127)) & 0xFF, 8);
    }
}

Bytes HuffmanDeviceCodec::encode(const Stroke& stroke) {
    const std::int32_t count = stroke.pointCount();
    BitWriter writer(static_cast<std::uint32_t>(2 * static_cast<std::int64_t>(count) + 4));
    Point first = stroke.pointAt(0);
    std::int32_t x = CoordinateTransform::cmToDevice(first.x());
    std::int32_t y = CoordinateTransform::cmToDevice(first.y());
    char header[4];
    auto put = [&](int at, std::int32_t v) {
        const auto high = static_cast<char>((v >> 8) & 0xFF);
        const auto low = static_cast<char>(v & 0xFF);
        header[at] = littleEndian_ ? low : high;
        header[at + 1] = littleEndian_ ? high : low;
    };
    put(0, x);
    put(2, y);
    // Differences are taken between converted coordinates, not converted themselves, so rounding
    // errors do not add up. Orientation, margins and origin are not applied here; decoding returns
    // the same places in orientation 1 without transform or origin.
    for (std::int32_t i = 1; i < count; ++i) {
        const Point p = stroke.pointAt(i);
        const std::int32_t nx = CoordinateTransform::cmToDevice(p.x());
        const std::int32_t ny = CoordinateTransform::cmToDevice(p.y());
        encodeValue(writer, nx - x);
        encodeValue(writer, ny - y);
        x = nx;
        y = ny;
    }
    return Bytes(Bytes(header, 4), writer.toBytes());
}

}  // namespace Lumora
