/*
 * Drives a LinkReceiver with hand-built byte streams and compares what it delivers. One stream can
 * carry flagged frames and raw packets, and the cases are about switching between the two, about
 * silence and about running out of buffers. Fed joins a receiver to recording buffers, and each
 * byte goes in with a made-up time, so ten seconds of silence cost no real waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/kxserial/LinkReceiver.h"
#include "device/kxserial/tests/TestBuffers.h"
#include "device/testsupport/BytePeer.h"

using namespace kxserial;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes frame(const Bytes& content) {
    return kxtest::encodeFrame(content);
}

// A frame with a single start flag, as some senders do.
Bytes shortFrame(const Bytes& content) {
    const Bytes wire = frame(content);
    // Index 99 is the last of the 100 start flags.
    return Bytes(wire.begin() + 99, wire.end());
}

// Type 0x02, the total in four bytes with the high one first, then the XOR of those four: 5000
// gives 02 00 00 13 88 9B.
Bytes rawHeader(std::uint32_t total) {
    Bytes h{0x02, static_cast<std::uint8_t>(total >> 24), static_cast<std::uint8_t>(total >> 16),
            static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)};
    h.push_back(h[1] ^ h[2] ^ h[3] ^ h[4]);
    return h;
}

// Type 0x01, the sequence number and its complement, the length, the data, and the XOR of the data
// alone: 10 20 30 with number 0 gives 01 00 FF 00 03 10 20 30 00. The length is a parameter of its
// own, so a packet can declare another size than it carries.
Bytes rawData(std::uint8_t seq, const Bytes& data, std::uint16_t declared) {
    Bytes p{0x01, seq, static_cast<std::uint8_t>(~seq), static_cast<std::uint8_t>(declared >> 8),
            static_cast<std::uint8_t>(declared & 0xFF)};
    p.insert(p.end(), data.begin(), data.end());
    std::uint8_t x = 0;
    for (auto b : data) {
        x ^= b;
    }
    p.push_back(x);
    return p;
}

struct Fed {
    TestBuffers buffers;
    // Must stay below buffers: members are built in this order, and the receiver is handed the
    // buffers.
    LinkReceiver receiver{buffers};
    void feed(const Bytes& bytes, std::int64_t at) {
        for (auto b : bytes) {
            receiver.ReceiveByte(b, at);
        }
    }
    // Leaves out the buffer ids, since a case states what arrives and not where it was stored.
    std::vector<std::pair<Bytes, bool>> got() const {
        std::vector<std::pair<Bytes, bool>> out;
        for (const auto& d : buffers.delivered) {
            out.emplace_back(d.bytes, d.raw);
        }
        return out;
    }
};

const Bytes kContent{0x0A, 0x00, 0x02, 0x03, 0x41, 0x42};

}  // namespace

TEST(LinkReceiverTest, StateMachineCases) {
    using Got = std::vector<std::pair<Bytes, bool>>;
    struct Case {
        std::string name;
        Bytes wire;
        Got expected;
    };
    const Bytes data3{0x10, 0x20, 0x30};
    const Bytes whole = frame(kContent);
    // No start flag is left here, so the 0xC0 inside the bad raw header has to serve as one. The
    // XOR of C0 0A 00 02 is C8, not the 03 that follows.
    const Bytes afterFlag(whole.begin() + 100, whole.end());
    // In the last case the data packet has 5 + 4101 + 1 = 4107 bytes, one over the limit. It holds
    // no start flag, so the framed receiver ignores it and still takes the frame behind it.
    const std::vector<Case> cases = {
        {"start flag inside a frame restarts it",
         cat({Bytes{0xC0, 0x0A, 0x11, 0x22}, shortFrame(kContent)}),
         {{kContent, false}}},
        {"bytes outside a frame are ignored",
         cat({Bytes{0xC1, 0x7D, 0x55, 0x7D}, shortFrame(kContent)}),
         {{kContent, false}}},
        {"good raw header, data and end packets",
         cat({rawHeader(3), rawData(0, data3, 3), Bytes{0x07}}),
         {{rawHeader(3), true}, {rawData(0, data3, 3), true}, {Bytes{0x07}, true}}},
        {"raw then framed on one stream",
         cat({rawHeader(3), Bytes{0x07}, shortFrame(kContent)}),
         {{rawHeader(3), true}, {Bytes{0x07}, true}, {kContent, false}}},
        // 02 C0 0A 00 02 03: a wrong XOR, so the six bytes go to the framed
        // receiver once each; the frame then completes with a good FCS.
        {"bad raw header is handed to the framed receiver once",
         cat({Bytes{0x02, 0xC0}, afterFlag}),
         {{kContent, false}}},
        {"a raw packet that cannot fit is handed back at 4106 bytes",
         cat({rawHeader(5000), rawData(1, Bytes(4101, 0x55), 4101), shortFrame(kContent)}),
         {{rawHeader(5000), true}, {kContent, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fed fed;
        fed.feed(c.wire, 1);
        EXPECT_EQ(fed.got(), c.expected);
    }
}

TEST(LinkReceiverTest, SilenceLeavesRawModeButKeepsTheCount) {
    Fed fed;
    fed.feed(rawHeader(10), 1000);
    fed.feed(Bytes{0x01, 0x00, 0xFF}, 2000);  // a data packet begins
    EXPECT_TRUE(fed.receiver.inRawMode());
    EXPECT_EQ(fed.receiver.rawCount(), 3u);
    // This byte comes 10001 ms after the one before it, one more than the gap that is still
    // accepted below.
    fed.feed(Bytes{0x01}, 2000 + 10001);  // no longer a raw packet start
    EXPECT_FALSE(fed.receiver.inRawMode());
    EXPECT_EQ(fed.receiver.rawCount(), 3u);
    // The bytes 01 00 FF 00 01 01 01 hold no start flag, so outside raw mode no frame begins
    // either.
    fed.feed(rawData(0, Bytes{1}, 1), 12002);
    EXPECT_EQ(fed.buffers.delivered.size(), 1u);  // just the header

    Fed within;
    within.feed(rawHeader(10), 1000);
    within.feed(rawData(0, Bytes{1}, 1), 1000 + 10000);  // exactly 10 s is still raw
    EXPECT_EQ(within.buffers.delivered.size(), 2u);
}

TEST(LinkReceiverTest, AllBuffersHeldLosesBytesUntilARelease) {
    Fed fed;
    fed.buffers.autoRelease = false;
    for (int i = 0; i < 8; ++i) {
        fed.feed(frame(kContent), 1);
    }
    EXPECT_EQ(fed.buffers.delivered.size(), 8u);
    EXPECT_FALSE(fed.receiver.hasBuffer());
    fed.feed(frame(Bytes{0x0A, 0x09, 0x09}), 1);  // nowhere to put it
    EXPECT_EQ(fed.buffers.delivered.size(), 8u);
    // One buffer comes back by hand. The frame sent while none was free does not turn up
    // afterwards; the next one arrives whole.
    fed.buffers.freeIds.push_back(fed.buffers.delivered[2].id);
    const Bytes next{0x0A, 0x07, 0x07, 0x07};
    fed.feed(frame(next), 1);
    ASSERT_EQ(fed.buffers.delivered.size(), 9u);
    EXPECT_EQ(fed.buffers.delivered.back().bytes, next);
}
