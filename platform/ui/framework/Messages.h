#pragma once

#include <QEvent>
#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QObject;
class QWidget;

// In-process window messages, timers by id, mouse capture and tool tips by hit
// test: the small part of a window's message traffic the programs rely on.
// A message registered by name is a Qt custom event type, the same for every
// caller in the process; cross-process broadcasts go over the session bus,
// not through here.
namespace zoq::platform::ui {

using MessageId = int;

// The message id for `name`; the same name always gives the same id.
MessageId registerMessage(std::string_view name);

// The id for a fixed message number the code uses (WM_USER + 101 is 1125).
// Fixed ids lie below the registered ones, so the two never meet.
MessageId windowMessage(int number);

class MessageEvent : public QEvent {
public:
    MessageEvent(MessageId id, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(QEvent::Type(id)), wParam(wParam), lParam(lParam) {}
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::intptr_t result = 0;
};

using MessageHandler = std::function<std::intptr_t(std::uintptr_t wParam, std::intptr_t lParam)>;

// Handles message `id` arriving at `target` for the target's lifetime; a later
// handler for the same id replaces the earlier one. Handlers run guarded.
void onMessage(QObject* target, MessageId id, MessageHandler handler);

// Delivers at once and answers the handler's result (0 when none).
std::intptr_t sendMessage(QObject* target, MessageId id, std::uintptr_t wParam = 0,
                          std::intptr_t lParam = 0);
// Queues for the event loop (also while a modal loop runs).
void postMessage(QObject* target, MessageId id, std::uintptr_t wParam = 0,
                 std::intptr_t lParam = 0);

// Runs `fn` from the event loop once no modal or local loop (dialog, tracked
// menu, drag) is running, so a request from outside never lands inside one.
void postOutsideModalLoops(QObject* context, std::function<void()> fn);

// Timers by id per window: setting an id that runs replaces it; callbacks run guarded.
void setTimer(QObject* owner, unsigned id, int milliseconds,
              std::function<void(unsigned id)> callback);
bool killTimer(QObject* owner, unsigned id);
bool hasTimer(QObject* owner, unsigned id);

// Mouse capture: the widget that receives the mouse until released.
void setCapture(QWidget* widget);
void releaseCapture();
QWidget* capture();

// A tool tip found by hit test: the tip shows while the mouse stays in `rect`
// (widget coordinates).
struct ToolHit {
    int id = 0;
    QRect rect;
    std::string text;
};
using ToolHitTest = std::function<std::optional<ToolHit>(QPoint position)>;
// Asks `test` whenever a tool tip is wanted over `widget`; no hit, no tip.
void setToolHitTest(QWidget* widget, ToolHitTest test);
// What a tool tip event at `position` would show (tests).
std::optional<ToolHit> toolHitAt(QWidget* widget, QPoint position);

}  // namespace zoq::platform::ui
