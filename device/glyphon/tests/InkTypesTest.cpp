/*
 * Checks the collection of ink types, their attributes and their applications against the registry
 * keys that store them. A test usually seeds keys through typeKey or storeMemo, loads a collection
 * with CInkTypes::load(), works on it through the COM-style interfaces and then reads the raw keys
 * or loads a second collection. The two views are separate: a type or application added to a
 * collection stays in memory until it is saved, so several tests check the registry and the loaded
 * objects in turn. Positions count from 1, and failures are compared as exact HRESULT values.
 */
#include <gtest/gtest.h>

#include "device/glyphon/inktypes/InkTypes.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

using namespace glyphon;
namespace reg = zoq::platform::registry;
namespace com = zoq::platform::com;

namespace {

// Held as a std::string so that subkey paths can be built with + from literals.
const std::string kTypesKey(kInkTypesKey);

class InkTypesTest : public ::testing::Test {
protected:
    // Creates the key or opens the existing one, so it serves for seeding and for reading back. A
    // check that a key is absent has to use RegKey::open instead, since this call would create it.
    reg::RegKey typeKey(const std::string& name) {
        return reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kTypesKey + "\\" + name);
    }
    // A stored type "Memo" with two applications, the second its default in
    // other letter case.
    void storeMemo() {
        reg::RegKey memo = typeKey("Memo");
        // The value with the empty name is the key's default value, which is loaded as the type's
        // description.
        memo.setString("", "Memos");
        memo.setDword("Prompt Launch", 1);
        memo.setString("Default Application", "WRITER");
        reg::RegKey apps = memo.createSubKey("Applications");
        apps.setString("Viewer", "viewer %1");
        apps.setString("Writer", "writer %1");
    }
    std::shared_ptr<IInkType> item(IInkTypes& types, std::int32_t index) {
        std::shared_ptr<IInkType> type;
        // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void. The
        // index is printed to tell calls in a loop apart.
        EXPECT_EQ(types.get_Item(Variant::fromI4(index), &type), S_OK) << index;
        return type;
    }
    static std::string nameOf(IAppInfo& app) {
        Bstr name;
        app.get_Name(&name);
        return name.str();
    }

    zoq::test::TempHome home_;
};

}  // namespace

TEST_F(InkTypesTest, AMissingKeyGivesAnEmptyCollection) {
    auto types = CInkTypes::load();
    // Starts at -1 so that the 0 below proves the call wrote the count.
    std::int32_t count = -1;
    ASSERT_EQ(types->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    std::shared_ptr<IInkType> type;
    EXPECT_EQ(types->get_Item(Variant::fromI4(1), &type), E_FAIL);
    EXPECT_EQ(types->get_Count(nullptr), E_POINTER);
}

TEST_F(InkTypesTest, ItemLooksUpByPositionFromOne) {
    typeKey("Alpha");
    typeKey("beta");
    auto types = CInkTypes::load();
    Bstr name;
    // Zero and negative positions give the first item; only positions past the end fail, as 3 does
    // below for two types.
    for (std::int32_t index : {1, 0, -3}) {
        item(*types, index)->get_Name(&name);
        EXPECT_EQ(name.str(), "Alpha") << index;
    }
    item(*types, 2)->get_Name(&name);
    EXPECT_EQ(name.str(), "beta");

    std::shared_ptr<IInkType> type;
    EXPECT_EQ(types->get_Item(Variant::fromI4(3), &type), E_FAIL);
    // The variant must hold an I4: an I2 of 1 is refused although its value would be a valid
    // position.
    EXPECT_EQ(types->get_Item(Variant::fromI2(1), &type), com::E_INVALIDARG);
    EXPECT_EQ(types->get_Item(Variant::fromBstr("Alpha"), &type), com::E_INVALIDARG);
    EXPECT_EQ(types->get_Item(Variant::fromI4(1), nullptr), E_POINTER);
}

TEST_F(InkTypesTest, AddingRefusesAnExactDuplicateOnly) {
    auto types = CInkTypes::load();
    std::shared_ptr<IInkType> first, again, other;
    ASSERT_EQ(types->AddInkType("Notes", &first), S_OK);
    EXPECT_EQ(types->AddInkType("Notes", &again), com::E_NAME_IN_USE);
    EXPECT_EQ(again, nullptr);
    // Names of types and applications are compared with regard to case, unlike attribute names and
    // the stored default application, which match in any letter case.
    EXPECT_EQ(types->AddInkType("NOTES", &other), S_OK);

    std::shared_ptr<IAppInfo> app, dup;
    ASSERT_EQ(first->AddAppInfo("Editor", &app), S_OK);
    EXPECT_EQ(first->AddAppInfo("Editor", &dup), com::E_NAME_IN_USE);
    EXPECT_EQ(first->AddAppInfo("editor", &dup), S_OK);
}

TEST_F(InkTypesTest, LoadsDescriptionAttributesApplicationsAndDefault) {
    storeMemo();
    // This type has neither a default value nor applications, so it covers the fallbacks checked
    // further down.
    typeKey("Plain").setDword("Protected", 5);
    auto types = CInkTypes::load();
    auto memo = item(*types, 1);
    Bstr text;
    memo->get_Description(&text);
    EXPECT_EQ(text.str(), "Memos");
    item(*types, 2)->get_Description(&text);
    EXPECT_EQ(text.str(), "Plain");  // no default value: the name

    Variant value;
    ASSERT_EQ(memo->get_Attribute("prompt launch", &value), S_OK);
    // A registry DWORD comes back as an I4 variant.
    EXPECT_EQ(value, Variant::fromI4(1));

    std::int32_t count = 0;
    memo->get_Count(&count);
    EXPECT_EQ(count, 2);
    std::shared_ptr<IAppInfo> app;
    ASSERT_EQ(memo->GetDefaultApplication(&app), S_OK);
    EXPECT_EQ(nameOf(*app), "Writer");
    app->get_CommandLine(&text);
    EXPECT_EQ(text.str(), "writer %1");

    std::int32_t isProtected = -1;
    item(*types, 2)->get_Protected(&isProtected);
    // The stored 5 is reported as 1: get_Protected gives a flag, not the raw number.
    EXPECT_EQ(isProtected, 1);
    EXPECT_EQ(item(*types, 2)->GetDefaultApplication(&app), com::CO_E_APPNOTFOUND);
}

TEST_F(InkTypesTest, AttributesKeepTheirKindsThroughASave) {
    reg::RegKey key = typeKey("Mixed");
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes of binary data do not become an attribute, so the lookup below finds nothing.
    key.setBinary("Long", eight);
    // Two bytes are read as a little-endian number: 0x34, 0x12 gives 0x1234.
    const std::uint8_t two[2] = {0x34, 0x12};
    key.setBinary("Short", two);
    auto types = CInkTypes::load();
    auto mixed = item(*types, 1);

    Variant value;
    EXPECT_EQ(mixed->get_Attribute("Long", &value), com::TYPE_E_ELEMENTNOTFOUND);
    ASSERT_EQ(mixed->get_Attribute("short", &value), S_OK);
    EXPECT_EQ(value, Variant::fromI4(0x1234));

    // The kinds put here are narrowed by the save: a true boolean is -1 in COM and returns as I4
    // -1, the I2 and the UI1 return as I4 with their values kept, and strings stay strings.
    mixed->put_Attribute("Prompt Launch", Variant::fromBool(true));
    mixed->put_Attribute("Small", Variant::fromI2(-2));
    mixed->put_Attribute("Byte", Variant::fromUI1(200));
    mixed->put_Attribute("Text", Variant::fromBstr("résumé"));
    // An object cannot be written, so it is skipped; an empty value deletes.
    mixed->put_Attribute("Object", Variant::fromDispatch(std::make_shared<com::Object>()));
    mixed->put_Attribute("Short", Variant());
    EXPECT_EQ(mixed->get_Attribute("SHORT", &value), com::TYPE_E_ELEMENTNOTFOUND);
    // Stored as 1, as the reread values show.
    mixed->put_Protected(5);
    ASSERT_EQ(types->SaveInkType(mixed.get()), S_OK);

    // Every named value was replaced, in map order, with upper-case names.
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"", "BYTE", "PROMPT LAUNCH", "PROTECTED",
                                                          "SMALL", "TEXT"}));
    // The key had no default value before; the description, which fell back to the name, is now
    // written out.
    EXPECT_EQ(key.queryString(""), "Mixed");
    // A second collection is loaded so that the values come from the registry and not from the
    // objects just saved.
    auto reread = item(*CInkTypes::load(), 1);
    const std::pair<const char*, Variant> expected[] = {
        {"Prompt Launch", Variant::fromI4(-1)}, {"small", Variant::fromI4(-2)},
        {"byte", Variant::fromI4(200)},         {"text", Variant::fromBstr("résumé")},
        {"Protected", Variant::fromI4(1)},
    };
    for (const auto& [name, want] : expected) {
        ASSERT_EQ(reread->get_Attribute(name, &value), S_OK) << name;
        EXPECT_EQ(value, want) << name;
    }
}

TEST_F(InkTypesTest, AttributeNamesUpperCaseOverTheDeviceCodePage) {
    EXPECT_EQ(attributeName("Prompt Launch"), "PROMPT LAUNCH");
    // The accented letters have capitals in the code page, even ÿ, whose capital is Ÿ; µ and ß
    // stay as they are. Characters outside the page turn into one "?" each, as the next check
    // shows.
    EXPECT_EQ(attributeName("été šœžÿ µß"), "ÉTÉ ŠŒŽŸ µß");
    EXPECT_EQ(attributeName("日本"), "??");
}

TEST_F(InkTypesTest, SetDefaultApplicationByPosition) {
    auto types = CInkTypes::load();
    std::shared_ptr<IInkType> type;
    types->AddInkType("T", &type);
    std::shared_ptr<IAppInfo> app;
    Variant value;

    // Empty list: a negative Index removes the attribute, others fail.
    type->put_Attribute("Default Application", Variant::fromBstr("Old"));
    EXPECT_EQ(type->SetDefaultApplication(Variant::fromI4(-1)), S_OK);
    EXPECT_EQ(type->get_Attribute("Default Application", &value), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(type->SetDefaultApplication(Variant::fromI4(1)), E_FAIL);

    type->AddAppInfo("One", &app);
    type->AddAppInfo("Two", &app);
    // The chosen field is the default expected after the call, so for a failing call it names the
    // default that must survive.
    struct Case {
        Variant index;
        HRESULT result;
        const char* chosen;
    };
    const Case cases[] = {
        {Variant::fromI4(2), S_OK, "Two"},   {Variant::fromI4(-1), S_OK, "One"},
        {Variant::fromI4(2), S_OK, "Two"},   {Variant::fromI4(0), S_OK, "One"},
        {Variant::fromI4(3), E_FAIL, "One"}, {Variant::fromI2(2), com::E_INVALIDARG, "One"},
    };
    // The cases run in order on the same type and build on each other. The second "Two" is there
    // so that position 0 has something to change back to "One"; the I2 case would pick "Two" if it
    // were accepted.
    for (const Case& c : cases) {
        EXPECT_EQ(type->SetDefaultApplication(c.index), c.result) << c.chosen;
        ASSERT_EQ(type->GetDefaultApplication(&app), S_OK);
        EXPECT_EQ(nameOf(*app), c.chosen);
        // The choice is also visible as an attribute holding the application's name, which is what
        // gets saved with the type.
        ASSERT_EQ(type->get_Attribute("DEFAULT APPLICATION", &value), S_OK);
        EXPECT_EQ(value, Variant::fromBstr(c.chosen));
    }
}

TEST_F(InkTypesTest, RemoveAppInfoReportsARegistryFailureAsAFailure) {
    auto types = CInkTypes::load();
    std::shared_ptr<IInkType> type;
    types->AddInkType("Fresh", &type);
    std::shared_ptr<IAppInfo> app;
    type->AddAppInfo("Tool", &app);
    // Made the default so that the end of the test can show what removal does to it.
    type->SetDefaultApplication(Variant::fromI4(1));

    // No "Applications" key yet: "file not found" as a failure, app kept.
    const HRESULT removed = type->RemoveAppInfo(app.get());
    // Win32 error 2 wrapped as an HRESULT: 0x8007 marks a failure from Win32 and the low word is
    // the code. A bare 2 would be positive and pass for success, which the next check rules out.
    EXPECT_EQ(removed, static_cast<HRESULT>(0x80070002));
    EXPECT_TRUE(FAILED(removed));
    std::int32_t count = 0;
    type->get_Count(&count);
    EXPECT_EQ(count, 1);

    app->put_CommandLine("tool --open");
    // Saving creates the missing "Applications" key, so the same removal succeeds afterwards.
    ASSERT_EQ(type->SaveAppInfo(app.get()), S_OK);
    EXPECT_EQ(typeKey("Fresh\\Applications").queryString("Tool"), "tool --open");
    ASSERT_EQ(type->RemoveAppInfo(app.get()), S_OK);
    EXPECT_FALSE(typeKey("Fresh\\Applications").queryString("Tool"));
    type->get_Count(&count);
    EXPECT_EQ(count, 0);
    std::shared_ptr<IAppInfo> stillDefault;
    ASSERT_EQ(type->GetDefaultApplication(&stillDefault), S_OK);
    // Removal takes the application out of the list and the registry, but the type still holds the
    // same object as its default.
    EXPECT_EQ(stillDefault, app);

    EXPECT_EQ(type->RemoveAppInfo(app.get()), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(type->SaveAppInfo(nullptr), E_POINTER);
    std::shared_ptr<IInkType> blank;
    // An empty name can be added but not saved, neither for the type itself nor for an application
    // under it.
    types->AddInkType("", &blank);
    blank->AddAppInfo("X", &app);
    EXPECT_EQ(blank->SaveAppInfo(app.get()), com::OLE_E_BLANK);
    EXPECT_EQ(types->SaveInkType(blank.get()), com::OLE_E_BLANK);
}

TEST_F(InkTypesTest, RemoveAndSaveAnswerForTheirOwnItemsOnly) {
    storeMemo();
    typeKey("Gone");
    auto types = CInkTypes::load();
    auto gone = item(*types, 1);
    // The key is deleted behind the collection's back. Removing the type still succeeds and
    // shortens the list, whereas RemoveAppInfo fails when its key is missing.
    ASSERT_EQ(reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTypesKey).deleteTree("Gone"),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(types->RemoveInkType(gone.get()), S_OK);
    std::int32_t count = 0;
    types->get_Count(&count);
    EXPECT_EQ(count, 1);

    // "Memo" moved up to position 1 when "Gone" was removed.
    auto memo = item(*types, 1);
    ASSERT_EQ(types->RemoveInkType(memo.get()), S_OK);
    EXPECT_FALSE(reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTypesKey + "\\Memo"));

    // A type of another collection is not an item of this one.
    auto other = CInkTypes::load();
    std::shared_ptr<IInkType> same;
    other->AddInkType("Memo2", &same);
    // Membership goes by the object, and a refused save must leave no key behind, hence the check
    // with open below.
    EXPECT_EQ(types->SaveInkType(same.get()), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(types->RemoveInkType(same.get()), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_FALSE(reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTypesKey + "\\Memo2"));
    EXPECT_EQ(types->SaveInkType(nullptr), E_POINTER);
}

TEST_F(InkTypesTest, ANameThatIsNoKeyNameTouchesNoOtherKey) {
    storeMemo();
    auto types = CInkTypes::load();
    // Joined to the types key, the second name would address the subkey of "Memo" that holds its
    // applications. Both names are accepted on adding and refused when the registry would be
    // touched.
    for (const char* name : {"\\", "Memo\\Applications"}) {
        std::shared_ptr<IInkType> odd;
        ASSERT_EQ(types->AddInkType(name, &odd), S_OK);
        odd->put_Attribute("X", Variant::fromI4(1));
        EXPECT_EQ(types->SaveInkType(odd.get()), com::E_INVALIDARG) << name;
        EXPECT_EQ(types->RemoveInkType(odd.get()), com::E_INVALIDARG) << name;
    }
    const reg::RegKey memo = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTypesKey + "\\Memo");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo.subKeyNames(), std::vector<std::string>{"Applications"});
    EXPECT_EQ(memo.openSubKey("Applications").valueNames(),
              (std::vector<std::string>{"Viewer", "Writer"}));
    std::int32_t count = 0;
    // A fresh load shows that the refused saves left no additional type behind.
    CInkTypes::load()->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(InkTypesTest, EnumeratorsWalkASnapshot) {
    storeMemo();
    auto types = CInkTypes::load();
    auto memo = item(*types, 1);
    std::shared_ptr<IEnumVARIANT> walk;
    ASSERT_EQ(memo->get__NewEnum(&walk), S_OK);
    std::shared_ptr<IAppInfo> first;
    memo->get_Item(Variant::fromI4(1), &first);
    // This works without a prior save because storeMemo has already written the "Applications"
    // key.
    ASSERT_EQ(memo->RemoveAppInfo(first.get()), S_OK);  // removed under the walk

    Variant items[2];
    std::uint32_t fetched = 0;
    // Two items arrive although the list now holds one, and the first is the removed "Viewer".
    EXPECT_EQ(walk->Next(2, items, &fetched), S_OK);
    auto app = com::ownObject<CAppInfo>(items[0].dispatch());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->name(), "Viewer");

    std::shared_ptr<IEnumVARIANT> typeWalk;
    ASSERT_EQ(types->get__NewEnum(&typeWalk), S_OK);
    EXPECT_EQ(typeWalk->Next(1, items, &fetched), S_OK);
    EXPECT_TRUE(com::isOwnClass<CInkType>(items[0].dispatch().get()));
}
