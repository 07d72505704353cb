/*
 * Checks the application object, the language resources and the loading of the library by name.
 * The tests touch things that outlive them: the bound language resources, the saved ink types and
 * an environment variable. A test that changes one of them puts it back before it ends; keep to
 * that when adding steps, or the tests after it will see the change.
 */
#include <gtest/gtest.h>

#include "device/glyphon/GlyphonLoader.h"
#include "device/glyphon/app/Application.h"
#include "device/glyphon/app/LanguageResources.h"
#include "device/glyphon/inktypes/InkTypes.h"
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/state/DuvAdedozState.h"
#include "platform/testing/TempDir.h"

using namespace glyphon;

TEST(ApplicationTest, FolderNamesAreMadeValidForTheNotepad) {
    const auto app = CApplication::create();
    struct Case {
        std::string name;
        std::string valid;
    };
    // The result is as if forbidden characters went first and leading spaces after them: ": x"
    // loses its colon, and the space then in front goes too. Trailing spaces and a leading tab
    // stay, and a name may come out empty.
    const Case cases[] = {
        {"  A:B?", "AB"},
        {": x", "x"},
        {"a ", "a "},
        {"*| :<>", ""},
        {"a\xE4\xB8\xAD"
         "b",
         "ab"},  // a character the device cannot hold
        {"", ""},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"\tx", "\tx"},
    };
    for (const Case& c : cases) {
        // A value no case expects, so an untouched output shows.
        std::string valid = "unset";
        EXPECT_EQ(app->ensureValidFolderName(c.name, &valid), S_OK);
        EXPECT_EQ(valid, c.valid) << c.name;
    }
    std::string wide;
    ASSERT_EQ(app->ensureValidFolderName(std::string(40, 'W'), &wide), S_OK);
    // Cut by drawn width, not by a count: the result fits, and one more W would not, so no more
    // than needed was cut.
    EXPECT_LT(wide.size(), 40u);
    EXPECT_TRUE(fitsInItemBitmap(wide));
    EXPECT_FALSE(fitsInItemBitmap(wide + "W"));
    EXPECT_EQ(app->ensureValidFolderName("x", nullptr), E_POINTER);
}

TEST(ApplicationTest, TheLanguageResourcesHoldTheMessageTable) {
    const auto resources = LanguageResources::current();
    ASSERT_TRUE(resources);
    ASSERT_NE(resources->getMessageID(), nullptr);
    // The getter answers a function, and the second parentheses call it.
    EXPECT_EQ(resources->getLanguage()(), 9);
    EXPECT_EQ(resources->getMessageCount()(), 33);
    struct Case {
        std::uint32_t index;
        std::uint32_t variant;
        std::int32_t entry;
    };
    // With 33 messages the last index is 32, so 33 is just past the end. The largest unsigned
    // index checks that the bounds test does not wrap; both answer 0.
    for (const Case c : {Case{5, 2, 215}, Case{5, 3, 0}, Case{33, 0, 0}, Case{0, 0, 0},
                         Case{32, 1, 212}, Case{0xFFFFFFFF, 0, 0}}) {
        EXPECT_EQ(resources->getMessageID()(c.index, c.variant), c.entry)
            << c.index << "," << c.variant;
    }
    for (const unsigned id : {165u, 166u, 167u, 168u, 203u, 209u, 211u, 212u, 214u, 215u}) {
        EXPECT_TRUE(resources->messageBitmap(id)) << id;
    }
    // Entry 164 is the unfiled folder's name, a string and no picture.
    EXPECT_FALSE(resources->messageBitmap(164));
}

TEST(ApplicationTest, WithoutTheLanguageResourcesOnlyTheUnfiledFolderFails) {
    const auto app = CApplication::create();
    std::string name;
    ASSERT_EQ(app->GetUnfiledFolder(&name), S_OK);
    EXPECT_EQ(name, "General");

    const auto bound = LanguageResources::current();
    // Only EXPECTs stand between this and the call that binds the resources again, so a failed
    // check cannot skip it.
    LanguageResources::replaceCurrent(nullptr);
    EXPECT_EQ(app->GetUnfiledFolder(&name), E_FAIL);
    std::string valid;
    EXPECT_EQ(app->ensureValidFolderName("a:b", &valid), S_OK);
    std::shared_ptr<IInkTypes> types;
    EXPECT_EQ(app->get_InkTypes(&types), S_OK);
    CDuvAdedozState state;
    CDuvAdedozMenu menu;
    std::shared_ptr<IDuvAdedozMenuItem> item;
    // A fitting menu, so the E_FAIL below can come only from the missing resources; the same menu
    // passes once they are back.
    menu.AddMenuItem("General", "", 0, 0, 0, &item);
    EXPECT_EQ(state.put_FolderMenu(&menu), E_FAIL);
    LanguageResources::replaceCurrent(bound);
    EXPECT_EQ(state.put_FolderMenu(&menu), S_OK);
}

TEST(ApplicationTest, EachApplicationKeepsItsOwnInkTypesAndManager) {
    const auto first = CApplication::create();
    std::shared_ptr<IInkTypes> a;
    std::shared_ptr<IInkTypes> b;
    ASSERT_EQ(first->get_InkTypes(&a), S_OK);
    ASSERT_EQ(first->get_InkTypes(&b), S_OK);
    EXPECT_EQ(a, b);
    std::shared_ptr<IDuvAdedozManager> m1;
    std::shared_ptr<IDuvAdedozManager> m2;
    first->get_DuvAdedozManager(&m1);
    first->get_DuvAdedozManager(&m2);
    EXPECT_EQ(m1, m2);
    std::int32_t before = 0;
    a->get_Count(&before);

    // Another writer adds a type: only a new Application reads it.
    const auto writer = CInkTypes::load();
    std::shared_ptr<IInkType> added;
    ASSERT_EQ(writer->AddInkType(Bstr("Sketch type for the application test"), &added), S_OK);
    ASSERT_EQ(writer->SaveInkType(added.get()), S_OK);

    std::int32_t count = 0;
    a->get_Count(&count);
    EXPECT_EQ(count, before);
    std::shared_ptr<IInkTypes> fresh;
    CApplication::create()->get_InkTypes(&fresh);
    fresh->get_Count(&count);
    EXPECT_EQ(count, before + 1);
    EXPECT_NE(fresh, a);
    // Taken out again so the type does not stay for later tests.
    writer->RemoveInkType(added.get());
}

TEST(ApplicationTest, ProgramsBindGlyphonByNameAndRunWithoutIt) {
    const zoq::platform::SharedLibrary library = loadGlyphonLibrary();
    ASSERT_TRUE(library);
    const auto app = createApplication(library);
    ASSERT_TRUE(app);
    std::string name;
    EXPECT_EQ(app->GetUnfiledFolder(&name), S_OK);
    EXPECT_EQ(name, "General");

    const auto menu = createObject(library, "Glyphon.DuvAdedozMenu");
    EXPECT_TRUE(std::dynamic_pointer_cast<IDuvAdedozMenu>(menu));
    const auto state = createObject(library, "Glyphon.DuvAdedozState");
    EXPECT_TRUE(std::dynamic_pointer_cast<IDuvAdedozState>(state));
    EXPECT_EQ(createObject(library, "Glyphon.NoSuchClass"), nullptr);

    zoq::test::TempDir empty;
    // Declared after `empty`, so it is destroyed first, while the folder still exists.
    zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", empty.path().string());
    const zoq::platform::SharedLibrary none = loadGlyphonLibrary();
    EXPECT_FALSE(none);
    // Both calls accept a library that did not load and answer null.
    EXPECT_EQ(createApplication(none), nullptr);
    EXPECT_EQ(createObject(none, "Glyphon.DuvAdedozMenu"), nullptr);
}
