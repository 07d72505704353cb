/*
 * Checks the HRESULT helpers, the Variant readers and conversions, and the enumerator over a
 * snapshot of objects. The Variant tests build values through the factories and compare what the
 * readers answer, including refusals for the wrong kind. The enumerator test is one sequence in
 * which each call starts from the position the previous one left, so its steps cannot be reordered
 * freely.
 */
#include <gtest/gtest.h>

#include "platform/com/EnumVariant.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

using namespace zoq::platform::com;

TEST(HResultTest, NamesRoundTrip) {
    // The last code has no name of its own and goes through the hexadecimal form, so both
    // spellings are covered.
    for (HRESULT hr : {S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_POINTER, E_OUTOFMEMORY,
                       static_cast<HRESULT>(0x80070002)}) {
        EXPECT_EQ(hresultFromName(hresultName(hr)), hr) << hresultName(hr);
    }
    EXPECT_EQ(hresultName(E_INVALIDARG), "E_INVALIDARG");
    EXPECT_EQ(hresultName(static_cast<HRESULT>(0x80070002)), "HRESULT_0x80070002");
    // A prefix without digits, a digit that is not hexadecimal and an unknown name each give
    // nullopt, not some failure code.
    EXPECT_EQ(hresultFromName("HRESULT_0x"), std::nullopt);
    EXPECT_EQ(hresultFromName("HRESULT_0x12G4"), std::nullopt);
    EXPECT_EQ(hresultFromName("E_NOPE"), std::nullopt);
}

TEST(VariantTest, OnlyTwoAndFourByteIntegersCount) {
    EXPECT_EQ(Variant::fromI2(-2).integer(), -2);
    EXPECT_EQ(Variant::fromI4(70000).integer(), 70000);
    // The tag decides, not the payload: this value has a zero scalar, yet it is no integer. An
    // array of one element does not count as one either.
    EXPECT_EQ(Variant::other(VT_BSTR).integer(), std::nullopt);
    EXPECT_EQ(Variant::fromI4Array({1}).integer(), std::nullopt);

    EXPECT_EQ(Variant::fromI2Array({-1, 2}).integerArray(), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(Variant::fromI4Array({0, 2}).integerArray(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(Variant::fromI4(0).integerArray(), std::nullopt);
}

TEST(HResultTest, Win32ErrorsBecomeFailures) {
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    // A Win32 code gets the failure bit and facility 7 in front: 0x80000000 + 0x70000 + 2 is
    // 0x80070002. Zero stays S_OK, and a value that is already a failure HRESULT passes unchanged.
    EXPECT_EQ(HRESULT_FROM_WIN32(2), static_cast<HRESULT>(0x80070002));
    EXPECT_TRUE(FAILED(HRESULT_FROM_WIN32(5)));
    EXPECT_EQ(HRESULT_FROM_WIN32(E_FAIL), E_FAIL);
    EXPECT_EQ(hresultName(TYPE_E_ELEMENTNOTFOUND), "TYPE_E_ELEMENTNOTFOUND");
    EXPECT_EQ(hresultFromName(hresultName(E_NAME_IN_USE)), E_NAME_IN_USE);
}

TEST(VariantTest, ConvertsToI4AsTheAutomationConversionDoes) {
    struct Case {
        Variant value;
        std::optional<std::int32_t> expected;
    };
    // The halves -2.5 and 3.5 go to the even neighbours -2 and 4. "12abc" fails on its characters,
    // while "99999999999" parses and fails on the 32-bit range.
    const Case cases[] = {
        {Variant(), 0},
        {Variant::fromI2(-7), -7},
        {Variant::fromUI1(200), 200},
        {Variant::fromBool(true), -1},
        {Variant::fromBool(false), 0},
        {Variant::fromBstr(" 42 "), 42},
        {Variant::fromBstr("-2.5"), -2},
        {Variant::fromBstr("3.5"), 4},
        {Variant::fromBstr("12abc"), std::nullopt},
        {Variant::fromBstr(""), std::nullopt},
        {Variant::fromBstr("99999999999"), std::nullopt},
        {Variant::fromDispatch(std::make_shared<Object>()), std::nullopt},
        {Variant::fromUI1Array({1, 2}), std::nullopt},
        {Variant::other(5), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toI4(), c.expected) << "type " << c.value.vt();
    }
    EXPECT_EQ(Variant::fromUI1Array({0, 255}).bytes(), (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ(Variant::fromUI1Array({1}).vt(), VT_ARRAY | VT_UI1);
    // A null string still counts as a VT_BSTR, so the optional holds a value and may be
    // dereferenced.
    EXPECT_TRUE(Variant::fromBstr(Bstr()).bstr()->isNull());
    EXPECT_EQ(Variant::fromI4(1).dispatch(), nullptr);
}

namespace {
// Two unrelated classes, so that a cast to the wrong one must fail. Object's virtual destructor is
// what lets dynamic_cast tell them apart.
struct Thing : virtual Object {};
struct Other : virtual Object {};
}  // namespace

TEST(EnumVariantTest, WalksASnapshotAndReachesOwnObjects) {
    auto first = std::make_shared<Thing>();
    std::vector<std::shared_ptr<Object>> objects{first, std::make_shared<Other>()};
    auto walk = snapshotOf(objects);
    objects.clear();  // the collection changes under the walk

    Variant items[3];
    // Starts at a value Next must overwrite, so a count left unwritten would show.
    std::uint32_t fetched = 9;
    // Three are asked for and two exist: S_FALSE reports the shortfall, yet both objects are
    // delivered.
    EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(ownObject<Thing>(items[0].dispatch()), first);
    EXPECT_EQ(ownObject<Thing>(items[1].dispatch()), nullptr);
    EXPECT_TRUE(isOwnClass<Other>(items[1].dispatch().get()));

    std::shared_ptr<IEnumVARIANT> copy;
    // The walk is at its end by now; without Reset, Skip(1) would find nothing to skip.
    ASSERT_EQ(walk->Reset(), S_OK);
    EXPECT_EQ(walk->Skip(1), S_OK);
    ASSERT_EQ(walk->Clone(&copy), S_OK);
    // The clone starts at the walk's position, past the first object, and so delivers the second.
    // The count pointer may be null here, where a single item is asked for.
    EXPECT_EQ(copy->Next(1, items, nullptr), S_OK);
    EXPECT_TRUE(isOwnClass<Other>(items[0].dispatch().get()));
    EXPECT_EQ(walk->Skip(2), S_FALSE);
    EXPECT_EQ(walk->Next(1, nullptr, nullptr), E_POINTER);
}
