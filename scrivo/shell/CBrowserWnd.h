#pragma once

#include <QColor>
#include <QIcon>
#include <optional>
#include <string>

#include "platform/ui/framework/ControlBar.h"
#include "platform/ui/framework/Messages.h"
#include "scrivo/shell/CQVShortcutBar.h"
#include "scrivo/uimodel/UIModel.h"

class QAbstractButton;

// The outer shortcut bar of the browser bar: each of its first three bars has
// a tool tip of its own, the rest of it the bar's.
class CBrowserShortcutBar : public CQVShortcutBar {
    ZOQ_UI_DECLARE_CLASS(CBrowserShortcutBar)

public:
    static constexpr int kControlId = 1001;
    static constexpr unsigned kBarTip = 1001;
    static constexpr unsigned kFirstBarTip = 1018;  // 1018 to 1020

    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    // The tip at `position` (this bar's coordinates): the tool is the bar
    // under the point plus one, 0 over no bar.
    zoq::platform::ui::ToolHit ToolAt(QPoint position) const;
    // Lets the bars made since show the tips too.
    void EnableBarTips();
};

// The docking navigation bar on the left of the main window: the outer
// shortcut bar with one bar per top-level entity of the UI model, and a
// corner button that folds the bar down to itself and unfolds it again.
class CBrowserWnd : public zoq::platform::ui::ControlBar, public UIModelListener {
    ZOQ_UI_DECLARE_CLASS(CBrowserWnd)

public:
    static constexpr unsigned kTitle = 1001;
    static constexpr unsigned kFoldBitmap = 250;
    static constexpr int kBorder = 2;
    static constexpr unsigned kFoldCommand = 32812;
    static constexpr unsigned kUnfoldCommand = 32873;
    static constexpr int kDockedWidth = 150;

    CBrowserWnd();
    ~CBrowserWnd() override;

    // Makes the images, the outer shortcut bar with the entities' bars and
    // the corner button; false when the shortcut bar cannot be made.
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;

    // Folds (flag set) or unfolds the bar; the button then sends `buttonCommand`.
    // Answers the previous folded state.
    bool Fold(bool fold, unsigned buttonCommand);
    bool IsFolded() const { return folded_; }
    bool RemoveAllBars();

    CBrowserShortcutBar* shortcutBar() const { return shortcutBar_; }
    QAbstractButton* button() const { return button_; }
    unsigned buttonCommand() const { return buttonCommand_; }
    int buttonWidth() const { return buttonWidth_; }
    int buttonHeight() const { return buttonHeight_; }

    void entityDeactivated(const Lumora::Handle<UIEntity>& entity) override;
    void entityActivated(const Lumora::Handle<UIEntity>& entity) override;

    // Places the button in the top-right corner and the shortcut bar below it.
    void LayoutClient();

protected:
    // The system colours changed: the bars take the new window colour.
    void changeEvent(QEvent* event) override;

private:
    bool PopulateBars();
    void SetButtonIcon();

    CBrowserShortcutBar* shortcutBar_ = nullptr;
    QAbstractButton* button_ = nullptr;
    QIcon icons_[2];
    bool folded_ = false;
    int dockedWidth_ = 0;
    int dockedHeight_ = 0;
    int buttonWidth_ = 0;
    int buttonHeight_ = 0;
    unsigned buttonCommand_ = kFoldCommand;
    QColor background_;
    bool listening_ = false;
};
