/*
 * Checks in-place byte reversal of single values and arrays, including the status, the untouched
 * data and the warning when the element size is not supported.
 */
#include "recognition/engine/common/ByteSwap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "recognition/engine/testsupport/LogCapture.h"

namespace {

TEST(ByteSwapTest, ReversesTwoFourAndEightByteValues) {
    uint16_t a = 0x1234;
    uint32_t b = 0x12345678;
    uint64_t c = 0x0102030405060708;
    EXPECT_EQ(SwapBytes(&a, 2), REC_SUCCESS);
    EXPECT_EQ(SwapBytes(&b, 4), REC_SUCCESS);
    EXPECT_EQ(SwapBytes(&c, 8), REC_SUCCESS);
    EXPECT_EQ(a, 0x3412);
    EXPECT_EQ(b, 0x78563412u);
    EXPECT_EQ(c, 0x0807060504030201u);
}

TEST(ByteSwapTest, OtherSizesAreRefusedWithAWarning) {
    zoq::test::LogCapture log;
    uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(SwapBytes(bytes, 3), REC_INVALID_ARGUMENT);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_TRUE(log.contains("Warning, wrong size was passed to the swap function.\n"));
}

// The element size comes before the count: 2, 3 means three two-byte values.
TEST(ByteSwapTest, ArrayStopsAtTheFirstFailure) {
    uint16_t values[3] = {0x0102, 0x0304, 0x0506};
    EXPECT_EQ(SwapBytesArray(values, 2, 3), REC_SUCCESS);
    EXPECT_EQ(values[0], 0x0201);
    EXPECT_EQ(values[2], 0x0605);

    // Six bytes form two elements of the refused size 3, so a loop that went on after the failure
    // would log two warnings instead of one.
    zoq::test::LogCapture log;
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(SwapBytesArray(bytes, 3, 2), REC_INVALID_ARGUMENT);
    EXPECT_EQ(log.all().size(), 1u);  // the second value was never tried
    EXPECT_EQ(bytes[0], 1);
}

}  // namespace
