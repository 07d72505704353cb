#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/Watched.h"

using Bytes = std::vector<std::uint8_t>;
using Notes = std::vector<std::pair<std::uint32_t, std::int32_t>>;

// A host inside the test process, its port a pseudo-terminal named COM1 (the
// port an empty configuration opens), a byte peer on the far end, and the
// connection notifications it sent.
class KxHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kxserial::setComDevicePath("COM1", pty_.slavePath());
        KxSetNotificationSink([this](std::uint32_t code, std::int32_t param) {
            notes_.update([&](Notes& notes) { notes.emplace_back(code, param); });
        });
        KxStartOptions options;
        options.host = true;
        ASSERT_EQ(KxStartup(options), 0);
    }
    void TearDown() override {
        KxShutdown();
        KxSetNotificationSink(nullptr);
    }

    Notes takeNotes() {
        Notes taken;
        notes_.update([&](Notes& notes) { taken = std::exchange(notes, {}); });
        return taken;
    }
    // The notes once there are some (none when `limit` passes first).
    Notes takeNotesOnceSent(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        notes_.waitUntil([](const Notes& notes) { return !notes.empty(); }, limit);
        return takeNotes();
    }
    KxConnection open(std::uint32_t id) {
        KxConnection c;
        c.streamId = id;
        EXPECT_EQ(KxConnectionOpen(&c), 0);
        return c;
    }
    void peerSends(std::uint8_t stream, const Bytes& payload) {
        peer_.send(kxtest::streamFrame(stream, payload));
    }

    zoq::test::TempHome home_;
    kxtest::PtyPair pty_;
    kxtest::BytePeer peer_{pty_.master()};
    zoq::test::Watched<Notes> notes_;
};
