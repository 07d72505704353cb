/*
 * Checks the link's framing from both ends: what the encoder puts on the wire, and what the
 * receiver makes of it. Wire images are fed byte by byte to a LinkReceiver. With TestBuffers
 * behind it, the whole content is recorded, address byte included; with a ReceiveBufferPool, the
 * callback sees what follows the address byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/LinkFraming.h"
#include "device/kxserial/LinkReceiver.h"
#include "device/kxserial/tests/TestBuffers.h"
#include "device/testsupport/BytePeer.h"

using namespace kxserial;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes frameBody(const Bytes& wire) {  // the bytes after the 100 start flags
    return Bytes(wire.begin() + kStartFlagCount, wire.end());
}

// The time stays at 1 for each byte, so silence on the line plays no part. A new receiver per call
// keeps one wire image from influencing the next.
std::vector<TestBuffers::Delivery> receiveAll(const Bytes& wire) {
    TestBuffers buffers;
    LinkReceiver receiver(buffers);
    for (const auto b : wire) {
        receiver.ReceiveByte(b, 1);
    }
    return buffers.delivered;
}

Bytes randomBytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(rng());
    }
    return out;
}

}  // namespace

TEST(LinkFramingTest, EncodingCases) {
    struct Case {
        std::string name;
        Bytes content;
        Bytes expectedBody;  // after the 100 start flags
    };
    // An escaped byte goes out as 0x7D and the byte XOR 0x20: 0x7D becomes 7D 5D, 0xC0 becomes 7D
    // E0. The control frame also pins the tail: the check bytes 03 D9, then the end flag 0xC1.
    const std::vector<Case> cases = {
        {"control frame",
         {0x0A, 0x00, 0x01, 0x00, 0x00},
         {0x0A, 0x00, 0x01, 0x00, 0x00, 0x03, 0xD9, 0xC1}},
        {"escapes", {0x0A, 0x7D, 0xC0}, {0x0A, 0x7D, 0x5D, 0x7D, 0xE0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wire = kxtest::encodeFrame(c.content);
        ASSERT_GT(wire.size(), kStartFlagCount);
        EXPECT_EQ(Bytes(wire.begin(), wire.begin() + kStartFlagCount),
                  Bytes(kStartFlagCount, 0xC0));
        const Bytes body = frameBody(wire);
        // The second case lists no check bytes, so just the listed beginning is compared, and the
        // end flag on its own.
        ASSERT_GE(body.size(), c.expectedBody.size());
        EXPECT_EQ(Bytes(body.begin(), body.begin() + c.expectedBody.size()), c.expectedBody);
        EXPECT_EQ(body.back(), 0xC1);
    }
    const std::string check = "123456789";
    // fcs16() returns the value before the final complement: 0x6F91 for these nine digits, 0x906E
    // once inverted. The cast is needed because ~ widens to int.
    EXPECT_EQ(static_cast<std::uint16_t>(
                  ~fcs16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()})),
              0x906E);
}

TEST(LinkFramingTest, LargestFrameIsOneWrite) {
    int writes = 0;
    LinkEncoder encoder([&](const std::uint8_t*, std::size_t) {
        ++writes;
        return 0;
    });
    const Bytes header{0x0A};
    // With the header byte this makes kMaxContent bytes, and the payload doubles on the wire, so
    // room for the plain content alone would not do for a single write.
    const Bytes payload(kMaxContent - 1, 0xC0);  // every byte escaped
    EXPECT_EQ(encoder.EncodeLinkFrame(header, payload), 0);
    EXPECT_EQ(writes, 1);
}

TEST(LinkFramingTest, ReceiveCases) {
    std::mt19937 rng(7);
    // 4106 content bytes are the most the receiver takes; the block below goes one over. The fixed
    // seed gives the same content in each run.
    for (const std::size_t size : {3u, 17u, 300u, 2048u, 4106u}) {
        SCOPED_TRACE("round trip of " + std::to_string(size));
        Bytes content = randomBytes(rng, size);
        content[0] = 0x0A;
        const auto got = receiveAll(kxtest::encodeFrame(content));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, content);
        EXPECT_FALSE(got[0].raw);
    }
    {
        SCOPED_TRACE("4107 content bytes are abandoned");
        Bytes content(4107, 0x55);
        content[0] = 0x0A;
        EXPECT_TRUE(receiveAll(kxtest::encodeFrame(content)).empty());
    }
    {
        SCOPED_TRACE("bad FCS");
        Bytes wire = kxtest::encodeFrame(Bytes{0x0A, 1, 2, 3});
        // Turns the content byte 2 into 3, which is neither flag nor escape, so the frame still
        // ends normally and the check alone rejects it.
        wire[kStartFlagCount + 2] ^= 1;
        EXPECT_TRUE(receiveAll(wire).empty());
    }
}

TEST(LinkFramingTest, WrongAddressByteIsDropped) {
    std::vector<std::uint8_t> memory(kBuffersSize);
    ReceiveBufferPool pool;
    pool.attach(memory.data());
    ASSERT_TRUE(pool.setUp());
    // A lambda without captures can reach a static vector but not a local one; clear() matters
    // when the test runs more than once in a process.
    static std::vector<Bytes> seen;
    seen.clear();
    pool.setCallback([](const DriverEvent* e) -> std::uint32_t {
        seen.emplace_back(e->data, e->data + e->length);
        return 1;
    });
    LinkReceiver receiver(pool);
    for (const Bytes& content : {Bytes{0x0B, 1, 2, 3}, Bytes{0x0A, 1, 2, 3}}) {
        for (const auto b : kxtest::encodeFrame(content)) {
            receiver.ReceiveByte(b, 1);
        }
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Bytes{1, 2, 3}));  // the address byte is not passed on
    EXPECT_EQ(pool.freeCount(), 7u);       // the dropped one went back; one is being filled
}

TEST(ReceiveBufferPoolTest, ReleaseIsIdempotentAndBounded) {
    std::vector<std::uint8_t> memory(kBuffersSize);
    ReceiveBufferPool pool;
    pool.attach(memory.data());
    ASSERT_TRUE(pool.setUp());
    std::uint32_t id = 0;
    std::uint8_t* data = nullptr;
    ASSERT_TRUE(pool.takeBuffer(id, data));
    // Buffers lie 4124 bytes apart, with the data area 16 bytes in: id 2 would start at 8264.
    EXPECT_EQ(data, memory.data() + std::size_t{id} * 4124 + 16);
    EXPECT_EQ(pool.freeCount(), 7u);
    // Relies on takeBuffer() having given out an id other than 3.
    pool.release(3);  // already free
    pool.release(8);  // no such buffer
    EXPECT_EQ(pool.freeCount(), 7u);
    pool.release(id);
    EXPECT_EQ(pool.freeCount(), 8u);
}
