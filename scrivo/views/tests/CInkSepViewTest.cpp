#include "scrivo/views/CInkSepView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <cstdlib>

#include "lumcore/model/Page.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/views/CSepDlgBar.h"
#include "scrivo/views/ExtractAttribute.h"
#include "scrivo/views/InkSepDrawer.h"
#include "scrivo/views/tests/DrawingFixtures.h"
#include "scrivo/views/tests/SeparatorFixtures.h"

namespace ui = zoq::platform::ui;
using separating::Layer;
using separating::Open;
using separating::SepDoc;
using separating::Written;

namespace {

using drawing::kBlack;
using drawing::kWhite;

// Windows colour references as the screen shows them.
QColor shown(CPageDrawer::COLORREF color) {
    return CPageDrawer::ToColor(color);
}

// A page set of `count` pages of one steady writing each, with `page` at `index`.
Lumora::PageSet PagesWith(const Lumora::Page& page, int count, int index) {
    Lumora::PageSet pages;
    for (int i = 0; i < count; ++i) {
        pages.addPage(i == index ? page : Written({Layer(2.5f, 20 - i % 5)}));
    }
    return pages;
}

// Whether a pixel within one of `at` has the colour.
bool near(const QImage& image, QPoint at, const QColor& colour) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour) {
                return true;
            }
        }
    }
    return false;
}

class InkSepViewTest : public ::testing::Test {
protected:
    // The middle of line `index` of the source page in the left (or right) pane.
    QPoint LineMiddle(const CInkSepView& view, const Lumora::Page& page, int index,
                      bool right) const {
        const Lumora::BoundingBox box = page.scribbleAt(index).bound();
        const QPoint origin = right ? view.Pane2Origin() : view.Pane1Origin();
        int x = 0;
        int y = 0;
        CPageDrawer::ToUnits((box.lx() + box.ux()) / 2, x);
        CPageDrawer::ToUnits(box.ly(), y);
        return view.LogicalToDevice(origin + QPoint(x, y));
    }
    // A viewport rectangle from `top` to `bottom` (cm) of the left pane, 1.5 cm
    // from the left to `right`.
    ui::Rect BandAround(const CInkSepView& view, float top, float bottom,
                        float right = 9.5f) const {
        int t = 0;
        int b = 0;
        int l = 0;
        int r = 0;
        CPageDrawer::ToUnits(top, t);
        CPageDrawer::ToUnits(bottom, b);
        CPageDrawer::ToUnits(1.5f, l);
        CPageDrawer::ToUnits(right, r);
        const QPoint a = view.LogicalToDevice(view.Pane1Origin() + QPoint(l, t));
        const QPoint z = view.LogicalToDevice(view.Pane1Origin() + QPoint(r, b));
        return {a.x(), a.y(), z.x(), z.y()};
    }

    SepDoc doc;
};

}  // namespace

TEST(InkSepViewRulesTest, TrainingSetFollowsThePageAndTheSetSize) {
    const struct {
        int count, current;
        std::vector<int> pages;
    } cases[] = {
        {5, 2, {0, 1, 2, 3, 4}},  // fewer than 11: all, the page itself included
        {10, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {11, 3, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
        {20, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {20, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {20, 15, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        Lumora::PageSet pages;
        for (int i = 0; i < c.count; ++i) {
            pages.addPage(Written({std::vector<float>(static_cast<std::size_t>(i), 1.0f)}));
        }
        const Lumora::PageSet training = CInkSepView::TrainingSet(pages, c.current);
        std::vector<int> taken;
        taken.reserve(static_cast<std::size_t>(training.pageCount()));
        for (std::int32_t i = 0; i < training.pageCount(); ++i) {
            taken.push_back(training.pageAt(i).scribbleCount());
        }
        EXPECT_EQ(taken, c.pages) << c.count << " pages, page " << c.current;
    }
}

TEST(InkSepViewRulesTest, TheSplitIsTheFirstGreatestSigma) {
    using S = std::vector<Lumora::Separation>;
    const struct {
        S found;
        int split;
        std::size_t kept;
    } cases[] = {
        {{}, 30, 1},                                   // nothing: (n, 1.0) added
        {{{5, 2.0f}, {12, 3.0f}, {20, 3.0f}}, 12, 3},  // equal sigmas: the first
        {{{-1, 9.0f}, {7, 1.5f}}, 7, 1},               // a place off the page is dropped
        {{{31, 9.0f}}, 30, 1},
    };
    for (const auto& c : cases) {
        S separations = c.found;
        EXPECT_EQ(CInkSepView::BestSplit(separations, 30), c.split);
        EXPECT_EQ(separations.size(), c.kept);
    }
}

TEST(InkSepViewRulesTest, AMarkingSplitsAtTheLaterWiderGap) {
    const struct {
        std::vector<std::int32_t> indexes;
        std::vector<std::int64_t> times;
        int best;
    } cases[] = {
        {{3, 4}, {1, 2}, 0},                        // two scribbles mark nothing
        {{0, 1, 2, 14, 15}, {1, 2, 3, 60, 61}, 3},  // both gaps agree
        // The widest index gap comes first, a wider time gap later: the later wins.
        {{0, 10, 11, 12}, {1, 2, 3, 90}, 3},
        // A later place with only a wider index gap also wins.
        {{0, 1, 2, 9}, {1, 50, 51, 52}, 3},
        {{0, 5, 6, 7}, {1, 50, 51, 52}, 1},  // nothing later is wider
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CInkSepView::MarkingSplit(c.indexes, c.times), c.best);
    }
}

TEST_F(InkSepViewTest, OpensWithTheLaterWritingOnANewPage) {
    const Lumora::Page page = separating::Overwritten();
    doc.pages = PagesWith(page, 3, 1);
    doc.current = 1;
    auto view = Open(doc);
    ASSERT_TRUE(view);
    const int n = page.scribbleCount();
    ASSERT_FALSE(view->IsNoSplit());
    EXPECT_NEAR(view->Split(), 14, 2);
    EXPECT_TRUE(view->IsNotebook());
    EXPECT_TRUE(view->IsNewPageMode());
    EXPECT_EQ(view->KeptPage().scribbleCount(), view->Split());
    EXPECT_EQ(view->TargetPage().scribbleCount(), n - view->Split());
    EXPECT_TRUE(view->CanApply());

    CSepDlgBar* bar = view->Bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->slider(), nullptr);
    EXPECT_EQ(bar->slider()->maximum(), n);
    EXPECT_EQ(bar->slider()->value(), view->Split());
    for (const Lumora::Separation& s : view->Separations()) {
        EXPECT_EQ(bar->slider()->tics().count(s.getIndex()), 1u);
    }
    EXPECT_FALSE(bar->control(CSepDlgBar::kNewPage)->isHidden());
    EXPECT_TRUE(bar->control(CSepDlgBar::kSwap)->isHidden());

    // The split follows the slider; at the end there is no split.
    view->MoveSplit(20);
    EXPECT_EQ(view->KeptPage().scribbleCount(), 20);
    EXPECT_EQ(view->TargetPage().scribbleCount(), n - 20);
    view->MoveSplit(n);
    EXPECT_TRUE(view->IsNoSplit());
    EXPECT_TRUE(bar->IsNoSplitMode());
    EXPECT_EQ(view->TargetPage().scribbleCount(), 0);  // the target is the page itself
    EXPECT_FALSE(view->CanApply());
}

TEST_F(InkSepViewTest, NothingFoundMeansNoSplitAndAnEmptyRightPane) {
    const Lumora::Page steady = Written({Layer(1, 20)});
    doc.pages = PagesWith(steady, 2, 0);
    auto view = Open(doc);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Split(), steady.scribbleCount());
    EXPECT_TRUE(view->IsNoSplit());
    EXPECT_TRUE(view->Bar()->IsNoSplitMode());
    EXPECT_EQ(view->TargetPage().scribbleCount(), 0);
    ASSERT_EQ(view->Separations().size(), 1u);
    EXPECT_EQ(view->Separations()[0].getSigma(), 1.0f);
}

TEST_F(InkSepViewTest, PreviousAndNextWalkTheSeparations) {
    doc.pages = PagesWith(Written({Layer(1, 14), Layer(2, 14), Layer(1, 14)}), 3, 2);
    doc.current = 2;
    auto view = Open(doc);
    ASSERT_TRUE(view);
    const int n = view->ScribbleCount();
    std::vector<int> places;
    for (const auto& s : view->Separations()) {
        places.push_back(s.getIndex());
    }
    ASSERT_GE(places.size(), 2u);
    view->MoveSplit(0);
    view->OnNext();
    EXPECT_EQ(view->Split(), places.front());
    view->OnNext();
    EXPECT_EQ(view->Split(), places[1]);
    EXPECT_EQ(view->Bar()->GetSliderPos(), places[1]);
    view->MoveSplit(places.back());
    view->OnNext();
    EXPECT_EQ(view->Split(), n);
    view->OnPrevious();
    EXPECT_EQ(view->Split(), places.back());
    view->MoveSplit(places.front());
    view->OnPrevious();
    EXPECT_EQ(view->Split(), 0);
}

TEST_F(InkSepViewTest, ApplyingMovesTheTailThroughTheDocument) {
    doc.pages = PagesWith(separating::Overwritten(), 3, 1);
    doc.current = 1;
    {
        auto view = Open(doc);
        const int split = view->Split();
        view->OnApply();
        ASSERT_EQ(doc.moves.size(), 1u);
        EXPECT_EQ(doc.moves[0], "new page " + std::to_string(split) + " after");
    }
    {
        auto view = Open(doc);
        view->Bar()->findChild<QAbstractButton*>(QStringLiteral("1068"))->click();
        EXPECT_FALSE(view->InsertsAfter());
        view->OnApply();
        EXPECT_EQ(doc.moves.back(), "new page " + std::to_string(view->Split()) + " before");
    }
    {
        // To page 3 (index 2): the moved ink is marked while it is shown.
        auto view = Open(doc);
        view->Bar()->findChild<QAbstractButton*>(QStringLiteral("1066"))->click();
        EXPECT_FALSE(view->IsNewPageMode());
        view->Bar()->pageNumber()->setValue(3);
        const int kept = view->KeptPage().scribbleCount();
        const Lumora::Page target = doc.pages.pageAt(2);
        EXPECT_EQ(view->TargetPage().scribbleCount(),
                  target.scribbleCount() + view->ScribbleCount() - kept);
        EXPECT_EQ(target.scribbleCount(), doc.pages.pageAt(2).scribbleCount());  // a copy
        EXPECT_TRUE(ExtractAttribute::of(view->SourcePage().scribbleAt(kept)));
        view->OnApply();
        EXPECT_EQ(doc.moves.back(), "tail " + std::to_string(kept) + " to 2");
        EXPECT_FALSE(ExtractAttribute::of(view->SourcePage().scribbleAt(kept)));
    }
    // The document's own page never carries the separator's marks.
    for (std::int32_t i = 0; i < doc.pages.pageAt(1).scribbleCount(); ++i) {
        EXPECT_FALSE(ExtractAttribute::of(doc.pages.pageAt(1).scribbleAt(i)));
    }
}

TEST_F(InkSepViewTest, PadTargetsReachEightyAndNoNewPageIsOffered) {
    doc.pages = PagesWith(separating::Overwritten(), 3, 0);
    doc.MakePad();
    auto view = Open(doc);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->IsNotebook());
    EXPECT_FALSE(view->IsNewPageMode());
    CSepDlgBar* bar = view->Bar();
    EXPECT_TRUE(bar->control(CSepDlgBar::kNewPage)->isHidden());
    EXPECT_FALSE(bar->control(CSepDlgBar::kPageNumber)->isHidden());
    EXPECT_FALSE(view->CanApply());  // the page itself is the target

    bar->pageNumber()->setValue(80);  // far beyond the pad's three pages
    EXPECT_EQ(view->TargetPage().scribbleCount(), view->ScribbleCount() - view->Split());
    EXPECT_TRUE(view->CanApply());
    view->OnApply();
    ASSERT_EQ(doc.moves.size(), 1u);
    EXPECT_EQ(doc.moves[0], "tail " + std::to_string(view->Split()) + " to 79");
}

TEST_F(InkSepViewTest, ARubberBandMarksThreeOrMoreScribbles) {
    // Both writings end on the same last line, so nothing is found.
    const Lumora::Page page = Written({Layer(1, 6), Layer(1.5f, 6)});
    doc.pages.addPage(page);
    doc.pages.addPage(Written({Layer(1, 6)}));
    auto view = Open(doc);
    ASSERT_TRUE(view);
    if (!view->IsNoSplit()) {
        view->MoveSplit(view->ScribbleCount());
    }
    ASSERT_TRUE(view->IsNoSplit());

    // One line, then two lines: nothing marked.
    view->MarkInk(BandAround(*view, 1.2f, 1.6f));
    EXPECT_TRUE(view->Marks().empty());
    view->MarkInk(BandAround(*view, 1.2f, 1.95f));
    EXPECT_TRUE(view->Marks().empty());
    EXPECT_TRUE(view->MarkRect().isEmpty());

    // Lines 1.4, 1.9, 2 and 2.4 of both writings: the second writing is later.
    view->MarkInk(BandAround(*view, 1.2f, 3.2f));
    ASSERT_EQ(view->Marks().size(), 5u);
    std::vector<std::pair<int, bool>> marks;
    for (const auto& m : view->Marks()) {
        marks.emplace_back(m.index, m.later);
    }
    EXPECT_EQ(marks, (std::vector<std::pair<int, bool>>{
                         {0, false}, {1, false}, {2, false}, {6, true}, {7, true}}));
    EXPECT_FALSE(view->MarkRect().isEmpty());

    // Page 2 receives the later part.
    view->Bar()->pageNumber()->setValue(2);
    EXPECT_TRUE(view->CanApply());
    view->OnApply();
    ASSERT_EQ(doc.moves.size(), 1u);
    EXPECT_EQ(doc.moves[0], "scribbles 6 7 to 1");
}

TEST_F(InkSepViewTest, SwappingMovesTheEarlierPart) {
    doc.pages.addPage(Written({Layer(1, 6), Layer(1.5f, 6)}));
    doc.pages.addPage(Written({Layer(1, 6)}));
    auto view = Open(doc);
    view->MoveSplit(view->ScribbleCount());
    view->MarkInk(BandAround(*view, 1.2f, 3.2f));
    ASSERT_FALSE(view->Marks().empty());
    view->Bar()->findChild<QAbstractButton*>(QStringLiteral("1062"))->click();
    view->Bar()->pageNumber()->setValue(2);
    view->OnApply();
    EXPECT_EQ(doc.moves, (std::vector<std::string>{"scribbles 0 1 2 to 1"}));
}

TEST_F(InkSepViewTest, ClosingLeavesTheDocumentAndEndsOnlyThePreview) {
    doc.pages = PagesWith(separating::Overwritten(), 3, 1);
    doc.current = 1;
    ui::MdiFrame frame;
    bool ended = false;
    auto view = Open(doc);
    CInkSepView* shown = view.get();
    frame.setPreviewMode(std::move(view), [&] {
        frame.endPreviewMode();
        ended = true;
        return true;
    });
    shown->MoveSplit(3);
    shown->onCmdMsg(CInkSepView::kCloseCommand, nullptr);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(doc.moves.empty());
    EXPECT_EQ(doc.pages.pageAt(1).scribbleCount(), 28);
}

TEST_F(InkSepViewTest, HelpOpensTheSeparatorTopic) {
    doc.pages.addPage(separating::Overwritten());
    auto view = Open(doc);
    std::vector<std::string> opened;
    ui::setHelpOpenerForTesting([&](const std::string& path) { opened.push_back(path); });
    view->onCmdMsg(CInkSepView::kHelpCommand, nullptr);
    view->onCmdMsg(CInkSepView::ID_HELP_FINDER, nullptr);
    ui::setHelpOpenerForTesting(nullptr);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], ui::helpTopicPath("Bwh2.chm", "Arcsep.htm").string());
}

TEST_F(InkSepViewTest, PanesShowTheirPartsInThePartsColours) {
    const Lumora::Page page = separating::Overwritten();
    doc.pages = PagesWith(page, 3, 1);
    doc.current = 1;
    auto view = Open(doc);
    const int split = view->Split();
    const Lumora::Page& source = view->SourcePage();

    // New page: the last kept and the first moved line are magenta.
    QImage image = view->renderToImage();
    const QColor magenta = shown(InkSepDrawer::kSplitMark);
    EXPECT_TRUE(near(image, LineMiddle(*view, source, split - 1, false), magenta));
    EXPECT_TRUE(near(image, LineMiddle(*view, source, 0, false), kBlack));
    EXPECT_TRUE(near(image, LineMiddle(*view, source, split, true), magenta));
    EXPECT_TRUE(near(image, LineMiddle(*view, source, split + 1, true), kBlack));
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), ui::sysColor(ui::COLOR_APPWORKSPACE).rgb());

    // An existing target: the moved ink shows in the moved colour.
    view->Bar()->findChild<QAbstractButton*>(QStringLiteral("1066"))->click();
    view->Bar()->pageNumber()->setValue(3);
    image = view->renderToImage();
    const int targetCount = doc.pages.pageAt(2).scribbleCount();
    ASSERT_EQ(view->TargetPage().scribbleCount(), targetCount + view->ScribbleCount() - split);
    const Lumora::Page& target = view->TargetPage();
    EXPECT_TRUE(near(image, LineMiddle(*view, target, targetCount, true), magenta));
    EXPECT_TRUE(
        near(image, LineMiddle(*view, target, targetCount + 1, true), shown(InkSepDrawer::kMoved)));
    EXPECT_TRUE(near(image, LineMiddle(*view, target, 0, true), kBlack));  // the page's own ink

    // A marking: each part in its colour in one pane and white in the other.
    view->MoveSplit(view->ScribbleCount());
    view->MarkInk(BandAround(*view, 1.2f, 3.2f));
    ASSERT_FALSE(view->Marks().empty());
    image = view->renderToImage();
    const QColor earlier = shown(InkSepDrawer::kEarlierMark);
    const QColor later = shown(InkSepDrawer::kLaterMark);
    EXPECT_TRUE(near(image, LineMiddle(*view, source, 0, false), earlier));
    EXPECT_TRUE(near(image, LineMiddle(*view, source, 14, false), kWhite));
    EXPECT_FALSE(near(image, LineMiddle(*view, source, 14, false), later));
    const Lumora::Page& marked = view->TargetPage();
    const int firstMarked = marked.indexOf(source.scribbleAt(0));
    const int firstLater = marked.indexOf(source.scribbleAt(14));
    ASSERT_LT(firstLater, marked.scribbleCount());
    EXPECT_TRUE(near(image, LineMiddle(*view, marked, firstLater, true), later));
    EXPECT_FALSE(near(image, LineMiddle(*view, marked, firstMarked, true), earlier));
}

TEST_F(InkSepViewTest, TheSliderShowsATickAtEachSeparation) {
    doc.pages = PagesWith(Written({Layer(1, 14), Layer(2, 14), Layer(1, 14)}), 3, 2);
    doc.current = 2;
    auto view = Open(doc, {1100, 700});
    ui::Slider* slider = view->Bar()->slider();
    ASSERT_NE(slider, nullptr);
    const QImage image = slider->grab().toImage();
    const QColor tick = slider->palette().windowText().color();
    const int row = image.height() - 2;
    std::vector<int> ticks;
    for (const auto& s : view->Separations()) {
        const int x = slider->ticPixel(s.getIndex());
        EXPECT_EQ(image.pixelColor(x, row), tick) << s.getIndex();
        ticks.push_back(x);
    }
    // Between two ticks the row is free.
    ASSERT_FALSE(ticks.empty());
    const int between = (slider->ticPixel(0) + ticks.front()) / 2;
    EXPECT_NE(image.pixelColor(between, row), tick);
}

// Not a check: with ZOQ_SEPARATOR_SHOT set to a file name, shows the separator
// on the screen (run it under Xvfb with the xcb platform) and saves the screen.
TEST_F(InkSepViewTest, Screenshot) {
    const char* path = std::getenv("ZOQ_SEPARATOR_SHOT");
    if (path == nullptr) {
        GTEST_SKIP() << "set ZOQ_SEPARATOR_SHOT to take a screenshot";
    }
    doc.pages = PagesWith(separating::Handwriting(), 3, 1);
    doc.current = 1;
    ui::MdiFrame frame;
    frame.resize(1260, 980);
    auto view = Open(doc, {1200, 900});
    CInkSepView* shown = view.get();
    frame.setPreviewMode(std::move(view), [] { return true; });
    frame.show();
    if (std::getenv("ZOQ_SEPARATOR_SHOT_MARKING") != nullptr) {
        // A marking over the first four lines of both writings, to page 3.
        shown->MoveSplit(shown->ScribbleCount());
        shown->Bar()->pageNumber()->setValue(3);
        shown->MarkInk(BandAround(*shown, 2.0f, 10.2f, 19.5f));
    }
    QEventLoop wait;
    QTimer::singleShot(1500, &wait, &QEventLoop::quit);
    wait.exec();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(path));
}
