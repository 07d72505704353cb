#include "scrivo/views/CTNDrawer.h"

#include <gtest/gtest.h>

#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;

namespace {

TEST(CTNDrawerTest, LetterPageGeometry) {
    const Lumora::Page letter;
    EXPECT_EQ(CTNDrawer::ThumbnailOrigin(letter, 162, 209, 0.2), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(CTNDrawer::FitScale(letter, 100, 100), 100.0 / 1100);
    EXPECT_EQ(CTNDrawer::FitScale(Lumora::Page(Lumora::PageSize(0, 0)), 100, 100), 0);
}

TEST(CTNDrawerTest, ThumbnailIsDrawnOnTheReferenceBackground) {
    QImage screen = drawing::Paper(4, 4);
    ui::DC reference(screen);
    reference.setBkColor(QColor(1, 2, 3));
    CTNDrawer drawer;
    Lumora::Page page;
    page.addScribble(drawing::Line({{0, 13.97f}, {21.59f, 13.97f}}));
    const QImage thumbnail = drawer.CreateThumbnail(page, reference, 162, 209, 0, 0.2);
    ASSERT_EQ(thumbnail.size(), QSize(162, 209));
    EXPECT_EQ(thumbnail.pixelColor(0, 0), QColor(0, 0, 0));          // border
    EXPECT_EQ(thumbnail.pixelColor(40, 40), QColor(255, 255, 255));  // paper
    // Half-way down the page: 550 units, and the viewport of (int)(96 × 0.2)
    // pixels an inch puts them at pixel row 105.
    EXPECT_EQ(thumbnail.pixelColor(80, 105), QColor(0, 0, 0));

    // A page without size leaves the background alone.
    Lumora::Page empty(Lumora::PageSize(0, 0));
    const QImage blank = drawer.CreateThumbnail(empty, reference, 10, 10, 0, 0);
    EXPECT_EQ(blank.pixelColor(5, 5), QColor(1, 2, 3));
}

TEST(CTNDrawerTest, SettingNoDrawerKeepsTheCurrentOne) {
    CTNDrawer drawer;
    CPageDrawer* first = drawer.GetPageDrawer();
    drawer.SetPageDrawer(std::unique_ptr<CPageDrawer>());
    drawer.SetPageDrawer(static_cast<CPageDrawer*>(nullptr));
    EXPECT_EQ(drawer.GetPageDrawer(), first);
    CPageDrawer borrowed;
    drawer.SetPageDrawer(&borrowed);
    EXPECT_EQ(drawer.GetPageDrawer(), &borrowed);
    drawer.SetPageDrawer(std::make_unique<CPageDrawer>());
    EXPECT_NE(drawer.GetPageDrawer(), &borrowed);
}

}  // namespace
