/*
 * Draws a label as a two-part colour gradient with its text inverted on top. paintEvent makes an
 * image of the widget's size, paintCaption fills its two halves through FillGradient and XORs a
 * separately drawn text layer over them, and the finished image then goes to the widget in one
 * draw.
 */
#include "scrivo/uimodel/CGradient.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

CGradient::CGradient(const Palette* palette, QWidget* parent) : QLabel(parent) {
    SetPalette(palette);
}

void CGradient::SetPalette(const Palette*) {}

void CGradient::FillGradient(QPainter& painter, const QRect& rect, QColor start, QColor end) {
    const int width = rect.width();
    // Guards the divisions below; paintCaption passes a first half of width 0 when the target is
    // one pixel wide.
    if (width <= 0) {
        return;
    }
    // Fractional steps keep slow gradients moving: 0 to 100 over 200 columns adds 0.5 a column,
    // where whole numbers would add 0. The last column stops one step short of the end colour: 0
    // to 100 over 4 columns paints 0, 25, 50, 75.
    const float stepRed = float(end.red() - start.red()) / float(width);
    const float stepGreen = float(end.green() - start.green()) / float(width);
    const float stepBlue = float(end.blue() - start.blue()) / float(width);
    float red = float(start.red());
    float green = float(start.green());
    float blue = float(start.blue());
    for (int x = rect.left(); x < rect.left() + width; ++x) {
        painter.fillRect(QRect(x, rect.top(), 1, rect.height()),
                         QColor(int(red), int(green), int(blue)));
        red += stepRed;
        green += stepGreen;
        blue += stepBlue;
    }
}

void CGradient::paintCaption(QImage& target) const {
    const QRect client(QPoint(0, 0), target.size());
    const bool activeParent =
        parentWidget() != nullptr && QApplication::activeWindow() == parentWidget();
    const QColor caption =
        palette().color(activeParent ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const QColor face = palette().color(QPalette::Button);
    {
        // The block ends this painter before another is opened on the target below; Qt allows one
        // active painter per image.
        QPainter painter(&target);
        const int half = client.width() / 2;
        FillGradient(painter, QRect(0, 0, half, client.height()), Qt::black, caption);
        FillGradient(painter, QRect(half, 0, client.width() - half, client.height()), caption,
                     face);
    }

    // White bold text on black, XOR-ed over the gradients: the black leaves
    // them as they are, the text shows them inverted.
    QImage layer(target.size(), QImage::Format_RGB32);
    layer.fill(Qt::black);
    {
        QPainter painter(&layer);
        QFont bold = font();
        bold.setWeight(QFont::Bold);
        painter.setFont(bold);
        painter.setPen(Qt::white);
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (alignment() & Qt::AlignRight) {
            horizontal = Qt::AlignRight;
        } else if (alignment() & Qt::AlignHCenter) {
            horizontal = Qt::AlignHCenter;
        }
        painter.drawText(client, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text());
    }
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawImage(0, 0, layer);
}

void CGradient::paintEvent(QPaintEvent*) {
    // At least 1 by 1, since a widget without area would give a null image, which cannot be
    // painted on.
    QImage buffer(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    paintCaption(buffer);
    QPainter(this).drawImage(0, 0, buffer);
}
