#include "platform/ui/framework/GuiApplication.h"

#include <QKeyEvent>
#include <QWidget>

#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/Window.h"

namespace zoq::platform::ui {

GuiApplication::GuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuiApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
        // Key presses pass the windows they are meant for, innermost first.
        bool eaten = false;
        runGuarded("key", [&] {
            for (auto* w = static_cast<QWidget*>(receiver); w != nullptr && !eaten;
                 w = w->parentWidget()) {
                if (Window* window = windowOf(w)) {
                    eaten = window->preTranslateKey(*static_cast<QKeyEvent*>(event));
                }
            }
        });
        if (eaten) {
            return true;
        }
    }
    bool result = false;
    // Paint events report from the event loop, never from inside the paint.
    const bool paint = event->type() == QEvent::Paint;
    runGuarded(
        "event", [&] { result = QApplication::notify(receiver, event); }, paint);
    return result;
}

}  // namespace zoq::platform::ui
