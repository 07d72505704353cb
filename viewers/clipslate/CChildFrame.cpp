#include "viewers/clipslate/CChildFrame.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QPixmap>
#include <QStyle>
#include <algorithm>

#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/View.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CChildFrame, zoq::platform::ui::ChildFrame)

namespace {

// A new window takes this share of the main frame's document area, or the
// default size while the main frame is not laid out yet.
constexpr double kChildShare = 0.75;
constexpr QSize kDefaultChildSize(640, 480);
constexpr QSize kSmallestArea(320, 240);

}  // namespace

CChildFrame::CChildFrame() {
    setWindowFlags(Qt::SubWindow);
    // No toolkit logo in the caption: the program has no icon of its own.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
}

void CChildFrame::initialUpdateFrame(bool makeVisible) {
    ui::Document* document = nullptr;
    for (ui::View* view : views()) {
        ui::runGuarded("initial update", [&] { view->onInitialUpdate(); });
        document = document != nullptr ? document : view->document();
    }
    if (document != nullptr) {
        setWindowTitle(QString::fromStdString(document->title()));
    }
    if (!makeVisible) {
        return;
    }
    if (QMdiArea* area = mdiArea()) {
        const QSize space = area->viewport()->size();
        const bool laidOut =
            space.width() >= kSmallestArea.width() && space.height() >= kSmallestArea.height();
        resize(laidOut ? QSize(static_cast<int>(space.width() * kChildShare),
                               static_cast<int>(space.height() * kChildShare))
                       : kDefaultChildSize);
        // Each new window a caption's height lower and to the right of the
        // one before, within the area.
        const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int count = static_cast<int>(area->subWindowList().size()) - 1;
        const int room = std::max(
            1, std::min(space.width() - width(), space.height() - height()) / std::max(step, 1));
        const int offset = (count % room) * step;
        move(offset, offset);
    }
    showNormal();
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
    }
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    ui::View* view = activeView();
    ui::Document* document = view != nullptr ? view->document() : nullptr;
    if (document == nullptr) {
        ChildFrame::closeEvent(event);
        return;
    }
    // The document closes its own frames, this one included.
    event->ignore();
    if (document->saveModified()) {
        document->onCloseDocument();
    }
}
