#include "scrivo/views/CTNDrawer.h"

#include <gtest/gtest.h>

#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/files/tests/MemoryStorage.h"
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

// A page of a file that cannot be read is marked, never drawn as a blank page.
TEST(CTNDrawerTest, ADamagedPageIsMarked) {
    Lumora::PageSet pages;
    Lumora::Page written;
    written.addScribble(drawing::Line({{2, 2}, {8, 8}}));
    pages.addPage(written);
    Lumora::AttributesAggregator marshaller;
    std::string bytes = Lumora::test::write<Lumora::WriterV10>(pages, &marshaller);
    Lumora::test::MemoryStorage probe(bytes);
    const Lumora::CachedPage placed(Lumora::CachedPageSet(probe, nullptr).pageAt(0), false);
    const auto size = static_cast<std::size_t>(placed.getFileSize());
    bytes.replace(static_cast<std::size_t>(placed.getFileOffset()), size, std::string(size, '\0'));
    Lumora::test::MemoryStorage storage(bytes);
    const Lumora::CachedPageSet set(storage, nullptr);
    Lumora::Page page = set.pageAt(0);

    QImage screen = drawing::Paper(4, 4);
    ui::DC reference(screen);
    CTNDrawer drawer;
    const QImage thumbnail = drawer.CreateThumbnail(page, reference, 162, 209, 0, 0.2);
    EXPECT_EQ(thumbnail.pixelColor(10, 200), QColor(CTNDrawer::kDamagedPage));
    EXPECT_EQ(bytes, storage.file->bytes);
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
