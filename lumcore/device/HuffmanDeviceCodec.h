#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lumcore/device/HuffmanCodec.h"

namespace Lumora {

class BitWriter;
class BoundingBox;

// The notepad's own point coding: the first point as two 16-bit device
// coordinates, then one code per coordinate difference. Decoding maps the
// first point from the corner the device was held at onto the page.
class BitReader;

class HuffmanDeviceCodec : public HuffmanCodec {
public:
    HuffmanDeviceCodec();
    HuffmanDeviceCodec(const HuffmanDeviceCodec&) = default;
    HuffmanDeviceCodec& operator=(const HuffmanDeviceCodec&) = default;
    ~HuffmanDeviceCodec() override;

    Bytes encode(const Stroke& stroke) override;
    // Stroke records count their points in 16 bits; ink files refuse counts
    // their bytes cannot hold before they decode.
    static constexpr std::int32_t longestStroke = 0xFFFF;
    // Points one codec makes up in all, so that many short strokes claiming
    // long counts cannot make a small file take a lot of memory.
    static constexpr std::int64_t madeUpPointBudget = 1 << 20;

    // The points in centimetres. Bad or missing bits set decodeError() and
    // repeat the last good point, so the stroke keeps its count; data
    // shorter than 4 bytes gives no point. Points the data ends before are
    // made up only up to longestStroke and within madeUpPointBudget.
    std::unique_ptr<InkArray<Point>> decode(const Bytes& data, std::int32_t pointCount) override;
    // The same points written straight into a new stroke's arrays: the form
    // for readers, which build a scribble from each stroke record.
    Stroke decodeStroke(const Bytes& data, std::int32_t pointCount, std::int64_t timestamp);
    // The same points as two coordinate arrays, without an object for each
    // point: the form for readers that build scribbles from long strokes.
    void decodeCoordinates(const Bytes& data, std::int32_t pointCount, std::vector<float>& xs,
                           std::vector<float>& ys);
    // Up to `count` differences in device units; as many as the data can
    // hold, the rest of a damaged stream 0.
    std::vector<std::int32_t> decodeDeltas(const Bytes& data, std::int64_t count);
    bool isDecodable(const Bytes& data, std::int32_t pointCount);
    // In centimetres; unset for data that does not decode.
    BoundingBox boundingBox(const Bytes& data, std::int32_t pointCount);

    void setPageExtent(std::int32_t width, std::int32_t height);
    void setMargins(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
    void setOrigin(std::int32_t x, std::int32_t y);
    void setOrientation(std::int32_t orientation) { orientation_ = orientation; }
    void setTransform(bool transform) { transform_ = transform; }
    void setWideEscapes(bool wide) { wideEscapes_ = wide; }
    void setLittleEndian(bool little) { littleEndian_ = little; }
    std::int32_t orientation() const { return orientation_; }
    bool transform() const { return transform_; }

    // Sticky: set by a pass that met bad data until the caller clears it.
    bool decodeError() const { return decodeError_; }
    void clearDecodeError() { decodeError_ = false; }

private:
    // Wide enough that hostile margins or long runs of wide differences
    // cannot overflow.
    struct DevicePoint {
        std::int64_t x;
        std::int64_t y;
    };
    // The first point, mapped; false for data shorter than 4 bytes.
    bool firstPoint(const Bytes& data, DevicePoint& point) const;
    // Only the first point of a stroke is placed in other orientations.
    bool knownOrientation() const { return orientation_ >= 1 && orientation_ <= 4; }
    // Hands up to `count` differences to `take` in order and gives how many
    // there were; short of `count` where the data holds no further code,
    // with decodeError() set.
    template <class Take>
    std::int64_t decodeValues(const Bytes& data, std::int64_t count, Take&& take);
    // The next difference; false where the data holds no further code, with
    // decodeError() set.
    bool nextValue(BitReader& reader, std::int32_t& value);
    std::int64_t differencesFor(const Bytes& data, std::int32_t pointCount);
    // In orientations 1 to 4: moves `point` by the differences taken as
    // (dx, dy) pairs, calling `moved` after each whole pair. Gives the x step
    // of a pair the data ends inside, if it does.
    template <class Moved>
    std::optional<std::int64_t> walkPairs(const Bytes& data, std::int64_t differences,
                                          DevicePoint& point, Moved&& moved);
    // The decoding both forms share: `plan` hears how many points will come
    // (0 without a first point), then `add` takes each point in centimetres.
    template <class Plan, class Add>
    void decodePoints(const Bytes& data, std::int32_t pointCount, Plan&& plan, Add&& add);
    void encodeValue(BitWriter& writer, std::int32_t value) const;

    std::int32_t orientation_ = 1;
    bool transform_ = false;
    std::int32_t leftMargin_ = 20;
    std::int32_t rightMargin_ = 15;
    std::int32_t topMargin_ = 22;
    std::int32_t bottomMargin_ = 150;
    std::int32_t pageWidth_ = 2159;
    std::int32_t pageHeight_ = 2794;
    std::int32_t originX_ = 0;
    std::int32_t originY_ = 0;
    bool wideEscapes_ = false;
    bool littleEndian_ = false;
    bool decodeError_ = false;
    std::int64_t madeUpPoints_ = 0;
};

}  // namespace Lumora
