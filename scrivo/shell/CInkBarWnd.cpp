/*
 * Keeps the selected bar of a shortcut bar and the active entity of the UI model in step. A bar
 * picked here goes through activateBar to the model, and the model's notice comes back through
 * entityActivated into activateBar. Bar indexes are taken to be child indexes of entity 200.
 */
#include "scrivo/shell/CInkBarWnd.h"

#include "scrivo/uimodel/PadUIEntity.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkBarWnd, CQVShortcutBar)

CInkBarWnd::~CInkBarWnd() {
    // A pane whose create failed was never added to the model, so there is nothing to take out.
    if (listening_) {
        UIModel::instance().removeListener(this);
    }
}

bool CInkBarWnd::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!CQVShortcutBar::create(parent, controlId, context)) {
        return false;
    }
    UIModel& model = UIModel::instance();
    const Lumora::Handle<UIEntity> livePad = model.findEntity(kActivePadEntity);
    if (auto* entity = dynamic_cast<ActivePadUIEntity*>(livePad.get())) {
        entity->setHighlight(model.getActiveEntity() == livePad);
    }
    model.addListener(this);
    listening_ = true;
    return true;
}

int CInkBarWnd::ChildIndex(const Lumora::Handle<UIEntity>& entity) {
    const Lumora::Handle<UIEntity> ink = UIModel::instance().findEntity(kInkEntity);
    if (!ink || !entity) {
        return -1;
    }
    for (int i = 0; i < ink->getChildCount(); ++i) {
        if (ink->getChild(i) == entity) {
            return i;
        }
    }
    return -1;
}

void CInkBarWnd::activateBar(int index) {
    UIModel& model = UIModel::instance();
    if (const Lumora::Handle<UIEntity> ink = model.findEntity(kInkEntity);
        ink && index >= 0 && index < ink->getChildCount()) {
        const Lumora::Handle<UIEntity> child = ink->getChild(index);
        // An entity that is active already is not set again, which ends the round trip from
        // entityActivated back to the model.
        if (model.getActiveEntity() != child) {
            model.setActiveEntity(child);
        }
    }
    CQVShortcutBar::activateBar(index);
}

void CInkBarWnd::entityActivated(const Lumora::Handle<UIEntity>& entity) {
    if (const int index = ChildIndex(entity); index >= 0) {
        activateBar(index);
    }
}

void CInkBarWnd::entityDeactivated(const Lumora::Handle<UIEntity>& entity) {
    if (ChildIndex(entity) >= 0) {
        setActiveBarIndex(-1);
    }
}
