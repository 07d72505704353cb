#include "device/kxmouse/KxMouse.h"
#include "device/kxserial/LinkSettings.h"
#include "quenby/receiver/tests/ReceiverFixture.h"

using namespace quenby::test;

namespace {

constexpr std::uint8_t ACK = 0x06;

class UploadReceiverTest : public ReceiverFixture {};

TEST_F(UploadReceiverTest, HeaderWhileAnotherStreamHoldsTheChannelIsDropped) {
    KxConnection three = open(3);
    ASSERT_EQ(KxGetChannel(three.stream), 0);
    player_.sendPacket(Player::header(4));
    EXPECT_EQ(player_.readAnswer(400), std::nullopt);
    EXPECT_TRUE(events_.waitFinal(0).empty());
    ASSERT_EQ(KxReleaseChannel(three.stream), 0);
    player_.sendPacket(Player::header(4));
    EXPECT_EQ(player_.readAnswer(2000), ACK);
    KxConnectionClose(three.stream);
}

TEST_F(UploadReceiverTest, StopDuringASessionFailsItAsATimeOut) {
    player_.sendPacket(Player::header(4000));
    ASSERT_EQ(player_.readAnswer(2000), ACK);
    const auto start = std::chrono::steady_clock::now();
    receiver_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(events_.waitFinal(0).back(), -1);
    EXPECT_EQ(events_.last().errorCode, kErrorTimeout);
    EXPECT_EQ(player_.readAnswer(1000), 0x51);
}

TEST_F(UploadReceiverTest, StopWhileThePathIsAskedForDoesNotWaitForTheAnswer) {
    events_.answer = RecordingEvents::Answer::Never;
    player_.sendPacket(Player::header(4000));
    ASSERT_TRUE(events_.waitHeaders(1));
    receiver_->Stop();
    EXPECT_EQ(events_.waitFinal(0), (std::vector<int>{0, -1}));
    EXPECT_EQ(events_.last().errorCode, kErrorTimeout);
}

TEST_F(UploadReceiverTest, NextUploadWaitsForReady) {
    player_.sendPacket(Player::header(0));
    ASSERT_EQ(player_.readAnswer(2000), ACK);
    player_.sendPacket(Player::block(0, {}));
    ASSERT_EQ(player_.readAnswer(2000), ACK);
    player_.sendPacket(Player::Bytes{0});
    ASSERT_EQ(events_.waitFinal().back(), 3);

    player_.sendPacket(Player::header(3));
    EXPECT_EQ(player_.readAnswer(400), std::nullopt);
    receiver_->SetReady();
    EXPECT_EQ(player_.readAnswer(2000), ACK);
}

TEST_F(UploadReceiverTest, ServiceCodes) {
    EXPECT_EQ(events_.services(1), std::vector<int>{1});  // stream 5 opened
    // One at a time: the stream holds one frame, and the next waits for it.
    player_.sendPacket(Player::Bytes{}, 5);
    // Real time: an empty frame is taken and let go without a word, so the
    // receiver is given this long before the next one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player_.sendPacket(Player::Bytes{0x00, 0x09}, 5);
    EXPECT_EQ(events_.services(2), (std::vector<int>{1, 0}));
    player_.sendPacket(Player::Bytes{0x01}, 5);
    EXPECT_EQ(events_.services(3), (std::vector<int>{1, 0, 1}));
}

TEST_F(UploadReceiverTest, ThePenAsMouseLibraryFollowsTheReceiver) {
    KxTabletState state{};
    KxTabletGetState(&state);
    EXPECT_TRUE(state.open);
    receiver_->Stop();
    KxTabletGetState(&state);
    EXPECT_FALSE(state.open);
    EXPECT_TRUE(receiver_->Start(false));
    KxTabletGetState(&state);
    EXPECT_TRUE(state.open);
}

TEST_F(UploadReceiverTest, StartReportsAStreamThatCannotBeOpened) {
    receiver_->Stop();
    KxConnection taken = open(2);  // another process of the user holds stream 2
    events_.clear();
    EXPECT_FALSE(receiver_->Start(false));
    EXPECT_EQ(events_.waitFinal(0), std::vector<int>{-2});
    EXPECT_EQ(events_.last().errorCode, kStringOpenFailedBase + 5);
    EXPECT_FALSE(receiver_->IsRunning());
    // A quiet start reports nothing, but still starts the service thread.
    events_.clear();
    EXPECT_TRUE(receiver_->Start(true));
    EXPECT_TRUE(events_.waitFinal(0).empty());
    KxConnectionClose(taken.stream);
}

}  // namespace

namespace {

TEST_F(UploadReceiverTest, APortThatCannotBeOpenedIsNamedWithItsDeviceAndTheReason) {
    receiver_->Stop();
    // The pseudo-terminal goes away: COM1 now names a device that is not there.
    const std::string missing = pty_.slavePath() + "-gone";
    kxserial::setComDevicePath("COM1", missing);
    events_.clear();
    EXPECT_FALSE(receiver_->Start(false));
    EXPECT_EQ(events_.waitFinal(0), std::vector<int>{-2});
    EXPECT_EQ(events_.last().errorCode, kStringOpenFailedBase + 2);
    const std::string& detail = events_.last().detail;
    EXPECT_NE(detail.find("COM1 is " + missing + ", which does not exist"), std::string::npos)
        << detail;
    EXPECT_NE(detail.find("zoqctl port list"), std::string::npos) << detail;
}

}  // namespace
