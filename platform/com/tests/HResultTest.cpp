#include <gtest/gtest.h>

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

using namespace zoq::platform::com;

TEST(HResultTest, NamesRoundTrip) {
    for (HRESULT hr : {S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_POINTER, E_OUTOFMEMORY,
                       static_cast<HRESULT>(0x80070002)}) {
        EXPECT_EQ(hresultFromName(hresultName(hr)), hr) << hresultName(hr);
    }
    EXPECT_EQ(hresultName(E_INVALIDARG), "E_INVALIDARG");
    EXPECT_EQ(hresultName(static_cast<HRESULT>(0x80070002)), "HRESULT_0x80070002");
    EXPECT_EQ(hresultFromName("HRESULT_0x"), std::nullopt);
    EXPECT_EQ(hresultFromName("HRESULT_0x12G4"), std::nullopt);
    EXPECT_EQ(hresultFromName("E_NOPE"), std::nullopt);
}

TEST(VariantTest, OnlyTwoAndFourByteIntegersCount) {
    EXPECT_EQ(Variant::fromI2(-2).integer(), -2);
    EXPECT_EQ(Variant::fromI4(70000).integer(), 70000);
    EXPECT_EQ(Variant::other(VT_BSTR).integer(), std::nullopt);
    EXPECT_EQ(Variant::fromI4Array({1}).integer(), std::nullopt);

    EXPECT_EQ(Variant::fromI2Array({-1, 2}).integerArray(), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(Variant::fromI4Array({0, 2}).integerArray(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(Variant::fromI4(0).integerArray(), std::nullopt);
}
