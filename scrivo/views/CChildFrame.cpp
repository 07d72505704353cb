#include "scrivo/views/CChildFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "platform/ui/framework/View.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CChildFrame, zoq::platform::ui::ChildFrame)

namespace {

// The edit box a key is meant for, or null. Multi-line boxes take the key on
// their viewport's behalf.
QWidget* editBoxOf(QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    if (qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QTextEdit*>(widget) != nullptr ||
        qobject_cast<QPlainTextEdit*>(widget) != nullptr) {
        return widget;
    }
    return nullptr;
}

}  // namespace

CChildFrame::CChildFrame() {
    // The system menu carries the close shortcut (Ctrl+F4); a document
    // window has neither caption nor menu, so it goes.
    setSystemMenu(nullptr);
    // Not maximised here: a window state set on a frame without a parent
    // makes it a polished top-level window, which the MDI area then adopts
    // too early, and the later maximise finds nothing to change, leaving
    // the frame without a size. ActivateFrame maximises it once it is in.
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::ActivateFrame(int) {
    showMaximized();
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
    }
}

void CChildFrame::initialUpdateFrame(bool makeVisible) {
    ChildFrame::initialUpdateFrame(false);
    if (makeVisible) {
        ActivateFrame();
    }
}

bool CChildFrame::onCreateClient(ui::CreateContext* context) {
    if (context == nullptr || context->newViewClass == nullptr) {
        return true;
    }
    if (!ChildFrame::onCreateClient(context)) {
        return false;
    }
    m_pView = activeView();
    return m_pView != nullptr;
}

bool CChildFrame::SendDeleteToEditBox(QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Delete) {
        return false;
    }
    QWidget* edit = editBoxOf(QApplication::focusWidget());
    if (edit == nullptr) {
        return false;
    }
    static_cast<QObject*>(edit)->event(&event);
    return true;
}

bool CChildFrame::preTranslateKey(QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) {
        return false;
    }
    if (event.key() == Qt::Key_Delete) {
        return SendDeleteToEditBox(event);
    }
    return event.key() == Qt::Key_F4 && (event.modifiers() & Qt::ControlModifier) != 0;
}
