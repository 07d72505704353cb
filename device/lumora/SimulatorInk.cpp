/*
 * Hands out stored uploads in order with one count, received_, which is also the index of the
 * oldest upload not yet received. A verb sets request_, takeRequest gives it out once, and
 * received() moves the count on.
 */
#include "device/lumora/SimulatorInk.h"

#include <utility>

#include "device/lumora/DeviceMessage.h"

namespace Lumora {

namespace {

// Actions of plain verbs (type 2) about the notepad's ink.
constexpr std::uint32_t kUpload = 2;
constexpr std::uint32_t kClearFlash = 3;
constexpr std::uint32_t kIncUpload = 15;
constexpr std::uint32_t kIsInkPresent = 27;

}  // namespace

void SimulatorInk::addUpload(Bytes upload) {
    uploads_.push_back(std::move(upload));
}

bool SimulatorInk::answer(std::uint32_t action, std::uint32_t& code) {
    switch (action) {
        case kIsInkPresent:
            code = holdsInk() ? message::HAS_USER_DATA : message::SUCCESS;
            return true;
        case kUpload:
            received_ = 0;
            [[fallthrough]];
        case kIncUpload:
            // With every upload received no new request is made, and the verb still succeeds.
            if (received_ < uploads_.size()) {
                request_ = received_;
            }
            code = message::SUCCESS;
            return true;
        case kClearFlash:
            uploads_.clear();
            received_ = 0;
            request_.reset();
            code = message::SUCCESS;
            return true;
        default:
            return false;
    }
}

std::optional<std::size_t> SimulatorInk::takeRequest() {
    return std::exchange(request_, std::nullopt);
}

void SimulatorInk::received(std::size_t index) {
    // Only the upload next in line counts: with 1 received, index 1 makes it 2, while a repeated
    // index 0 changes nothing.
    if (index == received_ && received_ < uploads_.size()) {
        ++received_;
    }
}

}  // namespace Lumora
