#include "platform/ui/framework/Messages.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <map>
#include <mutex>

#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

namespace {

std::map<std::string, MessageId, std::less<>>& registered() {
    static std::map<std::string, MessageId, std::less<>> ids;
    return ids;
}

// Lives as a child of the target and holds its message handlers and timers.
class WindowHooks : public QObject {
public:
    explicit WindowHooks(QObject* target) : QObject(target) {
        setObjectName(QStringLiteral("zoqWindowHooks"));
        target->installEventFilter(this);
    }

    static WindowHooks* of(QObject* target, bool create) {
        auto* hooks = dynamic_cast<WindowHooks*>(target->findChild<QObject*>(
            QStringLiteral("zoqWindowHooks"), Qt::FindDirectChildrenOnly));
        if (hooks == nullptr && create) {
            hooks = new WindowHooks(target);  // owned by the target
        }
        return hooks;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) {
            return false;
        }
        if (event->type() == QEvent::ToolTip && toolHitTest) {
            auto* help = static_cast<QHelpEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            std::optional<ToolHit> hit;
            runGuarded("tool tip", [&] { hit = toolHitTest(help->pos()); });
            if (hit && !hit->text.empty()) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(hit->text), widget,
                                   hit->rect);
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        auto handler = handlers.find(int(event->type()));
        if (handler == handlers.end()) {
            return false;
        }
        auto* message = dynamic_cast<MessageEvent*>(event);
        if (message == nullptr) {
            return false;
        }
        MessageHandler run = handler->second;  // the handler may replace itself
        runGuarded("message", [&] { message->result = run(message->wParam, message->lParam); });
        return true;
    }

    std::map<int, MessageHandler> handlers;
    std::map<unsigned, QTimer*> timers;
    ToolHitTest toolHitTest;
};

QPointer<QWidget> captured;

}  // namespace

MessageId registerMessage(std::string_view name) {
    // Worker threads register the messages they post too.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    auto& ids = registered();
    if (auto it = ids.find(name); it != ids.end()) {
        return it->second;
    }
    const MessageId id = QEvent::registerEventType();
    ids.emplace(std::string(name), id);
    return id;
}

MessageId windowMessage(int number) {
    // Qt hands out registered types from the top of its user range downwards.
    return QEvent::User + 1000 + number;
}

void onMessage(QObject* target, MessageId id, MessageHandler handler) {
    WindowHooks::of(target, true)->handlers[id] = std::move(handler);
}

std::intptr_t sendMessage(QObject* target, MessageId id, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    if (target == nullptr) {
        return 0;
    }
    MessageEvent event(id, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.result;
}

void postMessage(QObject* target, MessageId id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (target != nullptr) {
        // The event queue takes ownership of posted events.
        QCoreApplication::postEvent(target, new MessageEvent(id, wParam, lParam));
    }
}

void postOutsideModalLoops(QObject* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, [context, fn = std::move(fn)]() mutable {
        // The outermost event loop runs at level 1; anything deeper is a local loop.
        if (QThread::currentThread()->loopLevel() > 1) {
            QTimer::singleShot(50, context, [context, fn = std::move(fn)]() mutable {
                postOutsideModalLoops(context, std::move(fn));
            });
            return;
        }
        runGuarded("queued request", fn);
    });
}

void setTimer(QObject* owner, unsigned id, int milliseconds,
              std::function<void(unsigned)> callback) {
    WindowHooks* hooks = WindowHooks::of(owner, true);
    QTimer*& timer = hooks->timers[id];
    if (timer == nullptr) {
        timer = new QTimer(hooks);  // owned by the hooks, so by the window
    }
    timer->disconnect();
    QObject::connect(timer, &QTimer::timeout, hooks, [id, callback = std::move(callback)] {
        runGuarded("timer", [&] { callback(id); });
    });
    timer->start(milliseconds);
}

bool killTimer(QObject* owner, unsigned id) {
    WindowHooks* hooks = WindowHooks::of(owner, false);
    if (hooks == nullptr) {
        return false;
    }
    auto it = hooks->timers.find(id);
    if (it == hooks->timers.end()) {
        return false;
    }
    it->second->stop();
    it->second->deleteLater();
    hooks->timers.erase(it);
    return true;
}

bool hasTimer(QObject* owner, unsigned id) {
    WindowHooks* hooks = WindowHooks::of(owner, false);
    return hooks != nullptr && hooks->timers.count(id) != 0;
}

void setCapture(QWidget* widget) {
    releaseCapture();
    captured = widget;
    if (widget != nullptr) {
        widget->grabMouse();
    }
}

void releaseCapture() {
    if (captured != nullptr) {
        captured->releaseMouse();
    }
    captured = nullptr;
}

QWidget* capture() {
    return captured;
}

void setToolHitTest(QWidget* widget, ToolHitTest test) {
    WindowHooks::of(widget, true)->toolHitTest = std::move(test);
}

std::optional<ToolHit> toolHitAt(QWidget* widget, QPoint position) {
    WindowHooks* hooks = WindowHooks::of(widget, false);
    if (hooks == nullptr || !hooks->toolHitTest) {
        return std::nullopt;
    }
    return hooks->toolHitTest(position);
}

}  // namespace zoq::platform::ui
