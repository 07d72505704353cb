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
#include "scrivo/views/TNController.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr QSize kScreenDpi(96, 96);

// Where CreateThumbnail puts a point of a page (cm) in a bitmap of `size`.
QPoint thumbnailPixel(const Lumora::Page& page, QSize size, double scale, float x, float y) {
    const QRect area = CTNDrawer::pagePixels(page, size, scale, kScreenDpi);
    int width = 0;
    int height = 0;
    int ux = 0;
    int uy = 0;
    CPageDrawer::ToUnits(page.getPageSize().width(), width);
    CPageDrawer::ToUnits(page.getPageSize().height(), height);
    CPageDrawer::ToUnits(x, ux);
    CPageDrawer::ToUnits(y, uy);
    return area.topLeft() + QPoint(int(std::lround(double(ux) * (area.width() - 1) / width)),
                                   int(std::lround(double(uy) * (area.height() - 1) / height)));
}

// The box around the red pixels of a picture.
QRect redPixels(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.red() > colour.green() + 40) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

TEST(CTNDrawerTest, LetterPageGeometry) {
    const Lumora::Page letter;
    EXPECT_DOUBLE_EQ(CTNDrawer::FitScale(letter, 100, 100), 100.0 / 1100);
    EXPECT_EQ(CTNDrawer::FitScale(Lumora::Page(Lumora::PageSize(0, 0)), 100, 100), 0);
    const struct {
        QSize bitmap;
        double scale;
        QRect pixels;
    } cases[] = {
        // The controller's size: the page covers the whole bitmap, a little
        // narrower than its 163.2 × 211.2 pixels at this scale.
        {{162, 209}, 0.2, QRect(QPoint(0, 0), QPoint(161, 208))},
        // Smaller than the bitmap: as large as the scale makes it, centred.
        {{162, 209}, 0.1, QRect(QPoint(39, 51), QPoint(121, 157))},
        // Fitted: the whole height, centred across.
        {{100, 100}, 0, QRect(QPoint(11, 0), QPoint(88, 99))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTNDrawer::pagePixels(letter, c.bitmap, c.scale, kScreenDpi), c.pixels)
            << c.bitmap.width() << " x " << c.bitmap.height() << " at " << c.scale;
    }
    EXPECT_TRUE(
        CTNDrawer::pagePixels(Lumora::Page(Lumora::PageSize(0, 27)), {162, 209}, 0.2, kScreenDpi)
            .isEmpty());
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
    EXPECT_EQ(thumbnail.pixelColor(40, 40), QColor(255, 255, 255));  // paper
    // The border, on all four sides.
    for (const QPoint at : {QPoint(0, 0), QPoint(80, 0), QPoint(161, 100), QPoint(80, 208),
                            QPoint(0, 100), QPoint(161, 208)}) {
        EXPECT_EQ(thumbnail.pixelColor(at), QColor(0, 0, 0)) << at.x() << ", " << at.y();
    }
    // Half-way down the page: its 1100 units onto rows 0 to 208 put the line
    // on row 104.
    EXPECT_EQ(thumbnail.pixelColor(80, 104), QColor(0, 0, 0));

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
            const QPoint at = thumbnailPixel(page, {162, 209}, 0.2, c.points.back().first,
                                             c.points.back().second);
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

// Ink on every edge and at every corner of the page shows in the thumbnail,
// at the bitmap's own edge: the page maps onto the whole bitmap, not half a
// pixel beyond it at the right and bottom.
TEST(CTNDrawerTest, InkAtTheEdgesAndCornersOfThePageShows) {
    struct Size {
        float width;
        float height;
    };
    const Size sizes[] = {{21.59f, 27.94f}, {20.0f, 27.0f}, {14.8f, 21.0f}};
    // Where on the page, as a fraction of its size, and how far inside the
    // edges (cm): on them, or within the last 0.07 cm.
    const std::pair<float, float> places[] = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f},
                                              {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    QImage screen = drawing::Paper(4, 4);
    ui::DC reference(screen);
    const CScrivoPrefs prefs;
    for (const bool pale : {false, true}) {
        CTNDrawer drawer;
        if (pale) {
            drawer.SetPageDrawer(std::make_unique<CQVPageDrawer>(true, prefs));
        }
        for (const Size size : sizes) {
            for (const double scale : {0.2, 0.0}) {
                for (const auto& [fx, fy] : places) {
                    for (const float inset : {0.0f, 0.03f}) {
                        const float x = fx * size.width + (fx > 0.5f ? -inset : inset);
                        const float y = fy * size.height + (fy > 0.5f ? -inset : inset);
                        SCOPED_TRACE(testing::Message()
                                     << size.width << " x " << size.height << " cm at " << scale
                                     << (pale ? ", pale" : ", plain") << ": ink at " << x << ", "
                                     << y);
                        Lumora::Page page(Lumora::PageSize(size.width, size.height));
                        Lumora::Scribble dot(Lumora::Stroke(&x, &y, 1));
                        drawing::AddAttribute(
                            dot, Lumora::makeHandle<Lumora::InkDisplayAttribute>(255, 0, 0, 1));
                        page.addScribble(dot);
                        const QSize bitmap = scale > 0
                                                 ? TNController::ThumbnailSize(page.getPageSize())
                                                 : QSize(120, 100);
                        const QImage thumbnail = drawer.CreateThumbnail(
                            page, reference, bitmap.width(), bitmap.height(), 0, scale);
                        const QRect red = redPixels(thumbnail);
                        ASSERT_FALSE(red.isEmpty());
                        if (scale > 0) {
                            // At the bitmap's own edge where the page's is.
                            const QPoint edge(int(fx * float(bitmap.width() - 1)),
                                              int(fy * float(bitmap.height() - 1)));
                            EXPECT_LE(std::abs(red.center().x() - edge.x()), 1) << red.center().x();
                            EXPECT_LE(std::abs(red.center().y() - edge.y()), 1) << red.center().y();
                        }
                    }
                }
            }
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
