#pragma once

#include "scrivo/shell/CQVShortcutBar.h"
#include "scrivo/uimodel/UIModel.h"

// The ink entity's pane: a nested shortcut bar whose bars are the children of
// the ink entity (the live pad, the pads, the folders). Activating a bar makes
// its entity the active one, and the active entity's bar stays activated.
class CInkBarWnd : public CQVShortcutBar, public UIModelListener {
    ZOQ_UI_DECLARE_CLASS(CInkBarWnd)

public:
    static constexpr long kInkEntity = 200;
    static constexpr long kActivePadEntity = 201;

    ~CInkBarWnd() override;
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    void activateBar(int index) override;

    void entityDeactivated(const Lumora::Handle<UIEntity>& entity) override;
    void entityActivated(const Lumora::Handle<UIEntity>& entity) override;

private:
    // The entity's index among the ink entity's children, or -1.
    static int ChildIndex(const Lumora::Handle<UIEntity>& entity);
    bool listening_ = false;
};
