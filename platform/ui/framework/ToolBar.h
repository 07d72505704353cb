#pragma once

#include <QImage>
#include <QRect>
#include <QToolBar>
#include <functional>
#include <map>
#include <vector>

#include "platform/ui/framework/Window.h"

class QAction;
class QToolButton;

// A tool bar from a tool-bar resource (":/toolbar/<id>.json": a strip of
// button images and the command ids, 0 for a separator). Buttons send their
// command to the owner frame; their state comes from the owner's update
// handlers on idle. The button map, set before loading, makes a button a
// two-part button (a menu button whose arrow drops down a menu that a handler
// fills) or puts a window (a combo box, say) in its place.
namespace zoq::platform::ui {

class Menu;

class ToolBar : public QToolBar, public Window {
    ZOQ_UI_DECLARE_CLASS(ToolBar)

public:
    explicit ToolBar(QWidget* owner = nullptr);
    ~ToolBar() override;

    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // Button map entries; set them before loadToolBar.
    void setTwoPartButton(unsigned id);
    void setButtonWindow(unsigned id, QWidget* window);  // the bar takes the window
    // Notifications about the button windows: kWindowCreated for each once
    // the bar has placed them (end of loadToolBar), kWindowEnter when Enter
    // is pressed in a window's edit field (an edit box, an editable combo box).
    enum : int { kWindowCreated = 257, kWindowEnter = 513 };
    using WindowNotify = std::function<void(unsigned id, int code, QWidget* window)>;
    void setWindowNotify(WindowNotify notify);
    // Fills the drop-down menu of a two-part button just before it shows.
    void setDropDownHandler(std::function<void(unsigned id, Menu& menu)> handler);
    // A button whose arrow, when pressed, only tells `setArrowHandler`'s
    // handler, with the button's rectangle in the bar: the owner shows
    // whatever it likes (a dialog, a menu it tracks itself).
    void setArrowButton(unsigned id);
    void setArrowHandler(std::function<void(unsigned id, QRect buttonRect)> handler);
    // What pressing the arrow of button `id` does (tests).
    bool pressArrow(unsigned id);

    bool loadToolBar(unsigned resourceId);
    std::vector<unsigned> commandIds() const;
    QAction* buttonAction(unsigned id) const;
    QToolButton* button(unsigned id) const;
    void setButtonImage(unsigned id, const QImage& image);
    void setButtonStyle(unsigned id, unsigned style);  // 1: check button
    unsigned buttonStyle(unsigned id) const;

    // Sets each button's state from the update handlers reached from `target`.
    void updateCommandUI(CmdTarget& target);

private:
    void connectEnter(unsigned id, QWidget* window);

    QWidget* owner_;
    class ArrowFilter;
    std::map<unsigned, bool> twoPart_;
    std::map<unsigned, bool> arrowButtons_;
    std::function<void(unsigned, QRect)> arrow_;
    ArrowFilter* arrowFilter_ = nullptr;
    std::map<unsigned, QWidget*> windows_;
    std::map<unsigned, unsigned> styles_;
    std::function<void(unsigned, Menu&)> dropDown_;
    WindowNotify windowNotify_;
    std::vector<std::unique_ptr<Menu>> dropMenus_;
};

}  // namespace zoq::platform::ui
