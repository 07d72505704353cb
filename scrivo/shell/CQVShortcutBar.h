#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <optional>
#include <vector>

#include "platform/ui/controls/ShortcutBar.h"

// One bar of the navigation panes: a label row with an optional toggle icon
// at the left (open or closed), an indent, the entity's icon at the right or
// after the indent, and the size hints its pane asks for.
class CQVBar : public zoq::platform::ui::Bar {
    ZOQ_UI_DECLARE_CLASS(CQVBar)

public:
    static constexpr unsigned kToggleBitmap = 251;
    static constexpr int kIconMargin = 4;

    CQVBar();

    void setBarStyle(int kind) override;
    void setToggleState(int state) override;
    // Null unless the bar is a toggle bar.
    const QIcon& toggleIcon() const { return toggleIcon_; }

    QRect GetToggleIconRect() const;
    QRect GetIconRect() const;

protected:
    void drawBar(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect placed(QSize size, int x) const;
    QIcon openIcon_;
    QIcon closedIcon_;
    QIcon toggleIcon_;
    bool pressed_ = false;
};

// What one bar brings to the sharing of the pane heights.
struct PaneSpec {
    int labelHeight = 0;
    int kind = 0;
    int toggleState = 0;
    bool hasHints = false;
    int minimum = 0;
    int preferred = 0;
    int maximum = 0;
};

// The pane heights for `height` pixels: closed and label-only bars get none;
// open toggle bars share what the labels leave by their minimums and
// preferred heights (by their minimums alone when these do not fit), capped
// at their maximums, with the excess spread over the bars without hints;
// other bars get an even share of it.
std::vector<int> SharePaneHeights(const std::vector<PaneSpec>& bars, int height);

// The shortcut bar of the navigation panes: bold labels, toggle icons that
// open and close a pane without activating it, and panes stacked by their
// size hints.
class CQVShortcutBar : public zoq::platform::ui::ShortcutBar {
    ZOQ_UI_DECLARE_CLASS(CQVShortcutBar)

public:
    static constexpr const char* kActivateMessage = "QVSCBPM_ACTIVATE";

    // Opens a closed toggle bar, activates it and gives its pane the focus.
    void activateBar(int index) override;
    // Shows every pane; the pane of bar `index` takes the focus.
    void ShowPanes(int index);
    void initBarFont() override;
    std::vector<int> recalcPaneHeights(int available) override;
    const std::optional<QFont>& boldFont() const { return boldFont_; }

protected:
    void onBarClicked(int index, QPoint position) override;
    // The system colours changed: labels and background follow them.
    void changeEvent(QEvent* event) override;

private:
    std::optional<QFont> boldFont_;
};
