/*
 * Keeps equally sized ARGB pictures whose masked pixels have been cleared to transparent black.
 * Both ways of adding convert to 32-bit first, because clearMask reads each scan line as QRgb
 * values. Drawing then needs no mask, as the transparency is in the pixels.
 */
#include "platform/ui/gdi/ImageList.h"

#include "platform/ui/gdi/DC.h"

namespace zoq::platform::ui {

namespace {

void clearMask(QImage& picture, QColor mask) {
    // Alpha is left out of the comparison, so a pixel matches on its colour alone.
    const QRgb key = mask.rgb() & 0xFFFFFFu;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) == key) {
                line[x] = 0;
            }
        }
    }
}

}  // namespace

bool ImageList::create(const QImage& strip, int width, QColor mask) {
    images_.clear();
    size_ = {};
    if (strip.isNull() || width < 1) {
        return false;
    }
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    // A strip 50 wide cut at 16 gives pictures at 0, 16 and 32; the last 2 columns are dropped.
    for (int left = 0; left + width <= source.width(); left += width) {
        QImage picture = source.copy(left, 0, width, source.height());
        clearMask(picture, mask);
        images_.push_back(std::move(picture));
    }
    size_ = {width, source.height()};
    return true;
}

int ImageList::addMasked(const QImage& picture, QColor mask) {
    if (picture.isNull()) {
        return -1;
    }
    if (size_.isEmpty()) {
        size_ = picture.size();
    }
    // Copying past the picture's edge fills with zero pixels, so padding comes out transparent.
    QImage added = picture.convertToFormat(QImage::Format_ARGB32).copy(QRect(QPoint(0, 0), size_));
    clearMask(added, mask);
    images_.push_back(std::move(added));
    return count() - 1;
}

QImage ImageList::image(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return images_[static_cast<std::size_t>(index)];
}

bool ImageList::draw(DC& dc, int index, int x, int y) const {
    if (index < 0 || index >= count()) {
        return false;
    }
    dc.drawImage(x, y, images_[static_cast<std::size_t>(index)]);
    return true;
}

}  // namespace zoq::platform::ui
