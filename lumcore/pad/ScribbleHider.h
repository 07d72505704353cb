#pragma once

#include <cstdint>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/BoundingBox.h"

namespace Lumora {

class InkInputStream;

// Walks the blocks of a pad page and decides which stroke type bytes to flip.
// The flips are collected as file offsets with their new value, so the writer
// can apply them together with the index rewrite.
class ScribbleHiderBase : public Device20EventHandlerBase {
public:
    struct TypeByte {
        std::int64_t offset;
        char value;
    };

    // `start3` is the stored page setup payload; it configures the decoder
    // as readers do.
    ScribbleHiderBase(const Bytes& start3, const BoundingBox& region, std::int32_t xAdjust,
                      std::int32_t yAdjust, bool format3);
    ~ScribbleHiderBase() override;

    void setBlockOffset(std::int32_t offset) { blockOffset_ = offset; }
    const std::vector<TypeByte>& typeBytes() const { return typeBytes_; }
    const BoundingBox& region() const { return region_; }

    void handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                           std::int32_t length, bool hidden) override;
    // The device turned: later strokes decode in the new orientation.
    void handleEventCODE6(const Bytes& header, const Bytes& body, std::int32_t offset) override;

protected:
    virtual void stroke(std::int32_t offset, bool hidden, const Bytes& body,
                        std::int32_t length) = 0;
    // The stroke's bounds in centimetres; unset when it does not decode.
    BoundingBox bounds(const Bytes& body, std::int32_t length);
    void flip(std::int32_t offset, char value);

    BoundingBox region_;
    bool format3_;

private:
    void skipLongTime(InkInputStream& in) const;

    HuffmanDeviceCodec codec_;
    std::int32_t blockOffset_ = 0;
    std::vector<TypeByte> typeBytes_;
};

// Hides the visible strokes that lie within a box.
class ScribbleHider : public ScribbleHiderBase {
public:
    ScribbleHider(const Bytes& start3, const BoundingBox& box, std::int32_t xAdjust,
                  std::int32_t yAdjust, bool format3, BoundingBox& result);
    ~ScribbleHider() override;

protected:
    void stroke(std::int32_t offset, bool hidden, const Bytes& body, std::int32_t length) override;

private:
    BoundingBox& result_;
};

// Hides scribbles by their index on the page; a joined scribble (the two
// strokes after a type-82 left-menu item) counts once and hides both strokes.
class IndexScribbleHider : public ScribbleHiderBase {
public:
    // `indexes` ascending.
    IndexScribbleHider(const Bytes& start3, std::vector<std::int32_t> indexes, std::int32_t xAdjust,
                       std::int32_t yAdjust, bool format3);
    ~IndexScribbleHider() override;

    bool done() const { return next_ >= indexes_.size(); }
    void handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;

protected:
    void stroke(std::int32_t offset, bool hidden, const Bytes& body, std::int32_t length) override;

private:
    std::vector<std::int32_t> indexes_;
    std::size_t next_ = 0;
    std::int32_t count_ = -1;
    bool pairPending_ = false;
    bool pairStarted_ = false;
};

// Shows again the hidden strokes within a cleared region that no kept region
// still covers.
class ScribbleUnhider : public ScribbleHiderBase {
public:
    ScribbleUnhider(const Bytes& start3, const BoundingBox& cleared, std::vector<BoundingBox> kept,
                    std::int32_t xAdjust, std::int32_t yAdjust, bool format3);
    ~ScribbleUnhider() override;

protected:
    void stroke(std::int32_t offset, bool hidden, const Bytes& body, std::int32_t length) override;

private:
    std::vector<BoundingBox> kept_;
};

}  // namespace Lumora
