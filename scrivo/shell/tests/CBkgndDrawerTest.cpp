/*
 * Checks how CBkgndDrawer paints a bitmap pattern or a plain colour behind a scrolled window. The
 * fixture puts a 400 x 300 widget into a 100 x 80 scroll area, so both scroll bars have room to
 * move. The tests set the bars, draw into an image in memory and compare pixels. Because no two
 * pixels of the pattern are alike, one matching pixel proves the offset.
 */
#include "scrivo/shell/CBkgndDrawer.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

namespace ui = zoq::platform::ui;

namespace {

const QColor kGrey(102, 102, 102);

// A 4 x 3 pattern whose every pixel is different.
QImage pattern() {
    QImage image(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            image.setPixelColor(x, y, QColor(x * 60, y * 80, 7));
        }
    }
    return image;
}

class CBkgndDrawerTest : public ::testing::Test {
protected:
    CBkgndDrawerTest() {
        content.setFixedSize(400, 300);
        area.setWidget(&content);
        area.setWidgetResizable(false);
        area.resize(100, 80);
        area.show();
        target.fill(Qt::white);
    }
    // setWidget made the area the parent of `content`, which is a member here; taking it back
    // leaves it with one owner.
    ~CBkgndDrawerTest() override { area.takeWidget(); }

    // `rect` is in window coordinates, but the image is just as large as the rectangle, so its
    // pixel (0, 0) shows the rectangle's top left corner.
    QImage drawRect(const ui::Rect& rect, const QImage* bitmap) {
        QImage image(rect.width(), rect.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        ui::DC dc(image);
        CBkgndDrawer(&area).DrawRect(dc, rect, bitmap, kGrey);
        return image;
    }

    QScrollArea area;
    QWidget content;
    QImage target{30, 30, QImage::Format_RGB32};
    QImage bitmap = pattern();
};

TEST_F(CBkgndDrawerTest, PatternFollowsTheScrollPositionModuloItsSize) {
    const QImage unscrolled = drawRect({0, 0, 12, 9}, &bitmap);
    EXPECT_EQ(unscrolled.pixelColor(0, 0), bitmap.pixelColor(0, 0));
    EXPECT_EQ(unscrolled.pixelColor(5, 4), bitmap.pixelColor(1, 1));

    area.horizontalScrollBar()->setValue(4);  // one bitmap width
    EXPECT_EQ(drawRect({0, 0, 12, 9}, &bitmap), unscrolled);

    area.horizontalScrollBar()->setValue(1);
    const QImage shifted = drawRect({0, 0, 12, 9}, &bitmap);
    EXPECT_EQ(shifted.pixelColor(0, 0), bitmap.pixelColor(1, 0));

    // Left edge plus scroll is negative: the pattern starts at column 3.
    area.horizontalScrollBar()->setValue(0);
    // Column -5 must wrap to 3 in a pattern 4 wide, where the plain C++ remainder gives -1.
    const QImage left = drawRect({-5, 0, 3, 3}, &bitmap);
    EXPECT_EQ(left.pixelColor(0, 0), bitmap.pixelColor(3, 0));
    EXPECT_EQ(left.pixelColor(1, 2), bitmap.pixelColor(0, 2));
}

TEST_F(CBkgndDrawerTest, WithoutBitmapTheColourFillsExactlyTheRectangle) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DC dc(image);
    // The rectangle is 8 x 6, so (7, 5) is its last pixel.
    CBkgndDrawer(&area).DrawRect(dc, {50, 50, 58, 56}, nullptr, kGrey);
    EXPECT_EQ(image.pixelColor(0, 0), kGrey);
    EXPECT_EQ(image.pixelColor(7, 5), kGrey);
    EXPECT_EQ(image.pixelColor(8, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(7, 6), QColor(Qt::white));

    // No window: the clip box gets the colour.
    ui::DC whole(target);
    CBkgndDrawer(nullptr).Draw(whole, &bitmap, kGrey);
    EXPECT_EQ(target.pixelColor(29, 29), kGrey);
}

TEST_F(CBkgndDrawerTest, DrawTilesTheClientAreaFromTheScrolledOrigin) {
    area.verticalScrollBar()->setValue(3);
    area.horizontalScrollBar()->setValue(2);
    ui::DC dc(target);
    CBkgndDrawer(&area).Draw(dc, &bitmap, kGrey);
    EXPECT_EQ(target.pixelColor(0, 0), bitmap.pixelColor(2, 0));
    EXPECT_EQ(target.pixelColor(2, 1), bitmap.pixelColor(0, 1));
    // Works out as column 31 % 4 = 3 and row 32 % 3 = 2.
    EXPECT_EQ(target.pixelColor(29, 29), bitmap.pixelColor((29 + 2) % 4, (29 + 3) % 3));
}

}  // namespace
