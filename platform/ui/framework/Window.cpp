#include "platform/ui/framework/Window.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(Window, CmdTarget)

bool Window::create(QWidget* parent, int controlId, CreateContext*) {
    controlId_ = controlId;
    QWidget* self = widget();
    if (parent != nullptr) {
        self->setParent(parent);
    }
    self->setObjectName(QString::number(controlId));
    return true;
}

bool Window::preTranslateKey(QKeyEvent&) {
    return false;
}

Window* createWindow(const RuntimeClass& cls, QWidget* parent, int controlId,
                     CreateContext* context) {
    std::unique_ptr<Object> object = cls.createObject();
    auto* window = dynamic_cast<Window*>(object.get());
    if (window == nullptr || !window->create(parent, controlId, context)) {
        return nullptr;
    }
    if (parent == nullptr) {
        // A top-level window deletes itself when closed.
        window->widget()->setAttribute(Qt::WA_DeleteOnClose);
    }
    static_cast<void>(object.release());  // Qt owns it now: its parent or its close
    return window;
}

Window* windowOf(QWidget* widget) {
    return dynamic_cast<Window*>(widget);
}

bool sendCommand(QWidget* window, unsigned id) {
    Window* target = windowOf(window);
    return target != nullptr && executeCommand(*target, id);
}

void postCommand(QWidget* window, unsigned id) {
    QPointer<QWidget> guard(window);
    QTimer::singleShot(0, window, [guard, id] {
        if (guard) {
            sendCommand(guard, id);
        }
    });
}

}  // namespace zoq::platform::ui
