#pragma once

#include <QDockWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/Window.h"

// Control bars of a frame. A ControlBar is a docking bar that holds any
// widget (the navigation bar). A DialogBar is a strip of controls from a
// dialog template at the top of a main or child frame: its buttons send their
// control ids as commands to the bar's own handlers, else to the frame, whose
// update handlers set their state on idle; other notifications reach handlers
// by control id.
namespace zoq::platform::ui {

class DataExchange;

class ControlBar : public QDockWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(ControlBar)

public:
    ControlBar();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create
    // Docks the bar in `frame` (a QMainWindow) on `area` with `size` pixels across.
    void dockIn(QWidget* frame, Qt::DockWidgetArea area, int size);
};

class DialogBar : public QWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(DialogBar)

public:
    DialogBar();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // Fills the bar from the template and puts it at the top of `frame` (an
    // MdiFrame or a ChildFrame); false when the template is missing.
    bool createBar(QWidget* frame, int templateId, int barId);

    QWidget* control(int id) const;
    virtual void doDataExchange(DataExchange& dx);
    bool updateData(bool saveAndValidate = true);
    void onNotify(int controlId, Notify code, std::function<void()> handler);

    // The frame the bar's commands go to.
    QWidget* ownerFrame() const { return owner_; }
    // Enables the bar's buttons from the update handlers reached from `target`.
    void updateCommandUI(CmdTarget& target);

private:
    void notify(int controlId, Notify code);
    QWidget* owner_ = nullptr;
    QWidget* form_ = nullptr;
    std::map<std::pair<int, Notify>, std::vector<std::function<void()>>> handlers_;
};

}  // namespace zoq::platform::ui
