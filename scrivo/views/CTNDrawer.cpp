#include "scrivo/views/CTNDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "lumcore/files/CachedPage.h"
#include "platform/resources/ResourceLibrary.h"

namespace ui = zoq::platform::ui;

namespace {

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
        return {};
    }
    return {width, height};
}

}  // namespace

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
            static_cast<void>(drawer.release());
        }
        return;
    }
    owned_ = std::move(drawer);
    drawer_ = owned_.get();
}

void CTNDrawer::SetPageDrawer(CPageDrawer* drawer) {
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
    return std::min(static_cast<double>(cx) / units.width(),
                    static_cast<double>(cy) / units.height());
}

QPoint CTNDrawer::ThumbnailOrigin(const Lumora::Page& page, int cx, int cy, double scale) {
    const QSize units = pageUnits(page);
    const double width = std::trunc(units.width() * kWidthFactor);
    const double height = std::trunc(units.height() * kHeightFactor);
    return {saturatedInt((cx / scale - width) * 0.5), saturatedInt((cy / scale - height) * 0.5)};
}

QImage CTNDrawer::CreateThumbnail(Lumora::Page& page, ui::DC& reference, int cx, int cy, int,
                                  double scale) {
    QImage bitmap(std::max(cx, 1), std::max(cy, 1), QImage::Format_RGB32);
    const QColor background = reference.setBkColor(Qt::white);
    reference.setBkColor(background);
    bitmap.fill(background);
    if (!(scale > 0)) {
        scale = FitScale(page, cx, cy);
    }
    if (drawer_ == nullptr || !(scale > 0) || !std::isfinite(scale)) {
        return bitmap;
    }
    ui::DC memory(bitmap, reference.deviceCaps(ui::LOGPIXELSX),
                  reference.deviceCaps(ui::LOGPIXELSY));
    if (!Lumora::pageDamage(page).empty()) {
        const ui::Rect all{0, 0, bitmap.width(), bitmap.height()};
        memory.fillSolidRect(all, QColor(kDamagedPage));
        memory.frameRect(all, ui::Brush{false, QColor(kDamagedText)});
        const std::string said = zoq::platform::resourceString(kDamagedString);
        constexpr unsigned kFormat = ui::DT_CENTER | ui::DT_WORDBREAK | ui::DT_NOPREFIX;
        ui::Rect text = all.inflated(-4, -4);
        ui::Rect measured = text;
        const int height = memory.drawText(said, measured, kFormat | ui::DT_CALCRECT);
        text.top = std::max(text.top, (all.bottom - height) / 2);
        memory.setTextColor(QColor(kDamagedText));
        memory.setBkMode(ui::TRANSPARENT);
        memory.drawText(said, text, kFormat);
        return bitmap;
    }
    memory.setBkColor(background);
    drawer_->SetZoom(static_cast<float>(scale));
    drawer_->DrawPage(page, memory, ThumbnailOrigin(page, cx, cy, scale), true, nullptr, true);
    return bitmap;
}
