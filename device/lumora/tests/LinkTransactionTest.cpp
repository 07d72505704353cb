// The device library's transaction over the real link, with the notepad's
// side played byte by byte on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/lumora/DeviceConnection.h"
#include "device/lumora/DeviceMessage.h"
#include "device/lumora/DuvAdedozException.h"
#include "device/testsupport/BytePeer.h"
#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"

using namespace std::chrono_literals;

namespace {

class LinkTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxserial::setComDevicePath("COM1", pty_.slavePath());
        KxStartOptions options;
        options.host = true;
        ASSERT_EQ(KxStartup(options), 0);
    }
    void TearDown() override { KxShutdown(); }

    // A response on stream 3 with the given return code.
    void answer(std::uint32_t returnCode) {
        const auto response = Lumora::message::makeResponse(
            Lumora::negotiatedSessionId(), Lumora::message::RESPONSE, returnCode, 16);
        peer_.send(kxtest::streamFrame(3, response));
    }

    zoq::test::TempHome home_;
    kxtest::PtyPair pty_;
    kxtest::BytePeer peer_{pty_.master()};
};

}  // namespace

TEST_F(LinkTransactionTest, ALateAnswerToAVerbThatTimedOutIsNotTakenForTheNextOne) {
    // Long enough for the notepad thread below to answer on a busy machine.
    Lumora::DeviceConnection connection(3, zoq::test::scaledMs(1000));
    ASSERT_EQ(connection.getStatus(), 0);
    ASSERT_FALSE(peer_.readFrame(2000).empty());  // the link's opening control packet

    const auto contrast = Lumora::message::makeVerb(Lumora::message::VERB, 8, 3, 20);
    try {
        connection.transaction(contrast, false);
        FAIL() << "the notepad never answered";
    } catch (const Lumora::DuvAdedozException& e) {
        EXPECT_EQ(e.getCode(), Lumora::DuvAdedozException::TIMED_OUT);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(peer_.readFrame(2000).empty());
    }
    // The notepad's answer to the last try comes late, and refuses it.
    answer(4);
    // Real time: what is late is the link's own transaction time-out to say.
    std::this_thread::sleep_for(300ms);

    // The notepad answers every try, so a try resent on a busy machine is
    // answered too.
    std::atomic<bool> done{false};
    std::thread notepad([this, &done] {
        while (!done) {
            if (!peer_.readFrame(100).empty()) {
                answer(0);
            }
        }
    });
    const auto beeper = Lumora::message::makeVerb(Lumora::message::VERB, 9, 1, 20);
    EXPECT_NO_THROW(connection.transaction(beeper, false));
    done = true;
    notepad.join();
}
