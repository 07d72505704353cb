/*
 * Cuts one picture of the current resource library into equally wide cells and hands them back as
 * images or as icons. The icon form runs through the image form, so both give the same cells in
 * the same order, and both are empty when the picture cannot be loaded.
 */
#include "scrivo/shell/ImageStrip.h"

#include <QPixmap>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/gdi/ImageList.h"

std::vector<QImage> LoadImageStrip(unsigned bitmapId, int cellWidth, QRgb mask) {
    std::vector<QImage> cells;
    const auto resources = zoq::platform::currentResources();
    if (resources == nullptr) {
        return cells;
    }
    const auto bytes = resources->picture(bitmapId);
    QImage strip;
    // Bytes that Qt cannot decode as an image end like a missing picture: no cells and no error.
    if (bytes.empty() ||
        !strip.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))) {
        return cells;
    }
    zoq::platform::ui::ImageList list;
    list.create(strip, cellWidth, QColor::fromRgb(mask));
    for (int i = 0; i < list.count(); ++i) {
        cells.push_back(list.image(i));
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
