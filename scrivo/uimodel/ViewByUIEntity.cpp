/*
 * Builds a separator and one pop-up, filled with the fixed view kinds and then, behind a second
 * separator, copies of the stored choices. The choices persist between builds, so a change to them
 * shows at the next one.
 */
#include "scrivo/uimodel/ViewByUIEntity.h"

#include "platform/ui/framework/Menu.h"
#include "scrivo/notebook/TextHelpers.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr int kViewKinds = 3;

}  // namespace

ViewByUIEntity::ViewByUIEntity(long id) : UIEntity(id, kFolderList) {}

void ViewByUIEntity::addChoice(const MenuInfo& choice) {
    choices_.push_back(std::make_unique<MenuInfo>(choice));
}

void ViewByUIEntity::buildMenus() {
    clearMenus();
    addMenu(std::make_unique<MenuInfo>("", 0u, ui::MF_SEPARATOR));
    auto popup = std::make_unique<MenuInfo>(LoadResourceString(kMenuText), 0u, ui::MF_POPUP);
    for (int i = 0; i < kViewKinds; ++i) {
        // Text and command ids run in step: the third kind, i = 2, uses text 2606 and command
        // 32772.
        MenuInfo kind(LoadResourceString(kFirstKindText + unsigned(i)),
                      kFirstKindCommand + unsigned(i), 0u);
        popup->addItem(kind);
    }
    if (!choices_.empty()) {
        MenuInfo separator("", 0u, ui::MF_SEPARATOR);
        popup->addItem(separator);
        for (const auto& choice : choices_) {
            // addItem empties the entry it is given of its sub-items, so the stored choice must
            // not be passed itself or the next build would lack them.
            MenuInfo copy(*choice);
            popup->addItem(copy);
        }
    }
    addMenu(std::move(popup));
}
