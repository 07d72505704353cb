#include "platform/ui/framework/View.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/Print.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(View, Window)
ZOQ_UI_IMPLEMENT_CLASS(ScrollView, View)
ZOQ_UI_IMPLEMENT_CLASS(FormView, View)

View::View() {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

View::~View() {
    if (document_ != nullptr) {
        document_->removeView(this);
    }
}

bool View::create(QWidget* parent, int controlId, CreateContext* context) {
    if (!Window::create(parent, controlId, context)) {
        return false;
    }
    if (context != nullptr && context->currentDoc != nullptr) {
        context->currentDoc->addView(this);
    }
    return true;
}

ChildFrame* View::parentFrame() const {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<ChildFrame*>(w)) {
            return frame;
        }
    }
    return nullptr;
}

void View::onInitialUpdate() {
    onUpdate(nullptr, 0, nullptr);
}
void View::onUpdate(View*, long, Object*) {
    viewport()->update();
}
void View::onPrepareDC(DC&) {}
void View::onDraw(DC&) {}
void View::onActivateView(bool, View*, View*) {}

bool View::onCmdMsg(unsigned id, CmdUI* ui) {
    if (dispatchOwn(id, ui)) {
        return true;
    }
    return document_ != nullptr && document_->onCmdMsg(id, ui);
}

QImage View::renderToImage() {
    QImage buffer(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(Qt::white);
    {
        DC dc(buffer, viewport()->logicalDpiX(), viewport()->logicalDpiY());
        runGuarded(
            "paint",
            [&] {
                onPrepareDC(dc);
                onDraw(dc);
            },
            true);
    }
    return buffer;
}

bool View::onFilePrint() {
    PrintInfo info;
    bool prepared = false;
    runGuarded("printing", [&] { prepared = onPreparePrinting(info); });
    if (!prepared) {
        return false;
    }
    QPrinter& printer = info.dialog->printer();
    const int dpi = printer.resolution();
    const QRect printable = printer.pageLayout().paintRectPixels(dpi);
    DC dc(printer, printable.size(), dpi, printable.topLeft());
    return runGuarded("printing", [&] {
        onBeginPrinting(dc, info);
        for (int page = info.fromPage(); page <= info.toPage() && info.continuePrinting; ++page) {
            if (page > info.fromPage()) {
                printer.newPage();
            }
            info.currentPage = page;
            onPrepareDC(dc);
            onPrint(dc, info);
        }
        onEndPrinting(dc, info);
    });
}

bool View::onPreparePrinting(PrintInfo& info) {
    return doPreparePrinting(info);
}

bool View::doPreparePrinting(PrintInfo& info) {
    return info.dialog->doModal() == IDOK;
}

void View::onBeginPrinting(DC&, PrintInfo&) {}
void View::onPrint(DC& dc, PrintInfo&) {
    onDraw(dc);
}
void View::onEndPrinting(DC&, PrintInfo&) {}

void View::paintEvent(QPaintEvent* event) {
    // Draw into a back buffer, so the view never shows half a picture. The
    // buffer stays between paints and only the event's rectangle is drawn
    // again (a new size draws it all), so a small update costs little.
    const QSize size = viewport()->size().expandedTo(QSize(1, 1));
    QRect area = event->rect();
    if (buffer_.size() != size) {
        buffer_ = QImage(size, QImage::Format_RGB32);
        area = buffer_.rect();
    }
    area &= buffer_.rect();
    if (area.isEmpty()) {
        return;
    }
    {
        QPainter clear(&buffer_);
        clear.fillRect(area, Qt::white);
    }
    {
        DC dc(buffer_, viewport()->logicalDpiX(), viewport()->logicalDpiY());
        dc.intersectClipRect(Rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
        runGuarded(
            "paint",
            [&] {
                onPrepareDC(dc);
                onDraw(dc);
            },
            true);
    }
    QPainter painter(viewport());
    painter.drawImage(area.topLeft(), buffer_, area);
}

// --- ScrollView -----------------------------------------------------------

void ScrollView::setScrollSizes(int mapMode, QSize total, QSize page, QSize line) {
    mapMode_ = mapMode;
    total_ = total;
    page_ = page.isEmpty() ? total / 10 : page;
    line_ = line.isEmpty() ? total / 100 : line;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateBars();
}

void ScrollView::updateBars() {
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, total_.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, total_.height() - view.height()));
    horizontalScrollBar()->setPageStep(std::max(1, page_.width()));
    verticalScrollBar()->setPageStep(std::max(1, page_.height()));
    horizontalScrollBar()->setSingleStep(std::max(1, line_.width()));
    verticalScrollBar()->setSingleStep(std::max(1, line_.height()));
}

QPoint ScrollView::scrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void ScrollView::scrollToPosition(QPoint position) {
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void ScrollView::onPrepareDC(DC& dc) {
    dc.setMapMode(MM_TEXT);
    if (dc.isPrinting()) {
        return;
    }
    const QPoint pos = scrollPosition();
    dc.setViewportOrg(-pos.x(), -pos.y());
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    updateBars();
}

void ScrollView::scrollContentsBy(int, int) {
    viewport()->update();
}

// --- FormView -------------------------------------------------------------

FormView::FormView(int templateId) : templateId_(templateId) {}

bool FormView::create(QWidget* parent, int controlId, CreateContext* context) {
    form_ = loadDialogTemplate(templateId_, viewport());
    if (form_ == nullptr) {
        return false;
    }
    form_->resize(form_->sizeHint());
    return View::create(parent, controlId, context);
}

void FormView::onInitialUpdate() {
    updateData(false);
    View::onInitialUpdate();
}

QWidget* FormView::control(int id) const {
    return findControl(form_, id);
}

void FormView::doDataExchange(DataExchange&) {}

bool FormView::updateData(bool saveAndValidate) {
    DataExchange dx(form_, saveAndValidate);
    return dx.run([&] { doDataExchange(dx); });
}

}  // namespace zoq::platform::ui
