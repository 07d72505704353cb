/*
 * Renders buttons into images and compares single pixels, which shows borders, states and the
 * placement of pictures without a screen. A fixed set of system colours makes the expected values
 * the same on different machines. The cursor is scripted and the timer handler called directly, so
 * hovering needs neither a mouse nor waiting.
 */
#include "scrivo/shell/CQVButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "platform/ui/gdi/SystemLook.h"

namespace ui = zoq::platform::ui;

namespace {

// A button whose cursor the test moves.
class ScriptedButton : public CQVButton {
public:
    // Starts far outside the button, so nothing is hovered until a test moves it.
    QPoint cursor{-1000, -1000};

protected:
    QPoint CursorPos() const override { return cursor; }
};

class CQVButtonTest : public ::testing::Test {
protected:
    // The colours below hold under this look. It is switched off again afterwards, so that other
    // tests see the usual one.
    CQVButtonTest() { ui::fixSystemLook(); }
    ~CQVButtonTest() override { ui::fixSystemLook(false); }
};

const QColor kFace(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kShadow(128, 128, 128);

TEST_F(CQVButtonTest, HoverBorderFollowsTheTimerTicks) {
    ScriptedButton button;
    button.SetFlat(true);
    button.resize(30, 20);
    // A flat button that is not hovered has no border: its corner shows the plain face.
    EXPECT_EQ(button.render().pixelColor(0, 0), kFace);

    button.cursor = button.mapToGlobal(QPoint(10, 10));
    // Moving the cursor changes nothing by itself; the tick compares the position and switches the
    // border.
    button.OnTimer(CQVButton::kHoverTimer);
    EXPECT_TRUE(button.IsHot());
    const QImage hot = button.render();
    EXPECT_EQ(hot.pixelColor(0, 0), kWhite);     // highlight top-left
    EXPECT_EQ(hot.pixelColor(29, 19), kShadow);  // shadow bottom-right

    // 40 lies beyond the width of 30, so the next tick takes the border away.
    button.cursor = button.mapToGlobal(QPoint(40, 10));
    button.OnTimer(CQVButton::kHoverTimer);
    EXPECT_FALSE(button.IsHot());
    EXPECT_EQ(button.render().pixelColor(0, 0), kFace);
}

TEST_F(CQVButtonTest, EnterClicksAsTheMouseDoes) {
    CQVButton button;
    button.resize(30, 20);
    int clicked = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicked] { ++clicked; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // True means that the key was consumed. Other keys have to be handed on.
    EXPECT_TRUE(button.preTranslateKey(enter));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(button.preTranslateKey(other));
    // Lets a click that was posted arrive before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(clicked, 1);
}

TEST_F(CQVButtonTest, PicturesAreCentredAndTheIconLiesOverTheBitmap) {
    QImage bitmap(32, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            bitmap.setPixelColor(x, y, Qt::red);
        }
    }
    CQVButton button;
    button.resize(40, 24);
    button.setBitmap(bitmap);
    button.SetSourceRect({16, 0, 32, 16});  // the right half
    const QImage half = button.render();
    // The place follows from the whole bitmap: 32 x 16 centred in 40 x 24 starts at (4, 4), and
    // the right half begins 16 further, at x = 20. Centring the 16 pixel part itself would start
    // it at 12.
    EXPECT_EQ(half.pixelColor(20, 4), QColor(Qt::red));
    EXPECT_EQ(half.pixelColor(35, 19), QColor(Qt::red));
    EXPECT_EQ(half.pixelColor(19, 10), kFace);  // the left half is not drawn
    EXPECT_EQ(half.pixelColor(20, 3), kFace);

    QPixmap green(8, 8);
    green.fill(Qt::green);
    button.setIcon(QIcon(green));
    const QImage both = button.render();
    // An 8 x 8 icon centred in 40 x 24: from (16, 8) to (23, 15).
    EXPECT_EQ(both.pixelColor(16, 8), QColor(Qt::green));
    EXPECT_EQ(both.pixelColor(23, 15), QColor(Qt::green));
    // One pixel right of the icon the bitmap is still visible.
    EXPECT_EQ(both.pixelColor(24, 8), QColor(Qt::red));
}

TEST_F(CQVButtonTest, ClassicBorderAndStateLock) {
    CQVButton button;
    button.resize(20, 20);
    const QImage normal = button.render();
    EXPECT_EQ(normal.pixelColor(0, 0), kWhite);
    EXPECT_EQ(normal.pixelColor(19, 19), QColor(0, 0, 0));
    // The lower right edge has two rings: black outside at 19, shadow inside at 18.
    EXPECT_EQ(normal.pixelColor(18, 18), kShadow);
    EXPECT_EQ(button.GetStoredState(), CQVButton::Normal);

    // The lock draws the button as pressed without any input, which swaps the light and dark
    // corners.
    button.SetStateLock(true, CQVButton::Pressed);
    const QImage locked = button.render();
    EXPECT_EQ(locked.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(locked.pixelColor(19, 19), kWhite);
}

}  // namespace
