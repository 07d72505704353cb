#pragma once

#include <QObject>
#include <vector>

#include "platform/ui/framework/CmdTarget.h"

class QKeyEvent;
class QWidget;

// The part every window class of the programs shares: a control id, the
// two-stage creation from a run-time class with a creation context, a
// per-window user-data slot, and commands sent or posted to a window.
namespace zoq::platform::ui {

class Document;
class DocTemplate;
class View;

// What a frame or bar hands to the windows it creates.
struct CreateContext {
    const RuntimeClass* newViewClass = nullptr;
    Document* currentDoc = nullptr;
    DocTemplate* newDocTemplate = nullptr;
    View* lastView = nullptr;
    QWidget* currentFrame = nullptr;
};

class Window : public CmdTarget {
    ZOQ_UI_DECLARE_CLASS(Window)

public:
    // The Qt widget this window is.
    virtual QWidget* widget() = 0;

    // Second-stage creation: takes the parent and the control id (also the
    // widget's object name); false fails the creation.
    virtual bool create(QWidget* parent, int controlId, CreateContext* context);

    // Sees every key press meant for this window or a window inside it before
    // that window does, innermost first; true eats the key.
    virtual bool preTranslateKey(QKeyEvent& event);

    int controlId() const { return controlId_; }
    void setUserData(void* data) { userData_ = data; }
    void* userData() const { return userData_; }

private:
    int controlId_ = 0;
    void* userData_ = nullptr;
};

// A window of `cls` made by its factory and created under `parent`; null when
// the class makes no Window or its creation fails.
Window* createWindow(const RuntimeClass& cls, QWidget* parent, int controlId,
                     CreateContext* context);

// The Window a widget is, or null.
Window* windowOf(QWidget* widget);

// The descendants of `parent` that are a T. (QObject::findChildren trusts Qt's
// meta-objects, which our classes without Q_OBJECT do not have.)
template <class T>
std::vector<T*> descendantsOf(const QObject* parent) {
    std::vector<T*> found;
    for (QObject* object : parent->findChildren<QObject*>()) {
        if (auto* match = dynamic_cast<T*>(object)) {
            found.push_back(match);
        }
    }
    return found;
}

// Routes a command through the window's handlers at once (exception-guarded);
// answers whether a handler took it.
bool sendCommand(QWidget* window, unsigned id);
// Queues the command for the event loop.
void postCommand(QWidget* window, unsigned id);

}  // namespace zoq::platform::ui
