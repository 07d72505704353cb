#include "viewers/clipslate/CClipslateView.h"

#include <QPaintEvent>
#include <QPainter>
#include <climits>
#include <cmath>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/gdi/SystemLook.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/ClipslateIds.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CClipslateView, zoq::platform::ui::ScrollView)

namespace {

constexpr Canvas::COLORREF kWhite = 0xFFFFFF;

Canvas::COLORREF toColorRef(QColor c) {
    return static_cast<Canvas::COLORREF>(c.red()) | static_cast<Canvas::COLORREF>(c.green()) << 8 |
           static_cast<Canvas::COLORREF>(c.blue()) << 16;
}

}  // namespace

CClipslateView::CClipslateView() = default;

CClipslateView::~CClipslateView() {
    walker_.Detach();
    if (ui::App* app = ui::App::instance(); app != nullptr && app->mainWindow() != nullptr) {
        ui::postMessage(app->mainWindow(), ui::registerMessage(kSlCloseChildMessage));
    }
}

bool CClipslateView::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!ScrollView::create(parent, controlId, context)) {
        return false;
    }
    walker_.Attach(viewport());
    walker_.SetSize(viewport()->width(), viewport()->height());
    return true;
}

void CClipslateView::onInitialUpdate() {
    const CClipslateDoc* doc = GetDocument();
    const double scale = walker_.m_scale;
    const auto pixels = [scale](int hundredths) {
        const double value = hundredths * scale;
        return value < INT_MAX ? static_cast<int>(std::lround(value)) : INT_MAX;
    };
    const int width = doc != nullptr ? doc->GetPageWidth() : 0;
    const int height = doc != nullptr ? doc->GetPageHeight() : 0;
    setScrollSizes(ui::MM_TEXT, QSize(pixels(width), pixels(height)));
    ScrollView::onInitialUpdate();
}

CClipslateDoc* CClipslateView::GetDocument() const {
    return dynamic_cast<CClipslateDoc*>(document());
}

void CClipslateView::DrawPage(const QRect& rect) {
    const QPoint origin = scrollPosition();
    const ui::Rect window{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    walker_.SetOrigin(origin);
    walker_.SetClip(window.offset(origin.x(), origin.y()));
    walker_.FillRect(window, toColorRef(ui::sysColor(ui::COLOR_3DFACE)));
    const QSize page = totalSize();
    walker_.FillRect(ui::Rect{0, 0, page.width(), page.height()}.offset(-origin.x(), -origin.y()),
                     kWhite);
    CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    Lumora::Page current = doc->GetCurrentPage();
    current.visitScribbleSet(walker_);
}

void CClipslateView::paintEvent(QPaintEvent* event) {
    if (walker_.windowCanvas() == nullptr) {
        return;
    }
    const QRect rect = event->rect();
    DrawPage(rect);
    QPainter painter(viewport());
    walker_.windowCanvas()->setPainter(&painter);
    const QPoint origin = scrollPosition();
    walker_.Present(ui::Rect{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}.offset(
        origin.x(), origin.y()));
    walker_.windowCanvas()->setPainter(nullptr);
}

void CClipslateView::resizeEvent(QResizeEvent* event) {
    ScrollView::resizeEvent(event);
    walker_.SetSize(viewport()->width(), viewport()->height());
}
