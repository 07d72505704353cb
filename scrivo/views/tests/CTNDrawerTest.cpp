#include "scrivo/views/CTNDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/files/tests/MemoryStorage.h"
#include "scrivo/views/CQVPageDrawer.h"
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

// Ink the page view shows shows in the thumbnail too: pen dots (strokes of
// one point), strokes shorter than a thumbnail pixel, wide dots and dots at
// the page's corners, with the plain and the pale label-colouring drawer.
TEST(CTNDrawerTest, DotsAndTinyStrokesShowInTheThumbnail) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> points;
        int width;  // of the pen, logical units; 0: the drawer's own
    };
    const std::vector<Case> cases = {
        {"a dot", {{8, 10}}, 0},
        {"a stroke within a pixel", {{8, 10}, {8.05f, 10.02f}}, 0},
        {"a stroke of one point repeated", {{8, 10}, {8, 10}, {8, 10}}, 0},
        {"a wide dot", {{8, 10}}, 12},
        {"a dot at the top left corner", {{0.05f, 0.05f}}, 0},
        {"a dot near the bottom right corner", {{21.45f, 27.75f}}, 0},
    };
    QImage screen = drawing::Paper(4, 4);
    ui::DC reference(screen);
    const CScrivoPrefs prefs;
    for (const bool pale : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pale ? ", pale drawer" : ", plain drawer"));
            Lumora::Page page;
            std::vector<float> xs;
            std::vector<float> ys;
            for (const auto& [x, y] : c.points) {
                xs.push_back(x);
                ys.push_back(y);
            }
            Lumora::Scribble dot(
                Lumora::Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size())));
            // Red, so that ink on the page's border is told from the border.
            drawing::AddAttribute(dot, Lumora::makeHandle<Lumora::InkDisplayAttribute>(
                                           255, 0, 0, std::max(c.width, 1)));
            page.addScribble(dot);
            CTNDrawer drawer;
            if (pale) {
                drawer.SetPageDrawer(std::make_unique<CQVPageDrawer>(true, prefs));
            }
            const QImage thumbnail = drawer.CreateThumbnail(page, reference, 162, 209, 0, 0.2);
            // The drawer's units at 19 pixels to 100 units, rounded.
            const auto pixel = [](float cm) {
                int units = 0;
                CPageDrawer::ToUnits(cm, units);
                return int(std::lround(units * 0.19));
            };
            const QPoint at(pixel(c.points.back().first), pixel(c.points.back().second));
            const QColor ink = thumbnail.pixelColor(at);
            EXPECT_GT(ink.red(), ink.green()) << "at " << at.x() << ", " << at.y();
            int inked = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const QColor near = thumbnail.pixelColor(at + QPoint(dx, dy));
                    inked += near.red() > near.green() ? 1 : 0;
                }
            }
            // 12 units are two thumbnail pixels: the tip is wider than one.
            EXPECT_EQ(inked > 1, c.width > 0) << inked << " pixels inked";
        }
    }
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
