/*
 * Draws one page into a bitmap by way of a page drawer. CreateThumbnail asks pagePixels where the
 * page's corners land, maps the page's logical units onto those pixels and lets the drawer paint;
 * a damaged page gets a notice instead. Page sizes come from pageUnits throughout, so a page
 * without a usable size yields no rectangle and a scale of 0. The drawer in use is drawer_, while
 * owned_ is set only if this object must delete it.
 */
#include "scrivo/views/CTNDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "lumcore/files/CachedPage.h"
#include "platform/resources/ResourceLibrary.h"

namespace ui = zoq::platform::ui;

namespace {

// Converting a double outside int's range is undefined, hence the clamp. NaN is caught first
// because clamp would hand it back unchanged.
int saturatedInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, double{std::numeric_limits<int>::min()},
                                       double{std::numeric_limits<int>::max()}));
}

// The page's width and height in logical units.
QSize pageUnits(const Lumora::Page& page) {
    const Lumora::PageSize size = page.getPageSize();
    int width = 0;
    int height = 0;
    if (!CPageDrawer::ToUnits(size.width(), width) ||
        !CPageDrawer::ToUnits(size.height(), height)) {
        // A default QSize is -1 by -1, so the callers' tests for sizes of 0 or less catch it.
        return {};
    }
    return {width, height};
}

// A page that cannot be read: a pale red page, framed, that says so.
void drawUnreadablePage(ui::DC& memory, const QRect& bitmap) {
    const ui::Rect all{0, 0, bitmap.width(), bitmap.height()};
    memory.fillSolidRect(all, QColor(CTNDrawer::kDamagedPage));
    memory.frameRect(all, ui::Brush{false, QColor(CTNDrawer::kDamagedText)});
    const std::string said = zoq::platform::resourceString(CTNDrawer::kDamagedString);
    constexpr unsigned kFormat = ui::DT_CENTER | ui::DT_WORDBREAK | ui::DT_NOPREFIX;
    ui::Rect text = all.inflated(-4, -4);
    // Measuring with DT_CALCRECT may change the rectangle, so it works on a copy.
    ui::Rect measured = text;
    const int height = memory.drawText(said, measured, kFormat | ui::DT_CALCRECT);
    // Centres the text but never above the margin: in a height of 100, text 20 high starts at 40,
    // and text 120 high starts at 4.
    text.top = std::max(text.top, (all.bottom - height) / 2);
    memory.setTextColor(QColor(CTNDrawer::kDamagedText));
    memory.setBkMode(ui::TRANSPARENT);
    memory.drawText(said, text, kFormat);
}

}  // namespace

// Relies on owned_ being declared before drawer_, as members are initialised in that order.
CTNDrawer::CTNDrawer() : owned_(std::make_unique<CPageDrawer>()), drawer_(owned_.get()) {}

CTNDrawer::~CTNDrawer() = default;

void CTNDrawer::SetPageDrawer(std::unique_ptr<CPageDrawer> drawer) {
    if (!drawer) {
        return;
    }
    if (drawer.get() == drawer_) {
        // Already ours: keep the one owner.
        if (!owned_) {
            owned_ = std::move(drawer);
        } else {
            // Two owners of one drawer would delete it twice, so the second gives it up.
            static_cast<void>(drawer.release());
        }
        return;
    }
    owned_ = std::move(drawer);
    drawer_ = owned_.get();
}

void CTNDrawer::SetPageDrawer(CPageDrawer* drawer) {
    // Borrowing the drawer already in use must stop here, or the reset below could delete the very
    // object being set.
    if (drawer == nullptr || drawer == drawer_) {
        return;
    }
    owned_.reset();
    drawer_ = drawer;
}

double CTNDrawer::FitScale(const Lumora::Page& page, int cx, int cy) {
    const QSize units = pageUnits(page);
    if (units.width() <= 0 || units.height() <= 0) {
        return 0;
    }
    // The tighter side decides: 200 by 400 units in 100 by 100 gives 0.25, not 0.5.
    return std::min(static_cast<double>(cx) / units.width(),
                    static_cast<double>(cy) / units.height());
}

QRect CTNDrawer::pagePixels(const Lumora::Page& page, QSize bitmap, double scale, QSize dpi) {
    const QSize units = pageUnits(page);
    if (units.width() <= 0 || units.height() <= 0 || bitmap.width() < 1 || bitmap.height() < 1) {
        return {};
    }
    // A point is drawn on the pixel nearest to it, so the page's span runs
    // from the first pixel's centre to the last one's.
    const double roomX = bitmap.width() - 1;
    const double roomY = bitmap.height() - 1;
    double width = units.width();
    double height = units.height();
    // For 200 by 400 units in a 101 by 101 bitmap, the room is 100 each way and fit is 0.25. The
    // spans are 50 and 100, so the corners are (25, 0) and (75, 100).
    double fit = std::min(roomX / width, roomY / height);
    if (scale > 0 && std::isfinite(scale) && dpi.width() > 0 && dpi.height() > 0) {
        // Turns units into pixels at this scale. The limit of 1.0 below means the page can shrink
        // to fit but is not enlarged.
        width *= dpi.width() * scale / CPageDrawer::s_nUnitsPerInch;
        height *= dpi.height() * scale / CPageDrawer::s_nUnitsPerInch;
        fit = std::min({1.0, roomX / width, roomY / height});
    }
    const int spanX = saturatedInt(std::round(width * fit));
    const int spanY = saturatedInt(std::round(height * fit));
    const QPoint topLeft((bitmap.width() - 1 - spanX) / 2, (bitmap.height() - 1 - spanY) / 2);
    return {topLeft, topLeft + QPoint(spanX, spanY)};
}

QImage CTNDrawer::CreateThumbnail(Lumora::Page& page, ui::DC& reference, int cx, int cy, int,
                                  double scale) {
    // At least one pixel each way, since a QImage without size is null and cannot be drawn on.
    QImage bitmap(std::max(cx, 1), std::max(cy, 1), QImage::Format_RGB32);
    // Setting a colour returns the previous one, so the background is read by setting white and
    // putting the old colour back.
    const QColor background = reference.setBkColor(Qt::white);
    reference.setBkColor(background);
    bitmap.fill(background);
    const QSize dpi(reference.deviceCaps(ui::LOGPIXELSX), reference.deviceCaps(ui::LOGPIXELSY));
    // Must see the scale as the caller gave it: the fitted value set below is above 0 and would be
    // taken for a requested scale.
    const QRect pixels = pagePixels(page, bitmap.size(), scale, dpi);
    // Written as a negation so that NaN is fitted too.
    if (!(scale > 0)) {
        scale = FitScale(page, cx, cy);
    }
    if (drawer_ == nullptr || !(scale > 0) || !std::isfinite(scale)) {
        return bitmap;
    }
    ui::DC memory(bitmap, dpi.width(), dpi.height());
    // Tested before the empty rectangle, so a damaged page without a size still shows its notice
    // when a scale was given.
    if (!Lumora::pageDamage(page).empty()) {
        drawUnreadablePage(memory, bitmap.rect());
        return bitmap;
    }
    if (pixels.isEmpty()) {
        return bitmap;
    }
    memory.setBkColor(background);
    // The drawer keeps this zoom afterwards, which matters to the owner of a borrowed one.
    drawer_->SetZoom(static_cast<float>(scale));
    // The whole page onto the pixels it was given, so that ink on its right
    // and bottom edges lands inside the bitmap rather than half a pixel
    // beyond it, as the drawer's own mapping at this zoom would put it.
    const QSize units = pageUnits(page);
    // The mode comes first because GDI ignores extents set under a fixed mapping mode.
    memory.setMapMode(ui::MM_ANISOTROPIC);
    memory.setWindowExt(units.width(), units.height());
    // A QRect counts both corner pixels, so the span is one less than its width. At least 1, as a
    // one-pixel rectangle would otherwise give an extent of 0.
    memory.setViewportExt(std::max(pixels.width() - 1, 1), std::max(pixels.height() - 1, 1));
    memory.setViewportOrg(pixels.left(), pixels.top());
    drawer_->DrawPage(page, memory, QPoint(0, 0), true, nullptr, false);
    return bitmap;
}
