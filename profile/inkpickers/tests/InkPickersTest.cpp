// The ink pickers driven offscreen: the width menu and its items, the faces
// of the pickers by pixel probes, and what the tool-bar pickers tell their
// frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <vector>

#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/inkpickers/CInkButton.h"
#include "profile/inkpickers/CInkColorButton.h"
#include "profile/inkpickers/CInkToolButtons.h"

namespace {

namespace ui = zoq::platform::ui;

// A frame window that records the messages its pickers post.
class Frame : public QWidget {
public:
    Frame() {
        ui::onMessage(this, ui::registerMessage("INK_WELL_WIDTH_CHANGED"),
                      [this](std::uintptr_t id, std::intptr_t value) {
                          widths.emplace_back(int(id), int(value));
                          return 0;
                      });
        ui::onMessage(this, ui::windowMessage(1125),
                      [this](std::uintptr_t id, std::intptr_t value) {
                          colors.emplace_back(int(id), static_cast<unsigned long>(value));
                          return 0;
                      });
    }
    std::vector<std::pair<int, int>> widths;
    std::vector<std::pair<int, unsigned long>> colors;
};

// The rows of column x that are exactly `color`.
int countInColumn(const QImage& image, int x, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        n += image.pixel(x, y) == color ? 1 : 0;
    }
    return n;
}

TEST(InkPickersTest, WidthButtonBarFollowsTheWidth) {
    Frame frame;
    auto* button = new CInkWidthButton(&frame);
    button->create(&frame, 3162, nullptr);
    button->resize(60, 24);
    button->SetColor(0x0000FF);  // red
    // The framed swatch is the width plus its frame and a pixel's margin each
    // side: it grows row for row with the width.
    button->SetInkWidth(1);
    const int thinnest = countInColumn(button->render(), 20, qRgb(255, 0, 0));
    EXPECT_EQ(thinnest, 1 + 3);
    for (int width : {3, 7, 15}) {
        button->SetInkWidth(width);
        const QImage face = button->render();
        EXPECT_EQ(countInColumn(face, 20, qRgb(255, 0, 0)) - thinnest, width - 1) << width;
        EXPECT_EQ(countInColumn(face, 20, qRgb(0, 0, 0)), 2) << width;
    }
    // A width beyond the swatch fills it whole (24 - 4 high, less the frame).
    button->SetInkWidth(30);
    EXPECT_EQ(countInColumn(button->render(), 20, qRgb(255, 0, 0)), 18);
    button->setEnabled(false);
    EXPECT_EQ(countInColumn(button->render(), 20, qRgb(255, 0, 0)), 0);
}

TEST(InkPickersTest, WidthCommandsAndTheMenu) {
    Frame frame;
    auto* button = new CInkWidthButton(&frame);
    button->create(&frame, 3162, nullptr);
    button->resize(60, 24);
    {
        ui::UiScript script;
        script.answerMenu(3904);
        button->ShowWidthMenu();
    }
    EXPECT_EQ(button->GetInkWidth(), 5);
    // The menu offers 1 to 15; 16 is taken as a command all the same.
    ui::sendCommand(button, 3915);
    EXPECT_EQ(button->GetInkWidth(), 16);

    CInkWidthButton::CInkWidthMenu menu;
    EXPECT_EQ(menu.MeasureItem(3900), QSize(80, 24));
    menu.SetItemSize(60, 20);
    menu.SetCurrentItem(3906);
    const QPalette palette;
    const QImage current = menu.RenderItem(3906, 7, false);
    const QImage other = menu.RenderItem(3902, 3, false);
    ASSERT_EQ(current.size(), QSize(60, 20));
    // The curve crosses the middle column; the current item in highlight text.
    EXPECT_GE(countInColumn(current, 30, palette.highlightedText().color().rgb()), 7);
    EXPECT_GE(countInColumn(other, 30, palette.buttonText().color().rgb()), 3);
    EXPECT_LT(countInColumn(other, 30, palette.buttonText().color().rgb()), 7);
    EXPECT_EQ(countInColumn(other, 30, palette.highlightedText().color().rgb()), 0);
}

TEST(InkPickersTest, ToolWidthPostsOneNoticePerChoice) {
    Frame frame;
    auto* tool = new CInkWidthToolBtn(&frame);
    tool->create(&frame, 40, nullptr);
    tool->resize(40, 22);
    EXPECT_EQ(tool->GetInkWidth(), 1);
    {
        ui::UiScript script;
        script.answerMenu(3906);
        tool->ShowWidthMenu();
    }
    QApplication::processEvents();
    EXPECT_EQ(frame.widths, (std::vector<std::pair<int, int>>{{40, 7}}));
    EXPECT_EQ(tool->GetInkWidth(), 7);
    ui::sendCommand(tool, 3915);
    QApplication::processEvents();
    EXPECT_EQ(frame.widths.back(), std::make_pair(40, 16));
    EXPECT_EQ(frame.widths.size(), 2u);
}

TEST(InkPickersTest, ColorButtonSwatchAndExchange) {
    Frame frame;
    auto* button = new CInkColorButton(&frame);
    button->resize(40, 24);
    button->SetColor(0x00FF0000);  // blue
    EXPECT_EQ(button->color(), QColor(0, 0, 255));
    EXPECT_EQ(button->render().pixel(20, 12), qRgb(0, 0, 255));
    EXPECT_EQ(button->GetColorDialogFlags() & 0x81u, 0x81u);
}

TEST(InkPickersTest, ToolColorTellsItsFrame) {
    Frame frame;
    auto* tool = new CInkColorToolBtn(&frame);
    tool->create(&frame, 41, nullptr);
    tool->resize(40, 22);
    tool->SetColor(0x000000FF);
    {
        // Cancelling "more colours" changes and posts nothing.
        ui::UiScript script;
        script.answerColor(std::nullopt);
        ui::sendMessage(tool, ui::windowMessage(1126));
    }
    QApplication::processEvents();
    EXPECT_TRUE(frame.colors.empty());
    EXPECT_EQ(tool->GetColor(), 0x000000FFu);
    {
        ui::UiScript script;
        script.answerColor(QColor(0, 128, 0));
        ui::sendMessage(tool, ui::windowMessage(1126));
    }
    QApplication::processEvents();
    EXPECT_EQ(frame.colors, (std::vector<std::pair<int, unsigned long>>{{41, 0x008000}}));
    EXPECT_EQ(tool->render().pixel(12, 11), qRgb(0, 128, 0));

    // The well closed without a choice: same colour, not pressed.
    tool->dropDown();
    ui::sendMessage(tool, ui::registerMessage("SECPOPUPCOLORWELL_DESTROY"));
    tool->popup()->hide();
    QApplication::processEvents();
    EXPECT_FALSE(tool->IsPressed());
    EXPECT_FALSE(tool->IsHeld());
    EXPECT_EQ(tool->GetColor(), 0x008000u);
    EXPECT_EQ(frame.colors.size(), 1u);
}

TEST(InkPickersTest, PlaceholderIsReplacedInPlace) {
    QWidget form;
    auto* placeholder = new QWidget(&form);
    placeholder->setObjectName("3162");
    placeholder->setGeometry(5, 6, 50, 20);
    CInkWidthButton* button = subclassInkControl<CInkWidthButton>(&form, 3162);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->controlId(), 3162);
    EXPECT_EQ(button->geometry(), QRect(5, 6, 50, 20));
    EXPECT_EQ(subclassInkControl<CInkWidthButton>(&form, 3162), button);
    EXPECT_EQ(subclassInkControl<CInkWidthButton>(&form, 9999), nullptr);
}

}  // namespace
