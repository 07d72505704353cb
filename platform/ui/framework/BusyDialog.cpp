#include "platform/ui/framework/BusyDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(BusyDialog, Dialog)

BusyDialog::BusyDialog(int templateId, int textControlId, std::string defaultText)
    : Dialog(templateId), textControlId_(textControlId), defaultText_(std::move(defaultText)) {
    setCursor(Qt::WaitCursor);
}

BusyDialog::~BusyDialog() {
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
    }
}

bool BusyDialog::createBusy(QWidget* parent) {
    centreOn_ = parent;
    // A window of its own above the parent, never a child inside it.
    created_ = createModeless(parent, false);
    hide();
    return created_;
}

bool BusyDialog::onInitDialog() {
    if (text_.empty()) {
        text_ = defaultText_;
    }
    setText(text_);
    QCoreApplication::sendPostedEvents(this);
    return true;
}

void BusyDialog::setText(std::string_view text) {
    // `text` may view text_ itself (showBusy passes it): read it before text_ changes.
    const QString value = QString::fromUtf8(text.data(), qsizetype(text.size()));
    text_ = std::string(text);
    QWidget* field = control(textControlId_);
    if (auto* label = qobject_cast<QLabel*>(field)) {
        label->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(value);
    }
    if (isVisible()) {
        paintNow();
    }
}

void BusyDialog::showBusy() {
    if (!created_) {
        return;
    }
    setText(text_);
    if (centreOn_ != nullptr) {
        adjustSize();
        const QRect parent = centreOn_->window()->frameGeometry();
        move(parent.left() + (parent.width() - width()) / 2,
             parent.top() + (parent.height() - height()) / 2);
    }
    show();
    raise();
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    paintNow();
}

void BusyDialog::hideBusy() {
    hide();
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
}

// Delivers what is queued for this window and paints it, waiting briefly for
// the window system to map a window just shown. User input stays queued, so
// nothing the user does runs inside the caller's blocking operation.
void BusyDialog::paintNow() {
    QCoreApplication::sendPostedEvents(this);
    QWindow* window = windowHandle();
    QElapsedTimer waited;
    waited.start();
    while (window != nullptr && !window->isExposed() && waited.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    repaint();
}

bool BusyDialog::event(QEvent* e) {
    if (e->type() == QEvent::CursorChange && cursor().shape() != Qt::WaitCursor) {
        setCursor(Qt::WaitCursor);
        return true;
    }
    return Dialog::event(e);
}

}  // namespace zoq::platform::ui
