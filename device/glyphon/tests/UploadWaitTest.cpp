/*
 * Runs uploadInkAndWait against a simulated notepad, with a scripted transfer status and a fake
 * clock. Each test queues the statuses to be read, then checks the result together with the number
 * of upload requests, status reads and pauses. Since time moves only with the pauses, the waits
 * take no real time and their lengths can be compared exactly. A last test covers the once-only
 * start of the device link.
 */
#include <gtest/gtest.h>

#include <deque>

#include "device/glyphon/DeviceLink.h"
#include "device/glyphon/upload/UploadWait.h"
#include "device/lumora/DeviceMessage.h"
#include "device/testsupport/TestNotepad.h"
#include "platform/bytes/ByteOrder.h"

using namespace glyphon;

namespace {

constexpr std::uint32_t kInkPresentAction = 27;
constexpr std::uint32_t kIncUploadAction = 15;
constexpr std::int64_t kStart = 1'700'000'000;

// The notepad, the transfer status as a script, and clocks that move only
// with the pauses.
class UploadWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto link = std::make_unique<kxtest::SimulatorLink>(simulator_);
        // Ownership moves into the device below; the plain pointer stays usable only as long as
        // device_ lives.
        link_ = link.get();
        device_ = std::make_unique<Lumora::DuvAdedoz>(50, std::move(link));
        ASSERT_EQ(device_->getStatus(), 0);
        // Drops what the device sent while it was set up, so that requests() sees only the test's
        // own traffic.
        link_->clearSent();
        context_.readStatus = [this](KxDataXfrStatus* status) {
            ++reads_;
            // The last status stays in the queue and is repeated, so a script of one entry
            // describes a notepad that never changes.
            if (statuses_.size() > 1) {
                current_ = statuses_.front();
                statuses_.pop_front();
            } else if (!statuses_.empty()) {
                current_ = statuses_.front();
            }
            if (!current_) {
                return 1;  // no answer
            }
            *status = *current_;
            return 0;
        };
        context_.elapsedMs = [this] { return elapsedMs_; };
        // Whole seconds only: after 2800 ms this is still kStart + 2.
        context_.timeNow = [this] { return kStart + elapsedMs_ / 1000; };
        context_.pause = [this](std::int64_t ms) {
            elapsedMs_ += ms;
            ++pauses_;
        };
        context_.boundMs = 60000;
    }
    // Ink on the notepad: it refuses "no ink".
    void inkPresent() {
        link_->filter = [](const Lumora::message::Header& verb,
                           std::vector<std::uint8_t>& response) {
            if (verb.action == kInkPresentAction) {
                zoq::platform::putBe32(response.data() + 12, 4);
            }
            return true;
        };
    }
    int requests() const {
        int n = 0;
        for (const auto& m : link_->sent()) {
            n += Lumora::message::readHeader(m.data(), m.size()).action == kIncUploadAction;
        }
        return n;
    }
    // The default times lie before kStart, as for an upload that ended before the test began.
    static KxDataXfrStatus status(std::uint32_t state, std::uint32_t start = kStart - 100,
                                  std::uint32_t end = kStart - 50) {
        return {state, start, end, 1000, 1000};
    }
    std::optional<KxDataXfrStatus> unanswered() const { return std::nullopt; }

    Lumora::DuvAdedozState played_;
    // Built from played_, which must therefore be declared before it.
    Lumora::Simulator simulator_{played_, 0, std::make_unique<kxtest::IdleLink>()};
    kxtest::SimulatorLink* link_ = nullptr;
    std::unique_ptr<Lumora::DuvAdedoz> device_;
    UploadWaitContext context_;
    std::deque<std::optional<KxDataXfrStatus>> statuses_;
    std::optional<KxDataXfrStatus> current_;
    std::int64_t elapsedMs_ = 0;
    int reads_ = 0;
    int pauses_ = 0;
};

}  // namespace

TEST_F(UploadWaitTest, NoInkNeedsNoUpload) {
    statuses_ = {status(0)};
    EXPECT_TRUE(uploadInkAndWait(*device_, context_));
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(reads_, 0);
}

TEST_F(UploadWaitTest, ARunningUploadIsWaitedForWithoutARequest) {
    inkPresent();
    statuses_ = {status(1, kStart, 0), status(1, kStart, 0), unanswered(), status(1, kStart, 0),
                 status(2, kStart, kStart + 1)};
    EXPECT_TRUE(uploadInkAndWait(*device_, context_));
    EXPECT_EQ(requests(), 0);
    // Five reads, one for the snapshot and four polls; the last entry is never popped.
    EXPECT_EQ(statuses_.size(), 1u);
    // The unanswered read costs one more pause but does not end the wait.
    EXPECT_EQ(pauses_, 4);
}

TEST_F(UploadWaitTest, AfterAFinishedUploadTheNewOneOrTheWindowEndsTheWait) {
    inkPresent();
    for (std::uint32_t state : {2u, 3u}) {
        // A silent notepad: the window of 3 seconds.
        statuses_ = {status(state)};
        elapsedMs_ = 0;
        pauses_ = 0;
        link_->clearSent();
        EXPECT_TRUE(uploadInkAndWait(*device_, context_)) << state;
        EXPECT_EQ(requests(), 1);
        // 15 pauses of 200 ms make the 3 seconds; after 14 the clock still shows 2.
        EXPECT_EQ(pauses_, 15) << state;

        // The new upload begins: its end time goes to 0.
        statuses_ = {status(state), status(state), status(1, kStart + 1, 0)};
        pauses_ = 0;
        elapsedMs_ = 0;
        EXPECT_TRUE(uploadInkAndWait(*device_, context_)) << state;
        // The first read is the snapshot, the first poll sees no change, and the second sees end
        // time 0.
        EXPECT_EQ(pauses_, 2) << state;
    }
}

TEST_F(UploadWaitTest, NoUploadSeenIsAFailure) {
    inkPresent();
    statuses_ = {status(0, 0, 0)};
    EXPECT_FALSE(uploadInkAndWait(*device_, context_));
    EXPECT_EQ(requests(), 1);
    // The first poll still shows state 0, which ends the wait at once.
    EXPECT_EQ(pauses_, 1);
}

TEST_F(UploadWaitTest, EveryWaitEndsAtItsBound) {
    inkPresent();
    statuses_ = {status(1, kStart, 0)};  // an upload that never ends
    EXPECT_FALSE(uploadInkAndWait(*device_, context_));
    // 300 pauses of 200 ms land exactly on the bound of 60000.
    EXPECT_EQ(elapsedMs_, context_.boundMs);

    statuses_ = {unanswered()};  // a connection manager that never answers
    elapsedMs_ = 0;
    int spins = 0;
    // The first status read is retried without a pause, so here the clock must move by itself: one
    // second every 100 calls.
    context_.elapsedMs = [&] { return elapsedMs_ += (++spins % 100 == 0 ? 1000 : 0); };
    EXPECT_FALSE(uploadInkAndWait(*device_, context_));
    EXPECT_EQ(requests(), 0);
}

TEST(DeviceLinkTest, TheLinkStartsOncePerProcess) {
    int starts = 0;
    const auto start = [&] {
        ++starts;
        return 1;
    };
    // The start function returns 1, which is reported as false; the second call repeats that
    // result without running it again. An earlier call in the same process would leave starts at
    // 0.
    EXPECT_FALSE(startDeviceLinkOnce(start));
    EXPECT_FALSE(startDeviceLinkOnce(start));
    EXPECT_EQ(starts, 1);
}
