/*
 * Runs a callback and turns whatever it throws into a log line, a message box and the answer
 * false.
 */
#include "platform/ui/framework/Guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>
#include <exception>
#include <string>

#include "platform/ui/framework/CommonDialogs.h"

namespace zoq::platform::ui {

namespace {
// Set while the box is up: its own event loop can run further guarded code that fails, and boxes
// would pile up.
bool showing = false;

void report(const std::string& text) {
    if (showing) {
        return;
    }
    showing = true;
    messageBox(text, MB_OK | MB_ICONSTOP);
    showing = false;
}
}  // namespace

bool runGuarded(std::string_view where, const std::function<void()>& fn, bool deferMessage) {
    std::string what;
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown error";
    }
    qWarning("%.*s failed: %s", int(where.size()), where.data(), what.c_str());
    std::string text = "The action could not be completed: " + what;
    if (deferMessage && QCoreApplication::instance() != nullptr) {
        // The lambda takes its own copy of the text, since this function has returned by the time
        // it runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text] { report(text); }, Qt::QueuedConnection);
    } else {
        report(text);
    }
    return false;
}

}  // namespace zoq::platform::ui
