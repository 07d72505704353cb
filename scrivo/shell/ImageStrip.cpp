#include "scrivo/shell/ImageStrip.h"

#include <QPixmap>

#include "platform/resources/ResourceLibrary.h"

std::vector<QImage> LoadImageStrip(unsigned bitmapId, int cellWidth, QRgb mask) {
    std::vector<QImage> cells;
    const auto resources = zoq::platform::currentResources();
    if (resources == nullptr || cellWidth <= 0) {
        return cells;
    }
    const auto bytes = resources->picture(bitmapId);
    QImage strip;
    if (bytes.empty() ||
        !strip.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))) {
        return cells;
    }
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb opaqueMask = mask | 0xFF000000U;
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x) {
            if ((line[x] | 0xFF000000U) == opaqueMask) {
                line[x] = 0;
            }
        }
    }
    for (int x = 0; x + cellWidth <= strip.width(); x += cellWidth) {
        cells.push_back(strip.copy(x, 0, cellWidth, strip.height()));
    }
    return cells;
}

std::vector<QIcon> LoadIconStrip(unsigned bitmapId, int cellWidth, QRgb mask) {
    std::vector<QIcon> icons;
    for (const QImage& cell : LoadImageStrip(bitmapId, cellWidth, mask)) {
        icons.emplace_back(QPixmap::fromImage(cell));
    }
    return icons;
}
