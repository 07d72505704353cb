/*
 * Decides which strokes of a pad page to hide or show again, and collects the file offsets and new
 * values of their type bytes. The base class sets up the decoder from the stored page setup,
 * follows turns of the device and hands each stroke event to the subclass's stroke(), which picks
 * by box or by index and calls flip(). setBlockOffset() has to be called before a block's events,
 * because event offsets count from the block's start. Nothing is written here; the caller takes
 * the result from typeBytes().
 */
#include "lumcore/pad/ScribbleHider.h"

#include <algorithm>

#include "lumcore/base/Exception.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

ScribbleHiderBase::ScribbleHiderBase(const Bytes& start3, const BoundingBox& region,
                                     std::int32_t xAdjust, std::int32_t yAdjust, bool format3)
    : region_(region), format3_(format3) {
    // Decode exactly as pad readers do, so boxes match the ink the user sees:
    // the first point of a stroke is mapped through the page setup in both
    // formats.
    codec_.setTransform(true);
    try {
        InkInputStream in(start3, 0);
        skipLongTime(in);
        DeviceEvents::readPageSetup(in, codec_);
    } catch (const Exception&) {
        // A damaged setup leaves the decoder's defaults.
    }
    // Outside the try, so the origin is set even when the setup cannot be read.
    codec_.setOrigin(xAdjust, yAdjust);
}

ScribbleHiderBase::~ScribbleHiderBase() = default;

void ScribbleHiderBase::skipLongTime(InkInputStream& in) const {
    // The page-setup readers expect the 6-byte time of format 2.
    if (format3_) {
        in.skipBytes(2);
    }
}

void ScribbleHiderBase::handleEventCODE6(const Bytes&, const Bytes& body, std::int32_t) {
    try {
        InkInputStream in(body, 0);
        skipLongTime(in);
        DeviceEvents::readOrientation(in, codec_);
    } catch (const Exception&) {
    }
}

void ScribbleHiderBase::handleEventSTROKE(const Bytes&, const Bytes& body, std::int32_t offset,
                                          std::int32_t length, bool hidden) {
    stroke(offset, hidden, body, length);
}

BoundingBox ScribbleHiderBase::bounds(const Bytes& body, std::int32_t length) {
    // After the time come two bytes, then length - 2 bytes of stroke data, then a two-byte count.
    // In format 2 with length 10 the data is bytes 8 to 15 and the count bytes 16 and 17, so the
    // body needs at least 18 bytes.
    const std::uint32_t tl = format3_ ? 8 : 6;
    if (length < 2 || body.length() < tl + 2 + static_cast<std::uint32_t>(length)) {
        return {};
    }
    const Bytes data(body.data() + tl + 2, static_cast<std::uint32_t>(length - 2));
    InkInputStream countField(body, tl + static_cast<std::uint32_t>(length));
    return codec_.boundingBox(data, countField.readUnsignedShort());
}

void ScribbleHiderBase::flip(std::int32_t offset, char value) {
    // The type byte is the last of the 5-byte event header: offset 20 in a block at 1000 gives
    // 1024. Widening first keeps the sum from overflowing 32 bits.
    typeBytes_.push_back({static_cast<std::int64_t>(blockOffset_) + offset + 4, value});
}

ScribbleHider::ScribbleHider(const Bytes& start3, const BoundingBox& box, std::int32_t xAdjust,
                             std::int32_t yAdjust, bool format3, BoundingBox& result)
    : ScribbleHiderBase(start3, box, xAdjust, yAdjust, format3), result_(result) {}

ScribbleHider::~ScribbleHider() = default;

void ScribbleHider::stroke(std::int32_t offset, bool hidden, const Bytes& body,
                           std::int32_t length) {
    if (hidden) {
        return;
    }
    const BoundingBox box = bounds(body, length);
    if (!box || !box.isWithin(region_)) {
        return;
    }
    flip(offset, DeviceEvents::hiddenStroke);
    // The caller's box grows to cover what is hidden, joined to whatever it held before, so it has
    // to outlive this object.
    result_ = !result_ ? box : unionOf(result_, box);
}

IndexScribbleHider::IndexScribbleHider(const Bytes& start3, std::vector<std::int32_t> indexes,
                                       std::int32_t xAdjust, std::int32_t yAdjust, bool format3)
    : ScribbleHiderBase(start3, BoundingBox(), xAdjust, yAdjust, format3),
      indexes_(std::move(indexes)) {}

IndexScribbleHider::~IndexScribbleHider() = default;

void IndexScribbleHider::handleEventLEFT_MENU_ITEM2(const Bytes&, const Bytes&, std::int32_t) {
    pairPending_ = true;
    pairStarted_ = false;
}

void IndexScribbleHider::stroke(std::int32_t offset, bool hidden, const Bytes& body,
                                std::int32_t length) {
    if (hidden || done()) {
        return;
    }
    const auto hide = [&] {
        // Flipped before the box is known: a stroke that does not decode is still hidden and
        // merely adds nothing to region().
        flip(offset, DeviceEvents::hiddenStroke);
        const BoundingBox box = bounds(body, length);
        if (!!box) {
            region_ = !region_ ? box : unionOf(region_, box);
        }
    };
    if (pairPending_ && !pairStarted_) {
        // The first stroke of a joined scribble: counted with the second.
        pairStarted_ = true;
        // Looks one ahead, since count_ moves only with the second stroke. With index 1 wanted and
        // one stroke before the pair, count_ is 0 here, and both strokes of the pair are hidden.
        if (count_ + 1 == indexes_[next_]) {
            hide();
        }
        return;
    }
    pairPending_ = false;
    ++count_;
    if (count_ != indexes_[next_]) {
        return;
    }
    hide();
    // Repeated indexes are met once; the ones after stay unmet, as asked.
    ++next_;
}

ScribbleUnhider::ScribbleUnhider(const Bytes& start3, const BoundingBox& cleared,
                                 std::vector<BoundingBox> kept, std::int32_t xAdjust,
                                 std::int32_t yAdjust, bool format3)
    : ScribbleHiderBase(start3, cleared, xAdjust, yAdjust, format3), kept_(std::move(kept)) {}

ScribbleUnhider::~ScribbleUnhider() = default;

void ScribbleUnhider::stroke(std::int32_t offset, bool hidden, const Bytes& body,
                             std::int32_t length) {
    if (!hidden) {
        return;
    }
    const BoundingBox box = bounds(body, length);
    if (!box || !box.isWithin(region_)) {
        return;
    }
    // A stroke stays hidden only if a single kept box covers it whole; one that sticks out is
    // shown again.
    const bool stillHidden = std::any_of(kept_.begin(), kept_.end(),
                                         [&](const BoundingBox& k) { return box.isWithin(k); });
    if (!stillHidden) {
        flip(offset, DeviceEvents::stroke);
    }
}

}  // namespace Lumora
