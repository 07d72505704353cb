#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/device/Device20EventHandler.h"

namespace Lumora {

class IndexedDeviceFileBlock;

// Replays the events of one pad block to learn what it holds: a page event,
// a flagged page event, right-menu items (page types) and the last of their
// identifiers. A block that cannot be read whole counts for what was seen.
class BlockClassifier : public Device20EventHandlerBase {
public:
    BlockClassifier(std::iostream& stream, const IndexedDeviceFileBlock& block, bool format3);
    ~BlockClassifier() override;

    bool holdsPageEvent() const { return pageEvent_; }
    bool holdsFlaggedPageEvent() const { return flaggedPageEvent_; }
    bool holdsRightMenuItem() const { return rightMenuItem_; }
    // The identifier of the last right-menu item, as a signed byte.
    std::int32_t lastRightMenuID() const { return lastRightMenuID_; }

    void handleEventPAGE(const Bytes& header, const Bytes& body, std::int32_t offset,
                         bool longForm) override;
    void handleEventRIGHT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;

private:
    bool format3_;
    bool pageEvent_ = false;
    bool flaggedPageEvent_ = false;
    bool rightMenuItem_ = false;
    std::int32_t lastRightMenuID_ = 0;
};

}  // namespace Lumora
