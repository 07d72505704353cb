/*
 * Checks page drawing by painting into an image held in memory and reading single pixels back.
 * Geometry is given in centimetres, becomes whole units of a hundredth of an inch, and then pixels
 * at 0.96 per unit; the expected coordinates below come from that chain. Within a test of the
 * fixture, a second draw lands on top of the first unless the image is filled again. The last test
 * paints nothing and asks the label drawer which pen it picked for a scribble.
 */
#include "scrivo/views/CPageDrawer.h"

#include <gtest/gtest.h>

#include <limits>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/UnknownAttribute.h"
#include "scrivo/views/CQVPageDrawer.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;
using drawing::Line;

namespace {

using drawing::kBlack;
using drawing::kWhite;

// Colour of the paper before a page is drawn on it; a pixel that still has it was not painted.
const QColor kGrey(102, 102, 102);

// Letter page at 96 DPI and zoom 1: 850 x 1100 units, 816 x 1056 pixels.
class CPageDrawerTest : public ::testing::Test {
protected:
    // Declared before dc, since members are built in the order of declaration and dc is built on
    // this image.
    QImage image = drawing::Paper(840, 1080);
    ui::DC dc{image};
    CPageDrawer drawer;

    void draw(Lumora::Page& page, const ui::Rect* clip = nullptr) {
        drawer.DrawPage(page, dc, QPoint(0, 0), true, clip, true);
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
};

TEST_F(CPageDrawerTest, UnitsTruncateTowardZeroAndSaturate) {
    int units = 0;
    ASSERT_TRUE(CPageDrawer::ToUnits(21.59f, units));
    EXPECT_EQ(units, 850);
    // -1 cm is -39.37 units; the half added for rounding makes it -38.87, and the cut toward zero
    // leaves -38.
    ASSERT_TRUE(CPageDrawer::ToUnits(-1.0f, units));
    EXPECT_EQ(units, -38);  // -38.87 truncates, where floor would give -39
    ASSERT_TRUE(CPageDrawer::ToUnits(std::numeric_limits<float>::infinity(), units));
    EXPECT_EQ(units, 1 << 20);
    // Not a number has no nearest unit, so the call reports failure, unlike infinity, which is
    // held at 1 << 20.
    EXPECT_FALSE(CPageDrawer::ToUnits(std::numeric_limits<float>::quiet_NaN(), units));
}

TEST_F(CPageDrawerTest, EmptyPageIsWhiteWithBlackBorder) {
    Lumora::Page page;
    draw(page);
    EXPECT_EQ(at(400, 0), kBlack);
    EXPECT_EQ(at(0, 500), kBlack);
    // The page covers columns 0 to 815 and rows 0 to 1055, so the right and bottom borders lie one
    // pixel past it, at 850 * 0.96 = 816 and 1100 * 0.96 = 1056.
    EXPECT_EQ(at(816, 500), kBlack);
    EXPECT_EQ(at(400, 1056), kBlack);
    EXPECT_EQ(at(400, 500), kWhite);
    EXPECT_EQ(at(830, 500), kGrey);
    EXPECT_EQ(at(400, 1070), kGrey);
}

TEST_F(CPageDrawerTest, HighlightLiesUnderInkAndHiddenRegionsAreOutlined) {
    Lumora::PadPage page = drawing::PadPage();
    // 1, 2 and 3 cm are 39, 79 and 118 units, about pixels 37, 76 and 113. The point (60, 50) is
    // therefore inside the highlight and (60, 30) above it.
    drawing::AddHighlight(page, Lumora::BoundingBox(1, 1, 3, 2), Lumora::Color(255, 255, 0));
    page.addHiddenRegion(Lumora::BoundingBox(5, 5, 7, 6));
    page.addScribble(Line({{0.5f, 1.5f}, {4.0f, 1.5f}}));
    draw(page);
    // 1.5 cm is 59 units, 57 pixels: the ink row.
    EXPECT_EQ(at(60, 57), kBlack);
    EXPECT_EQ(at(60, 50), QColor(255, 255, 0));
    EXPECT_EQ(at(60, 30), kWhite);
    // Hidden region (5, 5) - (7, 6) cm: units (197, 197) - (276, 236), grown by
    // 1; its outline runs through pixels 188 and 265 across, 188 and 227 down.
    const QColor outline(204, 204, 204);
    EXPECT_EQ(at(188, 208), outline);
    EXPECT_EQ(at(265, 208), outline);
    EXPECT_EQ(at(220, 188), outline);
    EXPECT_EQ(at(220, 227), outline);
    EXPECT_EQ(at(220, 208), kWhite);  // filled with the default white brush
    EXPECT_EQ(at(187, 208), kWhite);
}

TEST_F(CPageDrawerTest, ClipAtTheOnePixelMarginStillPaints) {
    Lumora::Page page;
    // The clip is in units and starts exactly at the page's right edge, 850. A start of 852 is far
    // enough off for the page to be skipped.
    const ui::Rect touching{850, 0, 900, 100};
    draw(page, &touching);
    EXPECT_EQ(at(816, 50), kBlack);  // the page is drawn: its border shows
    EXPECT_EQ(at(400, 500), kGrey);  // the paper only inside the clip

    // The first draw left its border in the image, which would spoil the comparison with fresh
    // paper.
    image.fill(kGrey);
    const ui::Rect beyond{852, 0, 900, 100};
    draw(page, &beyond);
    EXPECT_EQ(image, drawing::Paper(840, 1080));
}

TEST_F(CPageDrawerTest, PagesWithoutSizeOrWithDamagedSizesAreSafe) {
    // A page without area leaves the image untouched, even though it holds ink.
    Lumora::Page empty(Lumora::PageSize(0, 0));
    empty.addScribble(Line({{0, 0}, {1, 1}}));
    draw(empty);
    EXPECT_EQ(image, drawing::Paper(840, 1080));

    const float huge = std::numeric_limits<float>::infinity();
    Lumora::Page infinite(Lumora::PageSize(huge, huge));
    drawing::AddHighlight(infinite, Lumora::BoundingBox(-1e38f, -1e38f, 1e38f, 1e38f),
                          Lumora::Color(0, 0, 255));
    // The ink crosses the page between 2 and 3 cm down, about rows 76 to 113, so it cannot cover
    // the pixel checked at (5, 5).
    infinite.addScribble(Line({{-1e30f, 2}, {1e30f, 3}}));
    draw(infinite);
    EXPECT_EQ(at(5, 5), QColor(0, 0, 255));
}

TEST_F(CPageDrawerTest, OnePointStrokeDrawsADotAndWideInkUsesItsPen) {
    Lumora::Page page;
    page.addScribble(Line({{2, 2}}));
    Lumora::Scribble wide = Line({{1, 4}, {6, 4}});
    drawing::AddAttribute(wide, Lumora::makeHandle<Lumora::InkDisplayAttribute>(255, 0, 0, 6));
    page.addScribble(wide);
    draw(page);
    // The lone point at 2 cm (79 units) is the pen's tip, one pixel.
    EXPECT_EQ(at(76, 76), kBlack);
    EXPECT_EQ(at(77, 76), kWhite);
    // 4 cm is 157 units, pixel row 151; the pen is six units (pixels) wide.
    EXPECT_EQ(at(100, 151), QColor(255, 0, 0));
    EXPECT_EQ(at(100, 152), QColor(255, 0, 0));
    EXPECT_EQ(at(100, 157), kWhite);
}

// Label colours: a keyword label, a pale one, an explicit display attribute,
// a payload of an unregistered class and a scribble without labels.
TEST(CQVPageDrawerTest, LabelPensFollowThePreferences) {
    CScrivoPrefs prefs;
    prefs.GetLabelsPrefs().TrackLabelPref("Keyword", Lumora::KeywordAttribute::className,
                                          CPageDrawer::MakeColor(0, 0, 200), 2, 0, 0);
    prefs.GetLabelsPrefs().TrackLabelPref("Keyword2", Lumora::KeywordAttribute::className,
                                          CPageDrawer::MakeColor(9, 9, 9), 5, 0, 0);
    prefs.GetDisplaySettingsPrefs().SetDefaultInkColor(CPageDrawer::MakeColor(10, 20, 30));
    prefs.GetDisplaySettingsPrefs().SetDefaultInkWidth(1);

    // Its class has no entry in the preferences, yet the scribble does not fall back to the
    // default ink (10, 20, 30): a label of an unlisted class gets (192, 128, 192).
    auto unknown = Lumora::makeHandle<Lumora::UnknownAttribute>("xy", 2u);
    unknown->setOriginalClass("vendor.NotRegistered", 1);
    Lumora::Scribble plain = Line({{1, 1}, {2, 2}});
    Lumora::Scribble keyword = Line({{1, 1}, {2, 2}});
    drawing::AddAttribute(keyword, Lumora::makeHandle<Lumora::KeywordAttribute>());
    Lumora::Scribble shown = Line({{1, 1}, {2, 2}});
    drawing::AddAttribute(shown, Lumora::makeHandle<Lumora::KeywordAttribute>());
    // The display attribute outranks the colour preferred for the keyword, although the keyword
    // was added first.
    drawing::AddAttribute(shown, Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 255, 0, 3));
    Lumora::Scribble foreign = Line({{1, 1}, {2, 2}});
    drawing::AddAttribute(foreign, unknown);

    struct Case {
        const Lumora::Scribble* scribble;
        bool pale;
        CPageDrawer::COLORREF color;
        int width;
    };
    const Case cases[] = {
        {&plain, false, CPageDrawer::MakeColor(10, 20, 30), 1},
        {&plain, true, CPageDrawer::MakeColor(163, 167, 171), 1},
        {&keyword, false, CPageDrawer::MakeColor(0, 0, 200), 2},  // the first entry wins
        {&keyword, true, CPageDrawer::MakeColor(160, 160, 234), 2},
        {&shown, false, CPageDrawer::MakeColor(0, 255, 0), 3},
        {&foreign, false, CPageDrawer::MakeColor(192, 128, 192), 1},
    };
    for (const Case& c : cases) {
        CQVPageDrawer drawer(c.pale, prefs);
        drawer.SelectScribblePen(*c.scribble);
        EXPECT_EQ(drawer.GetPenColor(), c.color) << "pale " << c.pale;
        EXPECT_EQ(drawer.GetPenWidth(), c.width);
    }
    // Each channel is squeezed into 160 to 255. The expected values fit 160 + c * 95 / 255 rounded
    // down: 128 gives 160 + 47 = 207, 0 gives 160, and 255 stays 255.
    EXPECT_EQ(CQVPageDrawer::MakePale(CPageDrawer::MakeColor(0, 255, 128)),
              CPageDrawer::MakeColor(160, 255, 207));
}

}  // namespace
