/*
 * Draws a plain sheet in place of a real page view and makes the classes known to the UI
 * framework. The page, thumbnail and search views inherit the one onDraw and differ only in their
 * runtime class. Each paint reads the active item and page from the document again, so nothing is
 * cached here.
 */
#include "scrivo/shell/StandInViews.h"

#include <string>

#include "platform/ui/gdi/DC.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/shell/CInkAppDoc.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CStandInFrame, zoq::platform::ui::ChildFrame)
ZOQ_UI_IMPLEMENT_CREATABLE(CStandInView, zoq::platform::ui::View)
ZOQ_UI_IMPLEMENT_CREATABLE(CStandInPageView, CStandInView)
ZOQ_UI_IMPLEMENT_CREATABLE(CStandInThumbnailView, CStandInView)
ZOQ_UI_IMPLEMENT_CREATABLE(CStandInSearchView, CStandInView)

namespace {

constexpr int kMargin = 16;

}  // namespace

void CStandInView::onDraw(ui::DC& dc) {
    const QSize area = viewport()->size();
    dc.fillSolidRect(ui::Rect{0, 0, area.width(), area.height()}, QColor(128, 128, 128));
    // A sheet of the page's proportions (A4 upright) as large as fits.
    const int height = std::max(area.height() - 2 * kMargin, 0);
    // The narrower limit wins, and the height is then derived from the width to keep the
    // proportions. An 800 by 600 viewport leaves a height of 568, so the width is min(401, 768) =
    // 401 and the sheet 567 high.
    const int width = std::min(height * 210 / 297, std::max(area.width() - 2 * kMargin, 0));
    ui::Rect sheet{kMargin, kMargin, kMargin + width, kMargin + width * 297 / 210};
    dc.fillSolidRect(sheet, Qt::white);

    // With any other document, or none, the sheet stays blank.
    auto* document = dynamic_cast<CInkAppDoc*>(this->document());
    if (document == nullptr) {
        return;
    }
    std::string caption;
    if (const Lumora::Handle<DataModelItem> item = document->GetActiveItem()) {
        caption = item->getName();
        // The index counts from zero, so index 0 is shown as " - 1"; a negative index leaves the
        // name alone.
        if (const std::int32_t page = document->GetCurrentPageIndex(); page >= 0) {
            caption += " - " + std::to_string(page + 1);
        }
    }
    dc.setTextColor(Qt::black);
    ui::Rect text = sheet.inflated(-8, -8);
    dc.drawText(caption, text, 0);
}

void RegisterStandInViews() {
    for (const ui::RuntimeClass* cls :
         {&CStandInFrame::classObject, &CStandInView::classObject, &CStandInPageView::classObject,
          &CStandInThumbnailView::classObject, &CStandInSearchView::classObject}) {
        ui::RuntimeClass::registerClass(*cls);
    }
}
