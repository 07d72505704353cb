/*
 * Checks how Export works out the look of a scribble from three sources: a default, a table keyed
 * by attribute class name, and an InkDisplayAttribute on the scribble itself. The look starts from
 * the default, then the scribble's attributes are walked in order and each matching table entry
 * overrides the parts it sets, until an InkDisplayAttribute ends the walk. The default and the
 * table outlive a single call, so the fixture puts both back around every test.
 */
#include "export/lumcoreexp/Export.h"

#include <gtest/gtest.h>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting empties the table but keeps the default, so the default has to be cleared by a
        // call of its own. An empty handle brings back the built-in colour and width 1.
        Export::resetDisplayAttributes();
        Export::setDefaultDisplayAttribute({});
    }
    // Clearing afterwards as well keeps these settings from reaching other tests in the same
    // process.
    void TearDown() override { SetUp(); }

    // Attributes are added in the order listed, which matters because later ones override earlier
    // ones.
    static Scribble scribbleWith(std::initializer_list<Handle<Attribute>> attributes) {
        Scribble scribble;
        AttributeSet set;
        for (const auto& a : attributes) {
            set.addAttribute(a);
        }
        scribble.setAttributes(set);
        return scribble;
    }
    // Sets the width and leaves the colour marked as default, so an entry made from it must not
    // change the colour of a look.
    static Handle<InkDisplayAttribute> widthOnly(int width) {
        auto a = makeHandle<InkDisplayAttribute>();
        a->setWidth(width);
        return a;
    }
    static Handle<InkDisplayAttribute> colourOnly(const Color& colour) {
        auto a = makeHandle<InkDisplayAttribute>();
        a->setColor(colour);
        return a;
    }
};

// The class names serve as the keys of Export's table.
const char* highlight = HighlightAttribute::className;
const char* label = TextNoteAttribute::className;

TEST_F(ExportTest, EmptyTableGivesTheDefault) {
    const auto look = Export::getDisplayAttribute(scribbleWith({makeHandle<HighlightAttribute>()}));
    EXPECT_EQ(look->getColor(), InkDisplayAttribute::getDefaultColor());
    EXPECT_EQ(look->getWidth(), 1);
    // The explicit std::string selects the lookup by class name, which gives an empty handle when
    // there is no entry, whereas the lookup by scribble falls back to the default.
    EXPECT_FALSE(Export::getDisplayAttribute(std::string(highlight)));
}

TEST_F(ExportTest, ClassEntriesApplyOnlyTheirChosenPartsInScribbleOrder) {
    Export::setDefaultDisplayAttribute(makeHandle<InkDisplayAttribute>(Color(1, 2, 3), 2));
    Export::setDisplayAttribute(highlight, widthOnly(5));
    Export::setDisplayAttribute(label, colourOnly(Color(200, 0, 0)));

    // The highlight entry sets a width alone, so the colour still comes from the default. The
    // label entry plays no part, as this scribble has no text note.
    auto look = Export::getDisplayAttribute(scribbleWith({makeHandle<HighlightAttribute>()}));
    EXPECT_EQ(look->getColor(), Color(1, 2, 3));
    EXPECT_EQ(look->getWidth(), 5);

    Export::setDisplayAttribute(label, makeHandle<InkDisplayAttribute>(Color(9, 9, 9), 7));
    // Both entries match now. The width goes from 2 to 5 with the highlight and then to 7 with the
    // note, which comes later.
    look = Export::getDisplayAttribute(
        scribbleWith({makeHandle<HighlightAttribute>(), makeHandle<TextNoteAttribute>()}));
    EXPECT_EQ(look->getColor(), Color(9, 9, 9));
    EXPECT_EQ(look->getWidth(), 7);
}

TEST_F(ExportTest, OwnAttributeEndsTheWalkEvenWithoutFlags) {
    Export::setDisplayAttribute(highlight, makeHandle<InkDisplayAttribute>(Color(0, 0, 255), 4));
    Export::setDisplayAttribute(label, makeHandle<InkDisplayAttribute>(Color(0, 255, 0), 6));
    // The bare attribute in the middle changes nothing but still stops the walk, so the green, 6
    // wide label entry after it is not applied.
    auto look = Export::getDisplayAttribute(
        scribbleWith({makeHandle<HighlightAttribute>(), makeHandle<InkDisplayAttribute>(),
                      makeHandle<TextNoteAttribute>()}));
    EXPECT_EQ(look->getColor(), Color(0, 0, 255));
    EXPECT_EQ(look->getWidth(), 4);

    // An own attribute that sets just the colour replaces the blue and keeps the width of 4 from
    // the highlight entry.
    look = Export::getDisplayAttribute(
        scribbleWith({makeHandle<HighlightAttribute>(), colourOnly(Color(7, 7, 7))}));
    EXPECT_EQ(look->getColor(), Color(7, 7, 7));
    EXPECT_EQ(look->getWidth(), 4);
}

TEST_F(ExportTest, GettersHandOutIndependentCopies) {
    auto given = widthOnly(3);
    Export::setDisplayAttribute(highlight, given);
    // Changing the handle after passing it in must not reach the table, so the setter has to store
    // a copy.
    given->setWidth(9);
    auto got = Export::getDisplayAttribute(std::string(highlight));
    EXPECT_EQ(got->getWidth(), 3);
    EXPECT_TRUE(got->isDefaultColor()) << "the set-flags survive the copy";
    got->setWidth(8);
    EXPECT_EQ(Export::getDisplayAttribute(std::string(highlight))->getWidth(), 3);

    auto def = Export::getDefaultDisplayAttribute();
    def->setWidth(6);
    EXPECT_EQ(Export::getDefaultDisplayAttribute()->getWidth(), 1);
    // The look is built up from the default, so handing out the default object itself would let
    // this call change it.
    Export::getDisplayAttribute(scribbleWith({makeHandle<HighlightAttribute>()}))->setWidth(5);
    EXPECT_EQ(Export::getDefaultDisplayAttribute()->getWidth(), 1);
}

TEST_F(ExportTest, SetDisplayAttributesMergesAndResetClears) {
    Export::setDisplayAttribute(highlight, widthOnly(3));
    Export::setDefaultDisplayAttribute(widthOnly(2));
    HashTable<Handle<InkDisplayAttribute>> table;
    table.put(label, widthOnly(4));
    // An empty handle in the table becomes an entry with no flags set, not a missing one.
    table.put("lumora.util.Nothing", {});
    Export::setDisplayAttributes(table);
    // This entry is not in the new table, so its survival shows that the tables are merged and not
    // replaced.
    EXPECT_EQ(Export::getDisplayAttribute(std::string(highlight))->getWidth(), 3);
    EXPECT_EQ(Export::getDisplayAttribute(std::string(label))->getWidth(), 4);
    EXPECT_EQ(Export::getDisplayAttribute(std::string("lumora.util.Nothing"))->getFlags(), 0);

    Export::resetDisplayAttributes();
    EXPECT_FALSE(Export::getDisplayAttribute(std::string(highlight)));
    EXPECT_EQ(Export::getDefaultDisplayAttribute()->getWidth(), 2);
}

}  // namespace
}  // namespace Lumora
