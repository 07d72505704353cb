/*
 * Renders captions offscreen and checks single pixels of the result. prepare() pins the colours,
 * font and size, and paint() turns the control into an image, so both tests can compare exact
 * values. One test checks the bare gradient at chosen columns; the other compares a captioned
 * picture with a text-free one to find where the text landed.
 */
#include "scrivo/uimodel/CGradient.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

const QColor kCaption(10, 20, 30);
const QColor kFace(200, 210, 220);

// A caption control with fixed colours and crisp text.
void prepare(CGradient& gradient, int width, int height) {
    QPalette palette = gradient.palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, kCaption);
    palette.setColor(QPalette::Button, kFace);
    gradient.setPalette(palette);
    QFont font = gradient.font();
    // Smoothed glyph edges would mix text and background, and the exact inversion check would fail
    // on them.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(14);
    gradient.setFont(font);
    gradient.resize(width, height);
}

QImage paint(const CGradient& gradient) {
    QImage image(gradient.size(), QImage::Format_RGB32);
    // Magenta is none of the expected colours, so a checked pixel that paintCaption() left out
    // makes the comparison fail.
    image.fill(Qt::magenta);
    gradient.paintCaption(image);
    return image;
}

TEST(CGradientTest, GradientsSplitAtHalfTheWidth) {
    CGradient::Palette table{qRgb(0, 0, 0)};
    CGradient gradient(&table);
    gradient.SetPalette(nullptr);  // accepted, changes nothing

    struct Case {
        int width;
        int x;
        QColor expected;
    };
    // Right half at width 200: 190 levels over 100 columns give 1.9 a step, so column 199 lies 99
    // steps on, 188.1 cut to 188, which makes (198, 208, 218).
    const Case cases[] = {
        {1, 0, kCaption},  // no left part; the right part is one column
        {2, 0, Qt::black},
        {2, 1, kCaption},
        {200, 0, Qt::black},
        // Float steps added up and truncated: halfway falls just short of (5, 10, 15).
        {200, 50, QColor(4, 9, 15)},
        {200, 100, kCaption},
        // Truncated float steps end just short of the face colour.
        {200, 199,
         QColor(kCaption.red() + int(99 * 1.9f), kCaption.green() + int(99 * 1.9f),
                kCaption.blue() + int(99 * 1.9f))},
    };
    for (const Case& c : cases) {
        prepare(gradient, c.width, 8);
        const QImage image = paint(gradient);
        EXPECT_EQ(QColor(image.pixel(c.x, 4)), c.expected) << c.width << " at " << c.x;
    }
}

TEST(CGradientTest, TextShowsTheGradientInvertedWhereItIsAligned) {
    CGradient gradient;
    prepare(gradient, 160, 24);
    const QImage background = paint(gradient);

    for (Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight}) {
        gradient.setAlignment(alignment);
        gradient.setText("MM");
        const QImage captioned = paint(gradient);
        gradient.setText("");
        int inverted = 0;
        int left = 160;
        int right = -1;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 160; ++x) {
                const QRgb plain = background.pixel(x, y);
                const QRgb shown = captioned.pixel(x, y);
                if (shown == plain) {
                    continue;
                }
                // The mask flips red, green and blue and leaves the alpha byte alone.
                ASSERT_EQ(shown, (plain ^ 0x00FFFFFFu)) << x << "," << y;
                ++inverted;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // With no text drawn, `left` would stay at 160 and pass the right-aligned check, so the
        // count matters too.
        EXPECT_GT(inverted, 20);
        if (alignment == Qt::AlignLeft) {
            EXPECT_LT(right, 80);
        } else {
            EXPECT_GT(left, 80);
        }
    }
}

}  // namespace
