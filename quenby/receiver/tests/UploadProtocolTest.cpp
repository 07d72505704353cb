#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"
#include "quenby/receiver/tests/ReceiverFixture.h"

using namespace quenby::test;
using Fault = Player::Fault;

namespace {

constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t ABORT = 0x51;
constexpr int kAnswerMs = 2000;

class UploadProtocolV1Test : public ReceiverFixture {
protected:
    std::optional<std::uint8_t> send(const Player::Bytes& packet) {
        player_.sendRaw(packet);
        return player_.readAnswer(kAnswerMs);
    }
};

TEST_F(UploadProtocolV1Test, EmptyUpload) {
    EXPECT_EQ(send(Player::rawHeader(0)), ACK);
    player_.sendRawEnd();
    EXPECT_EQ(events_.waitFinal(), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(std::filesystem::exists(events_.last().uploadFile));
    EXPECT_TRUE(fileBytes(events_.last().uploadFile).empty());
    EXPECT_EQ(player_.readAnswer(100), std::nullopt);  // the end is not answered
}

TEST_F(UploadProtocolV1Test, BlocksWrapAndEmptyBlocksCount) {
    const auto data = bytes(300);
    EXPECT_EQ(send(Player::rawHeader(300)), ACK);
    const auto during = status();
    EXPECT_EQ(during.state, 1u);
    EXPECT_EQ(during.totalBytes, 300u);
    EXPECT_EQ(during.endTime, 0u);
    EXPECT_EQ(during.startTime, clock_.wallSeconds());
    EXPECT_EQ(send(Player::rawBlock(0, {})), ACK);  // L = 0
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Block numbers run 1 … 255, 0, 1 …
        ASSERT_EQ(
            send(Player::rawBlock(static_cast<std::uint8_t>(i + 1), std::span(data).subspan(i, 1))),
            ACK)
            << i;
    }
    // The upload took a minute by the time of day; intervals stay as they were.
    clock_.setWall(clock_.wallNow() + std::chrono::minutes(1));
    player_.sendRawEnd();
    const auto progress = events_.waitFinal();
    EXPECT_EQ(progress.back(), 3);
    EXPECT_EQ(progress.size(), 2u + 301u + 1u);
    EXPECT_EQ(fileBytes(events_.last().uploadFile), data);
    const auto done = status();
    EXPECT_EQ(done.state, 2u);
    EXPECT_EQ(done.receivedBytes, 300u);
    EXPECT_EQ(done.endTime, during.startTime + 60);
}

TEST_F(UploadProtocolV1Test, SixthBadPacketInARowAborts) {
    const auto data = bytes(8);
    EXPECT_EQ(send(Player::rawHeader(8)), ACK);
    EXPECT_EQ(send(Player::rawBlock(0, data, Fault::BadCheck)), NAK);
    EXPECT_EQ(send(Player::rawBlock(0, data)), ACK);  // a good one resets the count
    const Player::Bytes bad[] = {
        Player::rawBlock(0, data),  // a repeat is bad too
        Player::rawBlock(1, data, Fault::BadComplement),
        Player::rawBlock(5, data),
        Player::rawBlock(1, data, Fault::BadCheck),
        Player::rawHeader(8),  // a second header
    };
    for (const auto& packet : bad) {
        EXPECT_EQ(send(packet), NAK);
    }
    EXPECT_EQ(send(Player::rawBlock(1, data, Fault::BadCheck)), ABORT);
    EXPECT_EQ(events_.waitFinal().back(), -2);
    EXPECT_EQ(events_.last().errorCode, kStringUploadFailed);
    EXPECT_FALSE(std::filesystem::exists(events_.last().uploadFile));
    EXPECT_EQ(status().state, 3u);
}

TEST_F(UploadProtocolV1Test, EarlyEndFailsAtOnce) {
    EXPECT_EQ(send(Player::rawHeader(10)), ACK);
    EXPECT_EQ(send(Player::rawBlock(0, bytes(5))), ACK);
    player_.sendRawEnd();
    EXPECT_EQ(player_.readAnswer(kAnswerMs), ABORT);
    EXPECT_EQ(events_.waitFinal(), (std::vector<int>{0, 1, 2, -2}));
    EXPECT_EQ(events_.last().errorCode, kStringUploadFailed);
}

TEST_F(UploadProtocolV1Test, SilenceAndRefusalFailWithoutAStringMessage) {
    EXPECT_EQ(send(Player::rawHeader(10)), ACK);
    EXPECT_EQ(silenceUntilAnswer(), ABORT);
    EXPECT_EQ(events_.waitFinal().back(), -1);
    EXPECT_EQ(events_.last().errorCode, kErrorTimeout);

    events_.clear();
    events_.answer = RecordingEvents::Answer::Refuse;
    receiver_->SetReady();
    EXPECT_EQ(send(Player::rawHeader(10)), ABORT);
    EXPECT_EQ(events_.waitFinal(), (std::vector<int>{0, -1}));
    EXPECT_EQ(events_.last().errorCode, 0u);
}

class UploadProtocolV2Test : public ReceiverFixture {
protected:
    std::optional<std::uint8_t> send(const Player::Bytes& packet) {
        player_.sendPacket(packet);
        return player_.readAnswer(kAnswerMs);
    }
    void close() {
        const std::uint8_t closing = 0x00;
        player_.sendPacket(std::span(&closing, 1));
    }
};

TEST_F(UploadProtocolV2Test, BlocksOfAtMost2048AndExtraBytesIgnored) {
    const auto data = bytes(4097);
    const std::span all(data);
    EXPECT_EQ(send(Player::header(4097)), ACK);
    EXPECT_EQ(send(Player::block(0, all.subspan(0, 2048))), ACK);
    EXPECT_EQ(send(Player::block(1, all.subspan(2048, 2048), Fault::None, 7)), ACK);
    EXPECT_EQ(send(Player::block(2, all.subspan(4096, 1), Fault::Short)), NAK);
    EXPECT_EQ(send(Player::block(2, all.subspan(4096, 1), Fault::None, 3)), ACK);
    close();
    EXPECT_EQ(events_.waitFinal(), (std::vector<int>{0, 1, 2, 2, 2, 3}));
    EXPECT_EQ(fileBytes(events_.last().uploadFile), data);
    EXPECT_EQ(player_.readAnswer(100), std::nullopt);  // the closing packet is not answered
    EXPECT_EQ(status().state, 2u);
}

TEST_F(UploadProtocolV2Test, LostAcknowledgeIsAnsweredAgainAndWrittenOnce) {
    const auto data = bytes(3000);
    const std::span all(data);
    EXPECT_EQ(send(Player::header(3000)), ACK);
    EXPECT_EQ(send(Player::block(0, all.subspan(0, 2048))), ACK);
    EXPECT_EQ(send(Player::block(0, all.subspan(0, 2048))), ACK);
    EXPECT_EQ(send(Player::block(1, all.subspan(2048))), ACK);
    close();
    EXPECT_EQ(events_.waitFinal().back(), 3);
    EXPECT_EQ(fileBytes(events_.last().uploadFile), data);
}

TEST_F(UploadProtocolV2Test, HeaderRepeats) {
    EXPECT_EQ(send(Player::header(10)), ACK);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(send(Player::header(10)), ACK) << i;
    }
    EXPECT_EQ(send(Player::header(10)), ABORT);
    EXPECT_EQ(events_.waitFinal().back(), -2);
    EXPECT_EQ(events_.last().errorCode, kStringUploadFailed);
}

TEST_F(UploadProtocolV2Test, HeaderAfterBlocksRestartsWithANewFile) {
    const auto first = bytes(3000, 1);
    const auto second = bytes(3000, 9);
    EXPECT_EQ(send(Player::header(3000)), ACK);
    EXPECT_EQ(send(Player::block(0, std::span(first).subspan(0, 2048))), ACK);
    EXPECT_EQ(send(Player::header(3000)), ACK);
    ASSERT_TRUE(events_.waitHeaders(2));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "upload1.qbu"));
    EXPECT_EQ(send(Player::block(0, std::span(second).subspan(0, 2048))), ACK);
    EXPECT_EQ(send(Player::block(1, std::span(second).subspan(2048))), ACK);
    close();
    EXPECT_EQ(events_.waitFinal(), (std::vector<int>{0, 1, 2, 4, 0, 1, 2, 2, 3}));
    EXPECT_EQ(fileBytes(events_.last().uploadFile), second);
}

TEST_F(UploadProtocolV2Test, TheUploadTakesItsNameOnlyWhenWhole) {
    const auto data = bytes(3000);
    const auto upload = home_.path() / "upload1.qbu";
    const auto part = home_.path() / "upload1.qbu.part";
    std::ofstream(upload).close();  // the program reserves the name, empty
    EXPECT_EQ(send(Player::header(3000)), ACK);
    EXPECT_EQ(send(Player::block(0, std::span(data).subspan(0, 2048))), ACK);
    // Half received: the piece is under the marked name only.
    EXPECT_EQ(fileBytes(part.string()), Player::Bytes(data.begin(), data.begin() + 2048));
    EXPECT_TRUE(fileBytes(upload.string()).empty());
    EXPECT_EQ(send(Player::block(1, std::span(data).subspan(2048))), ACK);
    close();
    EXPECT_EQ(events_.waitFinal().back(), 3);
    EXPECT_EQ(fileBytes(upload.string()), data);
    EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(UploadProtocolV2Test, AFailedUploadLeavesNeitherThePieceNorTheReservedName) {
    const auto upload = home_.path() / "upload1.qbu";
    std::ofstream(upload).close();
    EXPECT_EQ(send(Player::header(3000)), ACK);
    EXPECT_EQ(send(Player::block(0, bytes(2048))), ACK);
    EXPECT_EQ(silenceUntilAnswer(), ABORT);
    EXPECT_EQ(events_.waitFinal().back(), -1);
    EXPECT_FALSE(std::filesystem::exists(upload));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "upload1.qbu.part"));
}

class UploadSessionLogTest : public KxHostFixture {};

TEST_F(UploadSessionLogTest, LogsEveryPacketInLinesOfSixteen) {
    namespace reg = zoq::platform::registry;
    const auto log = home_.path() / "session.log";
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\ZOQ Quenby\\Settings")
        .setString("logfile", log.string());
    RecordingEvents events(home_.path());
    UploadReceiverTiming timing;
    timing.packetTimeoutMs = 1000;
    timing.startCheckMs = 50;
    UploadReceiver receiver(events, timing);
    ASSERT_TRUE(receiver.Start(false));
    Player player(pty_.master());
    player.readAnswer(300);

    Player::Bytes data(16);
    for (std::uint8_t i = 0; i < 16; ++i) {
        data[i] = i;
    }
    player.sendPacket(Player::header(16));
    EXPECT_EQ(player.readAnswer(kAnswerMs), ACK);
    player.sendPacket(Player::block(0, data));  // 20 bytes
    EXPECT_EQ(player.readAnswer(kAnswerMs), ACK);
    player.sendPacket(Player::Bytes{0x5A});
    EXPECT_EQ(events.waitFinal().back(), 3);
    receiver.Stop();

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "{{{{ Start of a Session.\n"
              ">>>> Received Packet of length: 5 bytes.\n"
              "     02 00 00 00 10 \n"
              ">>>> Received Packet of length: 20 bytes.\n"
              "     00 00 ff ff 00 01 02 03 04 05 06 07 08 09 0a 0b \n"
              "     0c 0d 0e 0f \n"
              ">>>> Received Packet of length: 1 bytes.\n"
              "     5a \n"
              "}}}} End of a Session.\n");
}

}  // namespace
