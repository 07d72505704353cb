/*
 * These tests run a whole form over pages of ink and check what the form adds to its single
 * fields: cleaning recognised text by type, keeping one tick per exclusive group, giving ink that
 * straddles two boxes to one field, and finding the neighbours of a box. Most build a page set
 * with scribbles at box centres, add fields in a chosen order and call recognize(). Field order
 * matters throughout, since it decides groups, ties and which field is recomputed. Text results
 * come from a fake recogniser that must be told its answers first.
 */
#include "lumcore/forms/FormBase.h"

#include <gtest/gtest.h>

#include "lumcore/io/IOProgress.h"
#include "lumcore/model/BoundingBoxRegion.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "lumcore/recognition/tests/VornTestSupport.h"

namespace Lumora {
namespace {

using test::scribbleThrough;

BoundingBox box(float lx, float ly, float ux, float uy) {
    return BoundingBox(lx, ly, ux, uy);
}

// Turns a box into a vector so that a mismatch prints the four numbers.
std::vector<float> corners(const BoundingBox& b) {
    return {b.lx(), b.ly(), b.ux(), b.uy()};
}

// A form that counts its recompute calls.
struct CountingForm : FormBase {
    using FormBase::FormBase;
    // Counts the call and then forwards it, so the form behaves just as FormBase does.
    bool recompute(const BoundingBox& b, InkArray<Scribble>& s, BoundingBoxRegion& r) override {
        ++recomputes;
        return FormBase::recompute(b, s, r);
    }
    int recomputes = 0;
};

struct Progress : IOListener {
    void start() override {}
    void progress(const IOProgress& p) override { messages.push_back(p.message()); }
    void finish() override {}
    std::vector<std::string> messages;
};

class FormBaseTest : public ::testing::Test {
protected:
    ~FormBaseTest() override { Recognition::cleanUp(); }

    // One page with a scribble in each of the given boxes' centres, written at
    // the given times.
    static PageSet pagesWith(const std::vector<std::pair<BoundingBox, std::int64_t>>& ink) {
        Page page;
        for (const auto& [b, time] : ink) {
            const float x = (b.lx() + b.ux()) / 2;
            const float y = (b.ly() + b.uy()) / 2;
            // Each scribble is a stroke 0.01 wide at the centre, short enough to stay within its
            // own box.
            page.addScribble(scribbleThrough({{x, y}, {x + 0.01f, y}}, time));
        }
        PageSet pages;
        // An empty page comes first, so the ink lies on page index 1. A form that ignored the
        // index would find nothing.
        pages.addPage(Page());
        pages.addPage(page);
        return pages;
    }

    test::FakeVornInstall vorn{FAKE_VORN};
};

TEST_F(FormBaseTest, ValuesAreCleanedByType) {
    // Number and currency fields keep the digits: "-3.5" gives "35" and "$1,250.00" gives
    // "125000". "abc" has no digit to keep and stays whole instead of becoming empty. A VARCHAR
    // loses its quote, while the stamp field keeps the one in "1'2".
    const struct {
        Handle<Field> field;
        const char* recognized;
        const char* value;
    } cases[] = {
        {makeHandle<StringField>(12, 0, box(0, 0, 2, 2), "S", "", 30), "it's", "its"},
        {makeHandle<StringField>(-1, 0, box(0, 0, 2, 2), "S", "", 30), "''", "''"},
        {makeHandle<NumberField>(4, 0, box(0, 0, 2, 2), "N", ""), "-3.5", "35"},
        {makeHandle<NumberField>(4, 0, box(0, 0, 2, 2), "N", ""), "abc", "abc"},
        {makeHandle<CurrencyField>(605, 0, box(0, 0, 2, 2), "C", ""), "$1,250.00", "125000"},
        {makeHandle<StampField>(91, 0, box(0, 0, 2, 2), "D", ""), "1'2", "1'2"},
    };
    const PageSet pages = pagesWith({{box(0, 0, 2, 2), 100}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recognized);
        vorn.results({c.recognized});
        FormBase form;
        form.add(c.field);
        // recognize() returns one more than the number of fields: 2 for one field here, 6 for five
        // and 1 for an empty form below.
        EXPECT_EQ(form.recognize(pages, 1, false, false), 2);
        EXPECT_EQ(c.field->value(), c.value);
    }
}

TEST_F(FormBaseTest, OneTickPerExclusiveGroup) {
    const BoundingBox boxes[] = {box(0, 0, 1, 1), box(0, 2, 1, 3), box(0, 4, 1, 5),
                                 box(3, 0, 4, 1)};
    // Ticked third (time 100), then first (time 200); a loose box after the group.
    const PageSet pages = pagesWith({{boxes[2], 100}, {boxes[0], 200}, {boxes[3], 50}});
    // A, B and C form one group. D also carries closesGroup, but the group has already ended at C,
    // so D stands alone and its older tick (time 50) survives.
    Handle<ExclusiveBooleanField> group[] = {
        makeHandle<ExclusiveBooleanField>(-7, 0, boxes[0], "A", "0",
                                          ExclusiveBooleanField::opensGroup),
        makeHandle<ExclusiveBooleanField>(-7, 0, boxes[1], "B", "0",
                                          ExclusiveBooleanField::insideGroup),
        makeHandle<ExclusiveBooleanField>(-7, 0, boxes[2], "C", "0",
                                          ExclusiveBooleanField::closesGroup),
        makeHandle<ExclusiveBooleanField>(-7, 0, boxes[3], "D", "0",
                                          ExclusiveBooleanField::closesGroup)};
    Progress progress;
    FormBase form(&progress);
    for (const auto& field : group) {
        form.add(field);
    }
    form.add(makeHandle<NumberField>(4, 0, box(6, 6, 7, 7), "N", "0"));
    EXPECT_EQ(form.recognize(pages, 1, false, true), 6);
    EXPECT_EQ(group[0]->value(), "1");
    // The reset flag marks a field that lost its tick to another. C was ticked at 100 and gave way
    // to A at 200, so it is flagged; B had no ink and is not.
    EXPECT_FALSE(group[0]->wasValueReset());
    EXPECT_EQ(group[1]->value(), "0");
    EXPECT_FALSE(group[1]->wasValueReset());
    EXPECT_EQ(group[2]->value(), "0");
    EXPECT_TRUE(group[2]->wasValueReset());
    EXPECT_EQ(group[3]->value(), "1");  // outside an open group
    EXPECT_EQ(progress.messages,
              (std::vector<std::string>{"Processed 1 of 5", "Processed 2 of 5", "Processed 3 of 5",
                                        "Processed 4 of 5", "Processed 5 of 5"}));

    // On equal times the later field wins.
    const PageSet tie = pagesWith({{boxes[0], 100}, {boxes[2], 100}});
    // The same form is used again, so this also shows that A's earlier "1" does not carry over
    // into a new pass.
    form.recognize(tie, 1, false, false);
    EXPECT_EQ(group[0]->value(), "0");
    EXPECT_EQ(group[2]->value(), "1");
}

TEST_F(FormBaseTest, RecomputeNeverForTheFirstFieldOfRecognize) {
    const PageSet pages = pagesWith({{box(0, 0, 1, 1), 100}});
    CountingForm form;
    form.add(makeHandle<BooleanField>(-7, 0, box(0, 0, 1, 1), "A", "0"));
    form.add(makeHandle<BooleanField>(-7, 0, box(0, 2, 1, 3), "B", "0"));
    form.add(makeHandle<BooleanField>(-7, 0, box(0, 4, 1, 5), "C", "0"));
    form.recognize(pages, 1, true, false);
    // Three fields with recomputing on give two calls, for the second and the third. The pass with
    // it off adds none.
    EXPECT_EQ(form.recomputes, 2);
    form.recognize(pages, 1, false, false);
    EXPECT_EQ(form.recomputes, 2);
    Handle<Field> first = form.at(0);
    // Called directly, setValueInContext() does recompute for the first field, so skipping it
    // belongs to recognize().
    form.setValueInContext(first, pages.pageAt(1), true);
    EXPECT_EQ(form.recomputes, 3);
    EXPECT_EQ(FormBase().recognize(pages, 0, true, true), 1);
}

TEST_F(FormBaseTest, StraddlingInkGoesToTheFieldHoldingMostOfIt) {
    Page page;
    // Mostly in B's box, partly in A's.
    page.addScribble(scribbleThrough({{0.5f, 0.9f}, {0.5f, 2.2f}, {0.5f, 2.5f}, {0.5f, 2.8f}}));
    PageSet pages;
    pages.addPage(page);
    CountingForm form;
    Handle<Field> a = makeHandle<BooleanField>(-7, 0, box(0, 0, 1, 1), "A", "0");
    Handle<Field> b = makeHandle<BooleanField>(-7, 0, box(0, 2, 1, 3), "B", "0");
    // B goes in first and takes the ink without a recompute. A comes second, and the recompute
    // must take the scribble away from it, or both boxes would be ticked.
    form.add(b);
    form.add(a);
    form.recognize(pages, 0, true, false);
    EXPECT_EQ(b->value(), "1");  // first field: not recomputed
    EXPECT_EQ(a->value(), "0");

    BoundingBoxRegion region(page, box(0, 2, 1, 3));
    InkArray<Scribble> inside;
    // For B's own box the call returns false and the region still holds its one scribble.
    EXPECT_FALSE(form.recompute(box(0, 2, 1, 3), inside, region));
    EXPECT_EQ(region.scribbleCount(), 1);
}

TEST_F(FormBaseTest, AdjacentBoxesAreTheNearestOnEachSide) {
    // Seen from self, which spans 0 to 10 across and 10 to 12 in y, nearest ends 1 away and behind
    // ends 4 away over the same width, so behind is hidden. The box beside covers 6 to 10, which
    // nearest leaves free, so both count on that side.
    const BoundingBox nearest = box(0, 7, 5, 9);
    const BoundingBox behind = box(0, 4, 5, 6);
    const BoundingBox beside = box(6, 8, 10, 9.5f);
    const BoundingBox self = box(0, 10, 10, 12);
    const BoundingBox below = box(2, 13, 3, 14);
    const BoundingBox left = box(-3, 11, -1, 11.5f);
    // Shares just y 10 to 10.5 with self, and that partial overlap is enough to make it a
    // neighbour.
    const BoundingBox right = box(11, 9, 12, 10.5f);
    const BoundingBox far = box(20, 20, 21, 21);
    const BoundingBox overlapping = box(9, 11, 11, 13);
    // The result lists the side of lower y first, then higher y, left and right, in whatever order
    // the sides were added. Self is never returned, and the third order asks about a box that is
    // not in the form.
    const std::vector<std::vector<BoundingBox>> orders = {
        {behind, nearest, beside, self, below, left, right, far, overlapping},
        {nearest, behind, beside, self, right, left, below, far},
        {nearest, beside, behind, overlapping, left, below, right},
    };
    for (const auto& order : orders) {
        FormBase form;
        for (const BoundingBox& b : order) {
            form.add(makeHandle<BooleanField>(-7, 0, b, "F", "0"));
        }
        const InkArray<BoundingBox> adjacent = form.getAdjacentBoxes(self);
        // Stops the test here on a wrong size, so at() below is not asked for a missing item.
        ASSERT_EQ(adjacent.size(), 5);
        EXPECT_EQ(corners(adjacent.at(0)), corners(nearest));
        EXPECT_EQ(corners(adjacent.at(1)), corners(beside));
        EXPECT_EQ(corners(adjacent.at(2)), corners(below));
        EXPECT_EQ(corners(adjacent.at(3)), corners(left));
        EXPECT_EQ(corners(adjacent.at(4)), corners(right));
    }
}

}  // namespace
}  // namespace Lumora
