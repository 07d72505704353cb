#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/Window.h"

// The shortcut bar: a vertical stack of bars, each a label row over a pane
// window made from a run-time class (a tree, or another shortcut bar). Panes
// share the height by their size hints. The program's own bar and shortcut
// bar classes derive from these and replace drawing and height sharing; the
// bases carry the operations the navigation model calls: adding a bar with a
// pane class, caption, context and id; its style, toggle state, indent, icon
// and alignment, label and background colours and font; size hints.
namespace zoq::platform::ui {

class ShortcutBar;

// A pane with nothing of its own: it only holds a bar's place (a label-only bar).
class PlainWindow : public QWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(PlainWindow)

public:
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create
};

class Bar : public QWidget, public Object {
    ZOQ_UI_DECLARE_CLASS(Bar)

public:
    // Bar kinds.
    enum : int { LabelOnly = 1, Toggle = 32 };
    // Icon alignments.
    enum : int { IconAfterIndent = 0, IconRight = 2 };

    Bar();

    int id() const { return id_; }
    const std::string& caption() const { return caption_; }
    QWidget* pane() const { return pane_; }
    ShortcutBar* shortcutBar() const;

    void setIndent(int pixels);
    int indent() const { return indent_; }
    // 32: the pane opens and closes (toggle icon); 1: label only; other: plain bar.
    virtual void setBarStyle(int kind);
    int barStyle() const { return kind_; }
    // 1 open, 0 closed.
    virtual void setToggleState(int state);
    int toggleState() const { return toggleState_; }
    // Toggle bars only: inverts the state and answers the new one (0 for others).
    int toggleBar();
    void setIcon(const QIcon& icon, int alignment = IconRight);
    const QIcon& icon() const { return icon_; }
    int iconAlignment() const { return iconAlignment_; }
    void setIconAlignment(int alignment);
    void setLabelColor(QColor color);
    QColor labelColor() const { return labelColor_; }
    void setBackgroundColor(QColor color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setLabelFont(const QFont& font);
    QFont labelFont() const { return labelFont_.value_or(font()); }

    void setSizeHints(int minimum, int preferred, int maximum);
    // False when all three are below 1.
    bool sizeHints(int& minimum, int& preferred, int& maximum) const;

    // Whether the pane takes height: a toggle bar only while open, label-only never.
    bool isPaneOpen() const;
    int labelHeight() const { return labelHeight_; }
    void setLabelHeight(int pixels) { labelHeight_ = pixels; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Base drawing: background, label, icon.
    virtual void drawBar(QPainter& painter);

private:
    friend class ShortcutBar;
    int id_ = 0;
    std::string caption_;
    QWidget* pane_ = nullptr;
    int indent_ = 0;
    int kind_ = 0;
    int toggleState_ = 0;
    QIcon icon_;
    int iconAlignment_ = IconRight;
    QColor labelColor_ = Qt::black;
    QColor backgroundColor_;
    std::optional<QFont> labelFont_;
    int minimum_ = 0;
    int preferred_ = 0;
    int maximum_ = 0;
    int labelHeight_ = 22;
};

class ShortcutBar : public QWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(ShortcutBar)

public:
    ShortcutBar();
    ~ShortcutBar() override;
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // The class of the bars addBar makes (a Bar or a class derived from it).
    void setBarClass(const RuntimeClass& barClass);
    // A bar labelled `caption` whose pane is a window of `paneClass` created with
    // `context` and the control id `barId`. Null when either cannot be made.
    Bar* addBar(const RuntimeClass& paneClass, std::string_view caption, CreateContext* context,
                int barId);
    void removeBar(int index);
    int barCount() const { return int(bars_.size()); }
    Bar* bar(int index) const;
    int indexOf(const Bar* bar) const;
    Bar* barOfPane(const QWidget* pane) const;

    // Base: remembers the index and relays out the panes.
    virtual void activateBar(int index);
    int activeBarIndex() const { return active_; }
    void setActiveBarIndex(int index) { active_ = index; }

    void setBackgroundColor(QColor color);  // for every bar
    QColor backgroundColor() const { return background_; }
    void setLabelColor(QColor color);  // for every bar

    // The program's shortcut bar makes its bold label font here; base: nothing.
    virtual void initBarFont();
    // Pane heights for `available` pixels; base: the open panes share evenly.
    virtual std::vector<int> recalcPaneHeights(int available);
    // Places label rows and panes from the top.
    virtual void layoutBars();
    void refreshBars();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    friend class Bar;
    // A click on a bar's label row; base: activates the bar.
    virtual void onBarClicked(int index, QPoint position);

private:
    const RuntimeClass* barClass_;
    std::vector<Bar*> bars_;
    int active_ = -1;
    QColor background_ = Qt::white;
};

}  // namespace zoq::platform::ui
