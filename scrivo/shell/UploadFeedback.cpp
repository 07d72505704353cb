/*
 * Compares two status readings to tell whether an upload began or ended between them, and turns
 * byte counts into a percentage.
 */
#include "scrivo/shell/UploadFeedback.h"

#include <algorithm>

namespace uploadfeedback {

namespace {

enum : std::uint32_t { kRunning = 1, kFinished = 2, kFailed = 3 };

}  // namespace

Outcome outcomeOf(bool haveBefore, const KxDataXfrStatus& before, bool haveAfter,
                  const KxDataXfrStatus& after) {
    if (!haveBefore || !haveAfter) {
        return Outcome::unknown;
    }
    if (after.state == kRunning) {
        return Outcome::running;
    }
    const bool ended = after.state == kFinished || after.state == kFailed;
    // An ended state alone may be left from an earlier upload. A changed time, or a transfer that
    // was running before, shows that this end is new.
    if (ended && (after.startTime != before.startTime || after.endTime != before.endTime ||
                  before.state == kRunning)) {
        return Outcome::finished;
    }
    return Outcome::nothingNew;
}

int percentReceived(const KxDataXfrStatus& status) {
    if (status.totalBytes == 0) {
        return 0;
    }
    // Capped at the total, so the result never passes 100; 2 of 3 bytes give 66, rounded down.
    const std::uint64_t received = std::min(status.receivedBytes, status.totalBytes);
    return static_cast<int>(received * 100 / status.totalBytes);
}

}  // namespace uploadfeedback
