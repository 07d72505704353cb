/*
 * Checks how the pad types are loaded from the registry, looked up by index and asked for the
 * current one. The tests seed or remove registry entries first and then call CPadTypes::Load.
 * Loading needs at least one type and a current name, but whether that name matches a type shows
 * only in get_CurrentType.
 */
#include "quenby/archive/PadTypes.h"

#include "quenby/archive/tests/ArchiveFixture.h"

using namespace zoq::platform::com;
using namespace quenby::test;

namespace {

class PadTypesTest : public ArchiveFixture {};

// The type must not be null, so ItemIndexes calls this only after a successful lookup.
std::string nameOf(const std::shared_ptr<CPadType>& type) {
    std::string name;
    type->get_Name(&name);
    return name;
}

TEST_F(PadTypesTest, LoadFailsWithoutTypesOrCurrentName) {
    HRESULT hr = S_OK;
    archiveKey().deleteTree(quenby::keys::kPadTypes);
    EXPECT_EQ(CPadTypes::Load(&hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);

    // Now there is a current name but no type; the next step has a type but no current name.
    // Either lack alone makes Load fail.
    seedCurrentType("Letter");  // a key without subkeys
    EXPECT_EQ(CPadTypes::Load(&hr), nullptr);

    seedPadType("Letter", "Letter", 1, 1);
    archiveKey(quenby::keys::kPadTypes).deleteValue("");
    EXPECT_EQ(CPadTypes::Load(&hr), nullptr);

    // And with it the Application fails.
    EXPECT_EQ(CApplication::Create(services_, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    // A caller that asks for no result gets the same answer, not a crash.
    EXPECT_EQ(CApplication::Create(services_, nullptr), nullptr);
}

TEST_F(PadTypesTest, DuplicatesAndNamelessSubkeys) {
    seedPadType("B second", "Letter", 1, 1);  // enumerates after "A4", before "Letter"
    seedPadType("Nameless", "", 5, 5);
    HRESULT hr = E_FAIL;
    auto types = CPadTypes::Load(&hr);
    ASSERT_TRUE(types);
    std::int32_t count = 0;
    types->get_Count(&count);
    // "A4", "B second" and "Letter" count; the "Nameless" subkey is left out, while a duplicate
    // name stays in.
    EXPECT_EQ(count, 3);

    std::shared_ptr<CPadType> current;
    ASSERT_EQ(types->get_CurrentType(&current), S_OK);
    std::int32_t width = 0;
    current->get_PadWidth(&width);
    EXPECT_EQ(width, 1);  // the first "Letter" in list order
}

TEST_F(PadTypesTest, ItemIndexes) {
    HRESULT hr = E_FAIL;
    auto types = CPadTypes::Load(&hr);
    ASSERT_TRUE(types);
    // Indexes count from 1, so 2 is "Letter", the last of the two types. 0 and -7 give the first
    // type, and 3, past the end, fails.
    struct Case {
        Variant index;
        HRESULT result;
        std::string name;
    } cases[] = {
        {Variant::fromI2(2), S_OK, "Letter"},        {Variant::fromI4(0), S_OK, "A4"},
        {Variant::fromI4(-7), S_OK, "A4"},           {Variant::fromI4(3), E_FAIL, ""},
        {Variant::other(VT_BSTR), E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        std::shared_ptr<CPadType> type;
        EXPECT_EQ(types->get_Item(c.index, &type), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(nameOf(type), c.name);
        }
    }
    EXPECT_EQ(types->get_Item(Variant::fromI4(1), nullptr), E_POINTER);
}

TEST_F(PadTypesTest, PutCurrentTypeWritesTheRegistry) {
    HRESULT hr = E_FAIL;
    auto types = CPadTypes::Load(&hr);
    ASSERT_TRUE(types);
    // Names are matched by case, and a refused name leaves the registry as it was.
    EXPECT_EQ(types->put_CurrentType("a4"), E_INVALIDARG);
    EXPECT_EQ(archiveKey(quenby::keys::kPadTypes).queryString(""), "Letter");

    EXPECT_EQ(types->put_CurrentType("A4"), S_OK);
    EXPECT_EQ(archiveKey(quenby::keys::kPadTypes).queryString(""), "A4");
    std::shared_ptr<CPadType> current;
    ASSERT_EQ(types->get_CurrentType(&current), S_OK);
    EXPECT_EQ(nameOf(current), "A4");
}

TEST_F(PadTypesTest, UnmatchedCurrentNameFails) {
    seedCurrentType("Legal");
    HRESULT hr = E_FAIL;
    auto types = CPadTypes::Load(&hr);
    // Load accepts a current name that no type has.
    ASSERT_TRUE(types);
    std::shared_ptr<CPadType> current;
    EXPECT_EQ(types->get_CurrentType(&current), E_FAIL);
}

}  // namespace
