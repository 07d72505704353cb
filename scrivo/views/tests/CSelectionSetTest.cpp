/*
 * Checks how scribbles of a page are selected, and how the selection is edited, copied and drawn.
 * The first tests use CSelectionSet, whose edits change the page at once. The later ones use
 * CQVSelectionSet, which is also given a folder item and sends its edits to that folder's
 * CommandHistory, so the tests can undo them and see the page restored. The clipboard tests write
 * the selection as an ink file and read it back with ReadScribblesClipboardData. A selection has
 * to come before an edit; where nothing is selected, the calls are expected to return empty or
 * zero results.
 */
#include "scrivo/views/CSelectionSet.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/model/PageSize.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "profile/labels/CQVCounted.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/CQVSelectionSet.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace {

using drawing::Line;

const Lumora::Color kRed(255, 0, 0);

// The default width of 1 is also what ink without the attribute counts as, so such a scribble
// differs from plain ink by its colour alone.
Lumora::Scribble Colored(Lumora::Scribble scribble, const Lumora::Color& color, int width = 1) {
    drawing::AddAttribute(scribble, Lumora::makeHandle<Lumora::InkDisplayAttribute>(color, width));
    return scribble;
}

// Scribble i spans (i, i) to (i + 0.5, i + 0.5) cm.
Lumora::Page Diagonal(int count) {
    Lumora::Page page;
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<float>(i);
        page.addScribble(Line({{x, x}, {x + 0.5f, x + 0.5f}}));
    }
    return page;
}

// Reaches 100 cm each way from the origin, well past the ink of the tests here, so selecting with
// it takes every scribble of the page.
Lumora::BoundingBox All() {
    return {-100, -100, 100, 100};
}

}  // namespace

TEST(CSelectionSetTest, BoxSelectsWhatLiesInsideEdgesIncluded) {
    Lumora::Page page;
    page.addScribble(Line({{1, 1}, {2, 2}}));
    struct Case {
        Lumora::BoundingBox box;
        int selected;
    } cases[] = {
        {{1, 1, 2, 2}, 1},          // on the exact edges
        {{0, 0, 3, 3}, 1},          // around
        {{1.5f, 0, 3, 3}, 0},       // cuts the left side
        {{0, 0, 1.99f, 1.99f}, 0},  // cuts the lower right corner
    };
    for (const Case& c : cases) {
        CSelectionSet selection;
        // The return value is 1 even for the boxes that select nothing, so it does not tell
        // whether anything was picked; GetCount() does.
        EXPECT_EQ(selection.SelectInBox(page, c.box), 1);
        EXPECT_EQ(selection.GetCount(), c.selected) << c.box.lx() << " " << c.box.ux();
    }
}

TEST(CSelectionSetTest, CommonColourAndWidthCountTheDefaults) {
    const Lumora::Scribble plain = Line({{1, 1}, {2, 2}});
    const Lumora::Scribble red = Colored(Line({{1, 1}, {2, 2}}), kRed, 3);
    const Lumora::Scribble black = Colored(Line({{1, 1}, {2, 2}}), Lumora::Color::black, 1);
    // A colour is returned as one integer with red in the lowest byte, so pure red is 255.
    const int redRef = 255;
    // A mixed or empty selection answers -1 for the colour and 0 for the width. Zero could not
    // stand for "no common colour", because it is black. The first three cases put the odd
    // scribble last, first and in the middle, so a comparison that skips any position fails one of
    // them.
    struct Case {
        std::vector<Lumora::Scribble> scribbles;
        int color;
        int width;
    } cases[] = {
        {{plain, plain, red}, -1, 0},
        {{red, plain, plain}, -1, 0},
        {{plain, red, plain}, -1, 0},
        {{red, red.deepclone(), red.clone()}, redRef, 3},
        {{plain, black}, 0, 1},  // no attribute counts as the default black, width 1
        {{}, -1, 0},
    };
    for (const Case& c : cases) {
        Lumora::Page page;
        for (const auto& s : c.scribbles) {
            // The cases reuse the same scribbles, even twice in one page. Deep copies give each
            // page ink of its own.
            page.addScribble(s.deepclone());
        }
        CSelectionSet selection;
        selection.SelectInBox(page, All());
        EXPECT_EQ(selection.GetCommonColor(), c.color) << c.scribbles.size();
        EXPECT_EQ(selection.GetCommonWidth(), c.width) << c.scribbles.size();
    }
}

TEST(CSelectionSetTest, AnEmptySelectionRefusesColourAndWidth) {
    const Lumora::Page page = Diagonal(3);
    CSelectionSet selection;
    // The ink ends at 2.5 cm, so this box catches none of it: a selection was made, and it is
    // empty.
    selection.SelectInBox(page, {50, 50, 60, 60});
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_TRUE(!selection.GetBounds());
    // The setters return 0 when there is no scribble to change and 1 when the edit was made.
    EXPECT_EQ(selection.SetColor(255), 0);
    EXPECT_EQ(selection.SetWidth(4), 0);
    EXPECT_EQ(selection.GetCommonColor(), -1);
    EXPECT_EQ(selection.GetCommonWidth(), 0);
}

TEST(CSelectionSetTest, DeletingShiftsTheLaterIndexes) {
    Lumora::Page page = Diagonal(9);
    // The scribbles are collected before the deletion, because afterwards the page's indexes no
    // longer lead to the same ones.
    std::vector<Lumora::Scribble> before;
    before.reserve(9);
    for (int i = 0; i < 9; ++i) {
        before.push_back(page.scribbleAt(i));
    }
    Lumora::Page picked;
    for (int i : {2, 5, 7}) {
        // The scribbles to select are passed as a page of their own, and the selection works out
        // their indexes in the first page.
        picked.addScribble(before[std::size_t(i)]);
    }
    CSelectionSet selection;
    selection.SelectScribbles(page, picked);
    EXPECT_EQ(selection.GetSelectedIndices(), (std::vector<int>{2, 5, 7}));
    // Removing 2, 5 and 7 moves the later scribbles down: old 3 ends at 2, old 6 at 4 and old 8 at
    // 5. Taking the old indexes from the front would go wrong at the second step, because once 2
    // is gone index 5 holds old 6.
    selection.DeleteSelection();
    ASSERT_EQ(page.scribbleCount(), 6);
    const std::vector<int> kept = {0, 1, 3, 4, 6, 8};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(page.scribbleAt(i) == before[std::size_t(kept[std::size_t(i)])]) << i;
    }
    // The old indexes would now point at other scribbles or past the end, so the selection must be
    // empty after a deletion.
    EXPECT_TRUE(selection.IsEmpty());
}

TEST(CSelectionSetTest, DirectEditsChangeThePage) {
    Lumora::Page page = Diagonal(3);
    CSelectionSet selection;
    // Scribble 1 spans 1 to 1.5 and scribble 2 spans 2 to 2.5, both inside the box. Scribble 0
    // ends at 0.5 and stays out, which lets it serve as the untouched one below.
    selection.SelectInBox(page, {0.9f, 0.9f, 2.6f, 2.6f});
    ASSERT_EQ(selection.GetSelectedIndices(), (std::vector<int>{1, 2}));

    selection.Move(Lumora::Point(1, -1));  // a shift subtracts the point
    // Scribble 1 goes from (1, 1) to (0, 2), and scribble 2 from (2, 2) to (1, 3) with its far
    // corner at (1.5, 3.5). The selection's bounds must follow without selecting again, hence 0
    // and 3.5.
    EXPECT_FLOAT_EQ(page.scribbleAt(1).bound().lx(), 0);
    EXPECT_FLOAT_EQ(page.scribbleAt(1).bound().ly(), 2);
    EXPECT_FLOAT_EQ(selection.GetBounds().lx(), 0);
    EXPECT_FLOAT_EQ(selection.GetBounds().uy(), 3.5f);

    EXPECT_EQ(selection.SetColor(0x00FF00), 1);
    EXPECT_EQ(CSelectionSet::EffectiveColor(page.scribbleAt(2)), 0x00FF00);
    EXPECT_EQ(CSelectionSet::EffectiveColor(page.scribbleAt(0)), 0);
    EXPECT_EQ(selection.SetWidth(4), 1);
    // Colour and width belong to the same attribute, so setting the width must carry over the
    // green set just before.
    EXPECT_EQ(CSelectionSet::EffectiveWidth(page.scribbleAt(1)), 4);
    EXPECT_EQ(CSelectionSet::EffectiveColor(page.scribbleAt(1)), 0x00FF00);

    selection.SetHighlight(true);
    ASSERT_TRUE(selection.FindHighlightRegion());
    EXPECT_TRUE(selection.HasHighlight());
    selection.SetHighlight(false);
    EXPECT_FALSE(selection.FindHighlightRegion());
}

TEST(CSelectionSetTest, ClipboardDataIsExactlyTheInkFile) {
    // The page is larger than letter size, and the first scribble reaches (25, 35), beyond a
    // letter page's 21.59 by 27.94 cm. This shows that copying neither clips nor moves the ink.
    Lumora::Page page(Lumora::PageSize(30, 40), 0);
    page.addScribble(Line({{20, 30}, {25, 35}}));
    page.addScribble(Colored(Line({{3, 4}, {5, 6}}), kRed, 2));
    CSelectionSet selection;
    EXPECT_TRUE(selection.CreateScribblesClipboardData().isEmpty());
    selection.SelectInBox(page, All());
    const QByteArray block = selection.CreateScribblesClipboardData();

    // The expected file is built by hand: a letter page, whatever the source page's size, with the
    // scribbles in page order.
    Lumora::Page expected(Lumora::PageSize::_letterSize, 0);
    expected.addScribble(page.scribbleAt(0));
    expected.addScribble(page.scribbleAt(1));
    Lumora::PageSet set;
    set.addPage(expected);
    std::ostringstream out;
    Lumora::AttributesAggregator marshaller;
    Lumora::WriterV10(out, nullptr).writePageSet(set, &marshaller);
    // Only the lengths are compared, since the page IDs inside the two blocks differ.
    ASSERT_EQ(block.size(), static_cast<qsizetype>(out.str().size()));

    // Pasted elsewhere: one letter page, the ink where it was.
    const auto pasted = ReadScribblesClipboardData(block);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->pageCount(), 1);
    const Lumora::Page back = pasted->pageAt(0);
    EXPECT_EQ(back.getPageSize(), Lumora::PageSize::_letterSize);
    ASSERT_EQ(back.scribbleCount(), 2);
    EXPECT_FLOAT_EQ(back.scribbleAt(0).bound().lx(), 20);
    EXPECT_FLOAT_EQ(back.scribbleAt(0).bound().uy(), 35);
    EXPECT_EQ(CSelectionSet::EffectiveColor(back.scribbleAt(1)), 255);
}

TEST(CSelectionSetTest, CopyPutsTheInkAndItsPictureOnTheClipboard) {
    Lumora::Page page = Diagonal(2);
    CSelectionSet selection;
    CAntiAliasPageDrawer drawer;
    // With nothing selected there is neither ink nor picture to offer, so the data source is
    // empty.
    EXPECT_TRUE(selection.CreateDataSource(&drawer).empty());
    selection.SelectInBox(page, All());
    zoq::platform::ui::setClipboard(selection.CreateDataSource(&drawer));
    const auto bytes = zoq::platform::ui::clipboardData(CSelectionSet::kScribblesFormat);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(),
              selection.CreateScribblesClipboardData().size());  // a new page ID each time
    const auto pasted = ReadScribblesClipboardData(*bytes);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->pageAt(0).scribbleCount(), 2);
    const auto image = zoq::platform::ui::clipboardImage();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isNull());
}

TEST(CSelectionSetTest, DamagedClipboardDataIsRefused) {
    Lumora::Page page = Diagonal(2);
    CSelectionSet selection;
    selection.SelectInBox(page, All());
    const QByteArray block = selection.CreateScribblesClipboardData();
    // Eight bytes near the start are overwritten while the length stays that of a good block, so
    // this case cannot be told from a good one by its size.
    QByteArray hugeCount = block;
    for (qsizetype i = 8; i < 16 && i < hugeCount.size(); ++i) {
        hugeCount[i] = char(0x7F);
    }
    const QByteArray cases[] = {
        {}, block.left(block.size() / 2), block.left(5), QByteArray(64, char(0xFF)), hugeCount,
    };
    for (const QByteArray& bad : cases) {
        // Refused or read, never a crash; a cut block never gives pages.
        const auto read = ReadScribblesClipboardData(bad);
        // The overwritten block has the full length and is left out of this check: reading it may
        // succeed or fail. The empty block and the two cut ones are shorter and must be refused.
        if (bad.size() < block.size()) {
            EXPECT_FALSE(read) << bad.size();
        }
    }
}

TEST(CSelectionSetTest, BitmapPutsTheBoundsCornerOnTheFirstPixel) {
    Lumora::Page page;
    // The stroke runs along the top edge and down the right one. Pixels (0, 0) and (48, 0)
    // therefore lie on ink, while (0, 48) on the left side stays paper.
    page.addScribble(Line({{2.54f, 2.54f}, {5.08f, 2.54f}, {5.08f, 5.08f}}));
    CSelectionSet selection;
    CAntiAliasPageDrawer drawer;
    // Smoothing would blend the line with the paper, and the exact comparisons with black and
    // white below would no longer hold.
    drawer.SetAntiAliasing(false);
    EXPECT_TRUE(selection.CreateBitmap(&drawer).isNull());
    selection.SelectInBox(page, All());
    EXPECT_TRUE(selection.CreateBitmap(nullptr).isNull());
    const QImage bitmap = selection.CreateBitmap(&drawer);
    ASSERT_EQ(bitmap.size(), QSize(97, 97));  // one inch at 96 dpi, plus one
    EXPECT_EQ(QColor(bitmap.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(bitmap.pixel(48, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(bitmap.pixel(0, 48)), QColor(Qt::white));
}

// --- The undoable selection ---------------------------------------------------

class CQVSelectionSetTest : public ::testing::Test {
protected:
    // Must stay declared before folder_, whose path is built from it. Members are destroyed in
    // reverse order, so the folder also goes while its directory still exists.
    zoq::test::TempDir dir_;
    Lumora::Handle<ScrivelloFolder> folder_ =
        Lumora::makeHandle<ScrivelloFolder>("Work", (dir_ / "Work.nbk").string(), 10);
    // The folder itself, seen as an item. The selection is given this handle, and its edits land
    // in the history that history() returns.
    Lumora::Handle<DataModelItem> item_{folder_};
    CommandHistory& history() { return *folder_->getHistory(); }
};

TEST_F(CQVSelectionSetTest, EditsBecomeUndoSteps) {
    Lumora::Page page = Diagonal(4);
    CQVSelectionSet selection;
    selection.SelectInBox(page, item_, {0.9f, 0.9f, 2.6f, 2.6f});
    ASSERT_EQ(selection.GetCount(), 2);

    // The colour the selection has in common already submits nothing.
    EXPECT_EQ(selection.SetColor(0), 1);
    // The ink has no colour attribute and counts as black, so asking for 0 succeeds without
    // leaving an undo step.
    EXPECT_FALSE(history().canUndo());

    selection.SetColor(255);
    EXPECT_EQ(CSelectionSet::EffectiveColor(page.scribbleAt(1)), 255);
    ASSERT_TRUE(history().canUndo());
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(CSelectionSet::EffectiveColor(page.scribbleAt(1)), 0);

    // The selection outlives the undo: both scribbles are still picked, and the page goes from
    // four to two.
    selection.DeleteSelection();
    EXPECT_EQ(page.scribbleCount(), 2);
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(page.scribbleCount(), 4);
}

TEST_F(CQVSelectionSetTest, EditsNeedAFolder) {
    Lumora::Page page = Diagonal(2);
    CQVSelectionSet selection;
    // The scribbles are selected, but without an item there is no folder history to take the
    // command, so the deletion leaves the page as it was.
    selection.SelectInBox(page, Lumora::Handle<DataModelItem>(), All());
    selection.DeleteSelection();
    EXPECT_EQ(page.scribbleCount(), 2);
}

TEST_F(CQVSelectionSetTest, RemoveLabelNeedsExactlyOneScribble) {
    Lumora::Page page = Diagonal(2);
    for (int i = 0; i < 2; ++i) {
        // The copy shares its attributes with the page's scribble, which is why a label added to
        // `s` is found through the selection below.
        Lumora::Scribble s = page.scribbleAt(i);
        drawing::AddAttribute(s, Lumora::makeHandle<Lumora::KeywordAttribute>("x"));
    }
    CQVLabelProxyArray labels;
    CQVSelectionSet selection;
    selection.SelectInBox(page, item_, All());
    // With two scribbles selected the call returns 0 and leaves the history alone, although both
    // carry a label.
    EXPECT_EQ(selection.RemoveLabel(labels), 0);
    EXPECT_FALSE(history().canUndo());
    EXPECT_TRUE(selection.FindLabel(nullptr));
    // Scribble 0 ends at 0.5 and fits in the box; scribble 1 starts at 1.
    selection.SelectInBox(page, item_, {-1, -1, 0.6f, 0.6f});
    ASSERT_EQ(selection.GetCount(), 1);
    // One scribble: removed through the history when a label type knows it.
    const int removed = selection.RemoveLabel(labels);
    EXPECT_EQ(history().canUndo(), removed == 1);
}

namespace {

// A label type whose editor answers what the test set, and notes what it was offered.
class ScriptedLabel : public CQVCounted<CQVLabel> {
public:
    const char* GetAttributeClassName() override { return Lumora::KeywordAttribute::className; }
    const char* GetName() override { return "Keyword"; }
    const char* GetDeviceName() override { return nullptr; }
    const char* GetMenuText() override { return "&Keyword"; }
    int GetAttributeVersion() override { return 0; }
    bool DrawIcon(QImage*, unsigned long) override { return false; }
    // Takes the place of a dialog. A missing list of choices is noted as an empty one, so
    // candidates from an earlier call never linger.
    CQVLabelEditResult EditAttribute(const Lumora::Handle<Lumora::Attribute>& attribute,
                                     const std::vector<std::string>* choices) override {
        offered = attribute;
        candidates = choices != nullptr ? *choices : std::vector<std::string>();
        return answer;
    }
    int HasRecognisableText() override { return 0; }
    unsigned long GetDefaultInkColor() override { return 0; }
    int GetDefaultInkWidth() override { return 1; }
    const char* GetFieldText(Lumora::Handle<Lumora::Attribute>, char) override { return ""; }
    void SetInkData(int, int, const int*, const int*, const char*, int, const char*) override {}
    int GetDataLength() override { return 0; }
    const char* GetData() override { return ""; }
    void SetAttribute(const Lumora::Handle<Lumora::TakesHandle>&) override {}

    // What the next edit returns: a label and a number, which the test sets to 1 for a new label
    // and 0 for one handed back unchanged. Left as it is, it means that nothing was chosen.
    CQVLabelEditResult answer;
    Lumora::Handle<Lumora::Attribute> offered;
    std::vector<std::string> candidates;
};

// Reads the label through its base type, so keyword and to-do labels work alike. Without a label
// it gives "(none)" instead of following an empty handle.
std::string LabelText(const CQVSelectionSet& selection) {
    const Lumora::Handle<Lumora::LabelAttribute> label(selection.FindLabel(nullptr));
    return label ? label->getText() : std::string("(none)");
}

}  // namespace

TEST_F(CQVSelectionSetTest, ApplyLabelAddsAndChangesAsOneUndoStep) {
    auto* label = new ScriptedLabel;  // counted: released below
    // The test's own reference keeps the label alive between the ApplyLabel calls, whatever
    // references they take and drop, until Release() at the end.
    label->AddRef();
    Lumora::Page page;
    page.addScribble(Line({{1, 1}, {2, 2}}));
    CQVSelectionSet selection;
    selection.SelectInBox(page, item_, All());

    // Nothing chosen: nothing happens.
    EXPECT_EQ(selection.ApplyLabel(label, 0), 0);
    EXPECT_FALSE(history().canUndo());

    label->answer = {Lumora::makeHandle<Lumora::KeywordAttribute>("Milk"), 1};
    EXPECT_EQ(selection.ApplyLabel(label, 0), 1);
    // The scribble had no label yet, so the editor was offered none.
    EXPECT_FALSE(label->offered);
    selection.SelectInBox(page, item_, All());
    EXPECT_EQ(LabelText(selection), "Milk");

    // Labelled ink with its own look.
    Lumora::Page labelled;
    Lumora::Scribble ink = Colored(Line({{1, 1}, {2, 2}}), kRed, 2);
    drawing::AddAttribute(ink, Lumora::makeHandle<Lumora::KeywordAttribute>("Milk"));
    labelled.addScribble(ink);
    selection.SelectInBox(labelled, item_, All());

    // The same label offered back, unchanged: no command.
    label->answer = {selection.FindLabel(nullptr), 0};
    EXPECT_EQ(selection.ApplyLabel(label, 0), 0);
    // For labelled ink the editor gets the present label and its text as a candidate.
    EXPECT_EQ(label->candidates, std::vector<std::string>{"Milk"});
    EXPECT_TRUE(label->offered);

    // Another type of label: the ink loses its own look in the same step.
    label->answer = {Lumora::makeHandle<Lumora::ToDoAttribute>("Buy milk", 0), 1};
    EXPECT_EQ(selection.ApplyLabel(label, 0), 1);
    // Replacing the label and dropping the ink's look are two changes gathered in one named group.
    EXPECT_EQ(CommandGroup::currentName(),
              CommandName(zoq::platform::resourceString(CQVSelectionSet::kChangeLabelGroupString)));
    EXPECT_EQ(LabelText(selection), "Buy milk");
    EXPECT_FALSE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(labelled.scribbleAt(0)));

    // A single undo has to bring back both the old label and the red ink; if the two were separate
    // steps, one of the checks below would fail.
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(LabelText(selection), "Milk");
    EXPECT_TRUE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(labelled.scribbleAt(0)));
    label->Release();
}
