/*
 * Hosts the thumbnail view and serves as its controller. onCreateClient gives each view a pointer
 * to the frame's controller part, and Init puts the reverse-order entry into the shared view-by
 * entity before the base controller binds the view.
 */
#include "viewers/leafwell/CTNFrame.h"

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/View.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CTNFrame, CChildFrame)

CTNFrame::CTNFrame() {
    onCommand(kReverseOrderCommand, [this] { ToggleReverseOrder(); });
    onUpdate(kReverseOrderCommand, [this](ui::CmdUI& cmd) {
        cmd.enable(true);
        cmd.setCheck(IsReverseOrder() ? 1 : 0);
    });
}

CTNFrame::~CTNFrame() = default;

bool CTNFrame::onCreateClient(ui::CreateContext* context) {
    if (!CChildFrame::onCreateClient(context)) {
        return false;
    }
    // The thumbnail view finds its controller in its user data.
    for (ui::View* view : views()) {
        // The frame has two bases, so the cast picks the controller part, whose address can differ
        // from the frame's own.
        view->setUserData(static_cast<CThumbnailView::ITNController*>(this));
    }
    return true;
}

int CTNFrame::Init(ui::Window* view) {
    // Held here so the entity outlives the call on it.
    const Lumora::Handle<UIEntity> entity = UIModel::instance().findEntity(kViewByEntity);
    if (auto* viewBy = dynamic_cast<ViewByUIEntity*>(entity.get())) {
        // Cleared first, so that a further thumbnail window does not add the entry twice.
        viewBy->clearChoices();
        const UIEntity::MenuInfo reverse(zoq::platform::resourceString(kReverseOrderText),
                                         kReverseOrderCommand, 0);
        viewBy->addChoice(reverse);
    }
    return TNController::Init(view);
}
