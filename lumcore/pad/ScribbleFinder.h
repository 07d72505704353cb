#pragma once

#include <cstdint>

#include "lumcore/device/Device20EventHandler.h"

namespace Lumora {

// Counts the scribbles of a pad page over the events of its blocks, in chain
// order, and finds the one at a wanted index. A visible stroke is a scribble,
// except that the two visible strokes after a type-82 left-menu item are one;
// hidden strokes do not count. Offsets are within the current block.
class ScribbleFinder : public Device20EventHandlerBase {
public:
    ScribbleFinder(std::int32_t wanted, bool format3);
    ~ScribbleFinder() override;

    // The menu-item run starts afresh in each block.
    void startBlock();
    bool found() const { return first_ != -1; }
    // Where the scribble starts: its first stroke, or the run of menu items
    // directly before it.
    std::int32_t first() const { return first_; }
    // The second stroke of a joined scribble; -1 otherwise.
    std::int32_t second() const { return second_; }
    // The offset of the scribble's (first) stroke event itself.
    std::int32_t firstStroke() const { return firstStroke_; }
    // Device time of the scribble's (first) stroke.
    std::int64_t time() const { return time_; }

    void handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                           std::int32_t length, bool hidden) override;
    void handleEventRIGHT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;
    void handleEventLEFT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                   std::int32_t offset) override;
    void handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;

private:
    void menuItem(const Bytes& body, std::int32_t offset);
    std::int64_t readTime(const Bytes& body) const;

    std::int32_t wanted_;
    bool format3_;
    std::int32_t runStart_ = -1;
    std::int32_t runLength_ = 0;
    bool pairPending_ = false;
    std::int32_t pairFirst_ = -1;
    bool pairInEarlierBlock_ = false;
    std::int32_t pairFirstStroke_ = -1;
    std::int64_t pairTime_ = 0;
    std::int32_t count_ = -1;
    std::int32_t first_ = -1;
    std::int32_t second_ = -1;
    std::int32_t firstStroke_ = -1;
    std::int64_t time_ = 0;
};

}  // namespace Lumora
