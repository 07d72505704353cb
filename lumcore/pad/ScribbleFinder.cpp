/*
 * Finds where the scribble at a wanted index lies in a pad page by counting visible strokes as the
 * events arrive. The caller begins each block with startBlock() and passes its events in order;
 * menu items build up a run, and a stroke directly after the run takes the run's start as its own.
 * The count and the pair state carry over from block to block, the run does not.
 */
#include "lumcore/pad/ScribbleFinder.h"

#include "lumcore/base/Bytes.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora {

namespace {
constexpr std::int32_t eventHeaderLength = 5;
}

ScribbleFinder::ScribbleFinder(std::int32_t wanted, bool format3)
    : wanted_(wanted), format3_(format3) {}

ScribbleFinder::~ScribbleFinder() = default;

void ScribbleFinder::startBlock() {
    runStart_ = -1;
    runLength_ = 0;
    // Offsets count from each block's start, so a pair begun in an earlier
    // block has no single place to edit.
    pairInEarlierBlock_ = pairPending_ && pairFirst_ != -1;
}

std::int64_t ScribbleFinder::readTime(const Bytes& body) const {
    InkInputStream in(body, 0);
    return in.readDeviceTime(format3_);
}

void ScribbleFinder::menuItem(const Bytes& body, std::int32_t offset) {
    const auto length = static_cast<std::int32_t>(body.length());
    // An item joins the run when its header starts where the last body ended. After an item at 100
    // with an 8-byte body, one at 113 joins; with 8 bytes of its own the length becomes 21, so the
    // next must start at 126.
    if (runStart_ != -1 && offset == runStart_ + runLength_ + eventHeaderLength) {
        runLength_ += eventHeaderLength + length;
    } else {
        runStart_ = offset;
        runLength_ = length;
    }
}

void ScribbleFinder::handleEventRIGHT_MENU_ITEM(const Bytes&, const Bytes& body,
                                                std::int32_t offset) {
    menuItem(body, offset);
}

void ScribbleFinder::handleEventLEFT_MENU_ITEM(const Bytes&, const Bytes& body,
                                               std::int32_t offset) {
    menuItem(body, offset);
}

void ScribbleFinder::handleEventLEFT_MENU_ITEM2(const Bytes&, const Bytes& body,
                                                std::int32_t offset) {
    menuItem(body, offset);
    pairPending_ = true;
    pairFirst_ = -1;
    pairInEarlierBlock_ = false;
}

void ScribbleFinder::handleEventSTROKE(const Bytes&, const Bytes& body, std::int32_t offset,
                                       std::int32_t, bool hidden) {
    if (hidden || found()) {
        return;
    }
    const std::int32_t location =
        runStart_ != -1 && offset == runStart_ + runLength_ + eventHeaderLength ? runStart_
                                                                                : offset;
    if (pairPending_ && pairFirst_ == -1) {
        pairFirst_ = location;
        pairFirstStroke_ = offset;
        pairTime_ = readTime(body);
        return;
    }
    const bool pairEnds = pairPending_;
    pairPending_ = false;
    if (++count_ != wanted_) {
        return;
    }
    if (pairEnds) {
        // A pair split over blocks uses up the wanted index without being reported, so found()
        // stays false for the rest of the page.
        if (pairInEarlierBlock_) {
            return;
        }
        first_ = pairFirst_;
        firstStroke_ = pairFirstStroke_;
        second_ = offset;
        time_ = pairTime_;
    } else {
        first_ = location;
        firstStroke_ = offset;
        time_ = readTime(body);
    }
}

}  // namespace Lumora
