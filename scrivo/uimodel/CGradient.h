#pragma once

#include <QLabel>
#include <QList>
#include <QRgb>

class QImage;
class QPainter;

// The caption of a settings page: the control's text in bold over two colour
// gradients (black to the caption colour, then to the button face), drawn
// inverted so that it reads on any part of them. Alignment comes from the
// label's own (right, centred, else left).
class CGradient : public QLabel {
public:
    // A colour table for displays that have one.
    using Palette = QList<QRgb>;

    explicit CGradient(const Palette* palette = nullptr, QWidget* parent = nullptr);

    // True colour is all there is here: gradients never go through a colour
    // table, so the table is accepted and not used.
    void SetPalette(const Palette* palette);

    // Paints the whole caption into `target`, which has the control's size.
    void paintCaption(QImage& target) const;
    // One colour per column from `start` to `end` across `rect`; nothing for
    // an empty or negative width.
    static void FillGradient(QPainter& painter, const QRect& rect, QColor start, QColor end);

protected:
    void paintEvent(QPaintEvent* event) override;
};
