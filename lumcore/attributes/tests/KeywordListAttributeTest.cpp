/*
 * Exercises a list that collects a page's keyword-labelled scribbles and then keeps itself
 * current. The first keywords() call that finds entries builds the list; from then on, additions,
 * deletions and attribute changes on that page update it until deactivate(). The fixture supplies
 * a page mixing keyword, to-do and unlabelled scribbles, which the tests change by index. The
 * remaining tests cover clones and what happens when the list or the page goes away first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/KeywordListAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/attributes/tests/InkScribble.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using test::inkScribble;

// A loose scribble carrying the label, as a reader would leave it.
Scribble labelled(std::int64_t time, const Handle<Attribute>& label) {
    Scribble scribble = inkScribble(time);
    AttributeSet attributes;
    attributes.addAttribute(label);
    scribble.setAttributes(attributes);
    return scribble;
}

// Reduces the entries to their texts so that a whole list can be compared, order included, in one
// check.
std::vector<std::string> texts(const HandleVector<KeywordListAttribute::Keyword>& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (std::int32_t i = 0; i < list.size(); ++i) {
        out.push_back(list.at(i)->keyword->getText());
    }
    return out;
}

using Texts = std::vector<std::string>;

// Keywords sit at indices 0, 2 and 4. Index 1 has no label and index 3 has a to-do label, which
// must not be collected.
struct KeywordListFixture : ::testing::Test {
    KeywordListFixture() {
        page.addScribble(labelled(1, makeHandle<KeywordAttribute>("one")));
        page.addScribble(inkScribble(2));
        page.addScribble(labelled(3, makeHandle<KeywordAttribute>("two")));
        page.addScribble(labelled(4, makeHandle<ToDoAttribute>("task", 0)));
        page.addScribble(labelled(5, makeHandle<KeywordAttribute>("three")));
    }
    Page page;
};

TEST_F(KeywordListFixture, FollowsThePage) {
    KeywordListAttribute list;
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "two", "three"}));
    // The second entry belongs to the third scribble, as the unlabelled one between them is
    // skipped.
    EXPECT_EQ(list.keywords(page).at(1)->scribble, page.scribbleAt(2));
    // Once built, the argument is ignored.
    EXPECT_EQ(texts(list.keywords(Page())), (Texts{"one", "two", "three"}));

    page.addScribble(labelled(6, makeHandle<KeywordAttribute>("four")));
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "two", "three", "four"}));

    page.deleteScribbleAt(2);
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "three", "four"}));

    // A relabelled scribble keeps the entry made with its old label.
    const Scribble first = page.scribbleAt(0);
    KeywordAttribute::editAttributeOn(page, first, "uno");
    EXPECT_EQ(KeywordAttribute::getKeywordAttribute(first)->getText(), "uno");
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "three", "four"}));

    // Unlabelling drops the entry; labelling a plain scribble appends one.
    Scribble three = page.scribbleAt(page.scribbleCount() - 2);
    // With "two" deleted and "four" added the page holds five scribbles, so the count minus 2 is
    // index 3, the scribble labelled "three".
    AttributeSet attributes = three.getAttributes();
    attributes.removeAttributeSetOfClass(KeywordAttribute::className);
    three.setAttributes(attributes);
    // The page is told of the change explicitly, since the list follows the page's notifications.
    page.notifyScribbleAttributeChanged(three);
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "four"}));

    Scribble plain = page.scribbleAt(1);
    AttributeSet label;
    label.addAttribute(makeHandle<KeywordAttribute>("five"));
    plain.setAttributes(label);
    page.notifyScribbleAttributeChanged(plain);
    // The scribble is second on the page, yet its entry comes last: after building, new entries
    // are appended in the order of labelling, not in page order.
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "four", "five"}));

    // Taking the label off through the helper drops its entry too.
    KeywordAttribute::removeAttributeFrom(page, plain);
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "four"}));

    // Deactivating keeps the entries collected so far but stops following the page, so "late"
    // never appears.
    list.deactivate();
    page.addScribble(labelled(7, makeHandle<KeywordAttribute>("late")));
    EXPECT_EQ(texts(list.keywords(page)), (Texts{"one", "four"}));
}

TEST_F(KeywordListFixture, ClonesStartEmptyAndUnbuiltListsIgnoreDeactivate) {
    KeywordListAttribute list;
    list.deactivate();
    list.keywords(page);
    const Handle<KeywordListAttribute> copy(list.clone());
    ASSERT_TRUE(copy);
    // The original has three entries by now. Zero for an empty page shows that the clone took over
    // none of them.
    EXPECT_EQ(copy->keywords(Page()).size(), 0);
    EXPECT_EQ(copy->marshall(page).length(), 0U);
}

TEST_F(KeywordListFixture, DestroyedListLeavesThePageClean) {
    Page earlier;
    {
        auto list = makeHandle<KeywordListAttribute>();
        // Unbuilt over an empty page, then built over the fixture's: the
        // listener stays on both.
        EXPECT_EQ(list->keywords(earlier).size(), 0);
        // The empty page left the list unbuilt, so this call still accepts a different page,
        // whereas a built list ignores its argument.
        EXPECT_EQ(list->keywords(page).size(), 3);
    }
    // The list is gone by now. A listener still registered on either page would be called on a
    // destroyed object by these changes.
    page.addScribble(labelled(8, makeHandle<KeywordAttribute>("after")));
    page.deleteScribbleAt(0);
    earlier.addScribble(labelled(9, makeHandle<KeywordAttribute>("after")));
    // Five scribbles from the fixture, one added and one deleted.
    EXPECT_EQ(page.scribbleCount(), 5);
}

TEST_F(KeywordListFixture, ListKeepsItsPageAlive) {
    auto list = makeHandle<KeywordListAttribute>();
    {
        Page temporary;
        temporary.addScribble(labelled(1, makeHandle<KeywordAttribute>("only")));
        EXPECT_EQ(list->keywords(temporary).size(), 1);
    }
    // The Page variable is already out of scope, so the list must hold on to the page to detach
    // from it. The second call has nothing left to do and must be harmless.
    list->deactivate();
    list->deactivate();
    // The one entry comes from the vanished page; the fixture's page would have given three.
    EXPECT_EQ(list->keywords(page).size(), 1);
}

}  // namespace
}  // namespace Lumora
