#pragma once

#include <QTreeWidget>
#include <string>

#include "platform/ui/framework/Window.h"

// The tree base of the navigation panes: a QTreeWidget with a left indent,
// an empty-area tool tip, selection by index among the root items, and the
// two hooks the navigation model calls: refresh() (empty, fill again, size
// hints) and updateBarSizeHints() (tell the bar holding the tree its height
// needs). The program's trees fill and size themselves by overriding them.
namespace zoq::platform::ui {

class Bar;

class TreeWnd : public QTreeWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(TreeWnd)

public:
    TreeWnd();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    void setIndent(int pixels);
    int indent() const { return indent_; }

    // Base: empties the tree, fill(), and when that succeeds updateBarSizeHints().
    virtual bool refresh();
    // Base: inserts nothing and succeeds.
    virtual bool fill();
    // Base: nothing to tell; answers false.
    virtual bool updateBarSizeHints();
    // The tip shown over empty space; base: none.
    virtual std::string emptyAreaTip() const;

    // Items on all levels.
    int itemCountAllLevels() const;
    // Selects root item `index`; -1 clears the selection.
    void selectIndex(int index);
    int selectedIndex() const;
    // The shortcut-bar bar whose pane this tree is, or null.
    Bar* bar() const;

private:
    int indent_ = 10;
};

}  // namespace zoq::platform::ui
