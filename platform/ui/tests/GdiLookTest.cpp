/*
 * Paints with the drawing classes into a small white image and checks single pixels, so the look
 * is tested without a screen. The fixture switches on fixed system colours and metrics before the
 * test body and off again afterwards, which makes the expected colours the same on any desktop.
 * Rectangles are given as left, top, right, bottom, and the right and bottom edges lie outside the
 * painted area.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/FrameControl.h"
#include "platform/ui/gdi/ImageList.h"
#include "platform/ui/gdi/SystemLook.h"

namespace ui = zoq::platform::ui;

namespace {

class GdiLookTest : public ::testing::Test {
protected:
    // White paper makes a pixel that was painted by mistake, or left out, easy to tell.
    GdiLookTest() : image(20, 20, QImage::Format_RGB32) {
        image.fill(Qt::white);
        ui::fixSystemLook();
    }
    // The setting is not tied to the fixture object; left on, it would carry over into later tests
    // in the same process.
    ~GdiLookTest() override { ui::fixSystemLook(false); }

    QColor at(int x, int y) const { return image.pixelColor(x, y); }

    QImage image;
};

TEST_F(GdiLookTest, FixedLookAnswersTheClassicValues) {
    EXPECT_EQ(ui::sysColor(ui::COLOR_BTNFACE), QColor(192, 192, 192));
    EXPECT_EQ(ui::sysColor(ui::COLOR_BTNSHADOW), QColor(128, 128, 128));
    EXPECT_EQ(ui::sysColor(ui::COLOR_BTNHIGHLIGHT), QColor(255, 255, 255));
    EXPECT_EQ(ui::sysColor(ui::COLOR_3DDKSHADOW), QColor(0, 0, 0));
    EXPECT_EQ(ui::systemMetrics(ui::SM_CXICON), 32);
    EXPECT_EQ(ui::systemMetrics(ui::SM_CYICON), 32);
    // An unknown index answers 0 rather than failing.
    EXPECT_EQ(ui::systemMetrics(12345), 0);
}

TEST_F(GdiLookTest, ImageListCutsTheStripAndDrawsAroundTheMask) {
    // At 4 pixels a picture, 10 columns give two pictures, columns 0 to 3 and 4 to 7.
    QImage strip(10, 4, QImage::Format_RGB32);
    strip.fill(QColor(0, 255, 0));
    strip.setPixelColor(1, 1, Qt::red);   // picture 0
    strip.setPixelColor(6, 2, Qt::blue);  // picture 1
    ui::ImageList list;
    ASSERT_TRUE(list.create(strip, 4, QColor(0, 255, 0)));
    EXPECT_EQ(list.count(), 2);  // the narrow rest of 2 pixels is no picture
    EXPECT_EQ(list.imageSize(), QSize(4, 4));

    ui::DC dc(image);
    // The blue pixel at strip column 6 is column 2, row 2 of picture 1; drawn at (3, 3) it lands
    // on (5, 5).
    EXPECT_TRUE(list.draw(dc, 1, 3, 3));
    EXPECT_FALSE(list.draw(dc, 2, 0, 0));
    EXPECT_EQ(at(5, 5), QColor(Qt::blue));
    EXPECT_EQ(at(3, 3), QColor(Qt::white));  // masked: the paper shows
    // A failed create() also drops the pictures the list held before.
    EXPECT_FALSE(list.create(QImage(), 4, Qt::green));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(GdiLookTest, ImageListAddsMaskedPicturesOfItsSize) {
    ui::ImageList list;
    QImage icon(6, 6, QImage::Format_RGB32);
    icon.fill(QColor(0, 255, 0));
    icon.setPixelColor(2, 2, Qt::red);
    // A null picture is refused without taking an index or fixing the size: the next one still
    // becomes number 0.
    EXPECT_EQ(list.addMasked(QImage(), Qt::green), -1);
    EXPECT_EQ(list.addMasked(icon, QColor(0, 255, 0)), 0);  // sets the size
    EXPECT_EQ(list.imageSize(), QSize(6, 6));
    // Larger one way and smaller the other: against 6 by 6 it loses three columns and is padded by
    // three rows.
    QImage wide(9, 3, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    EXPECT_EQ(list.addMasked(wide, QColor(0, 255, 0)), 1);
    EXPECT_EQ(list.image(1).size(), QSize(6, 6));  // cut and padded, not scaled
    EXPECT_EQ(list.image(0).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(list.image(0).pixelColor(2, 2), QColor(Qt::red));
}

TEST_F(GdiLookTest, AlphaBlendTintsOnlyTheRectangleAtConstantAlpha) {
    ui::DC dc(image);
    image.setPixelColor(5, 5, Qt::black);
    // 0x33 is 51 of 255, one fifth. White keeps four fifths of its red and blue, 204, and black
    // gains a green of 51.
    dc.alphaBlend({2, 2, 8, 8}, QColor(0, 255, 0), 0x33);
    // Allows one step per channel for rounding in the blend.
    auto near = [](QColor got, int r, int g, int b) {
        return std::abs(got.red() - r) <= 1 && std::abs(got.green() - g) <= 1 &&
               std::abs(got.blue() - b) <= 1;
    };
    EXPECT_TRUE(near(at(2, 2), 204, 255, 204)) << at(2, 2).name().toStdString();
    EXPECT_TRUE(near(at(5, 5), 0, 51, 0)) << at(5, 5).name().toStdString();
    EXPECT_EQ(at(8, 8), QColor(Qt::white));
    EXPECT_EQ(at(1, 2), QColor(Qt::white));
    dc.alphaBlend({0, 0, 1, 1}, Qt::red, 0);  // nothing at alpha 0
    EXPECT_EQ(at(0, 0), QColor(Qt::white));
}

TEST_F(GdiLookTest, Draw3dRectGivesTheFarCornersToTheBottomRightColour) {
    ui::DC dc(image);
    // Covers columns 2 to 7 and rows 2 to 5. Both lines meet at the top-right and bottom-left
    // corners, so these pixels show which colour wins.
    ui::draw3dRect(dc, {2, 2, 8, 6}, Qt::red, Qt::blue);
    EXPECT_EQ(at(2, 2), QColor(Qt::red));
    EXPECT_EQ(at(6, 2), QColor(Qt::red));
    EXPECT_EQ(at(7, 2), QColor(Qt::blue));  // top-right corner
    EXPECT_EQ(at(2, 5), QColor(Qt::blue));  // bottom-left corner
    EXPECT_EQ(at(7, 5), QColor(Qt::blue));
    EXPECT_EQ(at(4, 4), QColor(Qt::white));
    EXPECT_EQ(at(8, 2), QColor(Qt::white));
}

TEST_F(GdiLookTest, FrameControlsAndFocusFrame) {
    ui::DC dc(image);
    ui::Rect face{0, 0, 10, 10};
    EXPECT_TRUE(ui::drawFrameControl(dc, face, ui::DFC_BUTTON, ui::DFCS_BUTTONPUSH));
    // The call changes the rectangle it is given, leaving the area inside the two-pixel edge for
    // the caller to draw on.
    EXPECT_EQ(face, (ui::Rect{2, 2, 8, 8}));
    EXPECT_EQ(at(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(at(9, 9), QColor(0, 0, 0));
    EXPECT_EQ(at(5, 5), QColor(192, 192, 192));

    ui::Rect pushed{10, 0, 20, 10};
    // Pushed swaps the outer edge colours: dark at the top left, light at the bottom right.
    ui::drawFrameControl(dc, pushed, ui::DFC_BUTTON, ui::DFCS_BUTTONPUSH | ui::DFCS_PUSHED);
    EXPECT_EQ(at(10, 0), QColor(0, 0, 0));
    EXPECT_EQ(at(19, 9), QColor(255, 255, 255));
    ui::Rect other{0, 0, 5, 5};
    EXPECT_FALSE(ui::drawFrameControl(dc, other, 3, 0));

    // A deep copy, so later painting in the image cannot change it.
    const QImage before = image.copy();
    ui::drawFocusRect(dc, {1, 11, 9, 19});
    EXPECT_NE(image, before);
    // A second frame on the same rectangle removes the first, so a caller must erase with exactly
    // the rectangle it drew.
    ui::drawFocusRect(dc, {1, 11, 9, 19});
    EXPECT_EQ(image, before);
}

}  // namespace
