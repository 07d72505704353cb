#include "platform/ui/framework/GuiApplication.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/log/Log.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/Window.h"

namespace zoq::platform::ui {
namespace {

// One Qt category per log category, so the usual logging rules filter them.
const QLoggingCategory& qtCategory(const char* name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<QLoggingCategory>> categories;
    const std::lock_guard lock(mutex);
    auto [at, added] = categories.try_emplace(name);
    if (added) {
        // Qt keeps the name's pointer: the map's key lives as long as the entry.
        // Debug output is off until the logging rules turn it on, as for the
        // plain libraries (platform/log/Log.h).
        at->second = std::make_unique<QLoggingCategory>(at->first.c_str(), QtInfoMsg);
    }
    return *at->second;
}

// The text goes out under Qt's default category: Qt's own output then shows
// it word for word, without a category prefix.
void logToQt(const log::Category& category, log::Level level, std::string_view message) {
    const QLoggingCategory& filter = qtCategory(category.name());
    const int size = static_cast<int>(message.size());
    QMessageLogger logger;
    switch (level) {
        case log::Level::debug:
            if (filter.isDebugEnabled()) {
                logger.debug("%.*s", size, message.data());
            }
            break;
        case log::Level::info:
            if (filter.isInfoEnabled()) {
                logger.info("%.*s", size, message.data());
            }
            break;
        case log::Level::warning:
            if (filter.isWarningEnabled()) {
                logger.warning("%.*s", size, message.data());
            }
            break;
        case log::Level::error:
            if (filter.isCriticalEnabled()) {
                logger.critical("%.*s", size, message.data());
            }
            break;
    }
}

}  // namespace

GuiApplication::GuiApplication(int& argc, char** argv) : QApplication(argc, argv) {
    log::setSink(logToQt);
}

GuiApplication::~GuiApplication() {
    log::setSink(nullptr);
}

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
