#pragma once

#include <QApplication>

namespace zoq::platform::ui {

// The QApplication of our programs: an exception that escapes any event
// handler (a mouse or key handler of a program's window, say) is caught at
// delivery, logged and shown as one plain message, so none crosses the loop.
// It also passes each key press to Window::preTranslateKey of the windows it
// is meant for, innermost first, and routes the library code's log messages
// to Qt's message handler while it lives.
class GuiApplication : public QApplication {
public:
    GuiApplication(int& argc, char** argv);
    ~GuiApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zoq::platform::ui
