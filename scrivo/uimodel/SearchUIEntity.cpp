/*
 * Keeps a list of searches with their icons and shows it twice, as a tree in the entity's bar and
 * as checkable entries in the menu. Both views go by position in the list: selectSearch turns a
 * command id into an index and refreshes the tree, while the menu picks the index up at its next
 * build.
 */
#include "scrivo/uimodel/SearchUIEntity.h"

#include "platform/ui/controls/TreeWnd.h"
#include "platform/ui/framework/Menu.h"
#include "scrivo/notebook/TextHelpers.h"

namespace ui = zoq::platform::ui;

SearchUIEntity::SearchUIEntity(long id, int dataModelType, const QIcon& icon)
    : QVUIEntity(id, dataModelType) {
    auto info = std::make_unique<BarInfo>();
    info->paneClassName = "CSearchTreeWnd";
    info->caption = LoadResourceString(kCaption);
    info->toggleState = 0;
    info->icon = icon;
    setBarInfo(std::move(info));
}

void SearchUIEntity::setCaption(std::string caption) {
    // The description can only be read through barInfo(), so a changed copy replaces it; the copy
    // also carries the pointer to a bar already made, whose own caption is not touched.
    auto info = std::make_unique<BarInfo>(*barInfo());
    info->caption = std::move(caption);
    setBarInfo(std::move(info));
}

bool SearchUIEntity::addSearch(const std::string& name, int commandId, const QIcon& icon,
                               const QIcon& selectedIcon) {
    if (icon.isNull() || selectedIcon.isNull()) {
        return false;
    }
    // Both vectors grow in step: the search at index 3 has its icons at 6 and 7.
    images_.push_back(icon);
    images_.push_back(selectedIcon);
    searches_.push_back({name, commandId});
    return true;
}

void SearchUIEntity::selectSearch(int commandId) {
    for (std::size_t i = 0; i < searches_.size(); ++i) {
        if (searches_[i].commandId != commandId) {
            continue;
        }
        // Set even when no bar exists yet, so the choice is not lost.
        selected_ = int(i);
        if (ui::Bar* own = bar()) {
            if (auto* tree = dynamic_cast<ui::TreeWnd*>(own->pane())) {
                tree->refresh();
            }
        }
        return;
    }
}

std::string SearchUIEntity::getItemName(int index) const {
    if (index < 0 || index >= int(searches_.size())) {
        return {};
    }
    return searches_[std::size_t(index)].name;
}

void SearchUIEntity::buildMenus() {
    clearMenus();
    if (searches_.empty()) {
        return;
    }
    addMenu(std::make_unique<MenuInfo>("", 0u, ui::MF_SEPARATOR));
    const bool active = isActiveEntity();
    for (std::size_t i = 0; i < searches_.size(); ++i) {
        // The selection outlives deactivation, but its check mark shows only while the entity is
        // active; the initial -1 matches no index.
        const bool checked = active && int(i) == selected_;
        addMenu(std::make_unique<MenuInfo>(searches_[i].name, unsigned(searches_[i].commandId),
                                           checked ? ui::MF_CHECKED : 0u));
    }
}

TaskUIEntity::TaskUIEntity(long id, int dataModelType, const QIcon& icon)
    : SearchUIEntity(id, dataModelType, icon) {
    // The base constructor has already loaded its own caption, which this one replaces.
    setCaption(LoadResourceString(kCaption));
}
