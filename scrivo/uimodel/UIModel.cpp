/*
 * Keeps the top-level entities, moves the active state from one entity to another and refills the
 * entity part of a menu. A switch runs in a fixed order: the old entity is deactivated, listeners
 * hear of it, the new one is stored and marked, then it is activated and listeners hear again.
 */
#include "scrivo/uimodel/UIModel.h"

#include <algorithm>

#include "platform/ui/framework/Menu.h"

namespace ui = zoq::platform::ui;

UIModel& UIModel::instance() {
    static UIModel model;
    return model;
}

UIModel::~UIModel() {
    setActive({});
}

void UIModel::clear() {
    // The active entity survives this line through its own handle; the next one lets it go without
    // calling deactivate or telling listeners.
    entities_.clear();
    setActive({});
}

void UIModel::addEntity(const Lumora::Handle<UIEntity>& entity) {
    if (entity) {
        entities_[entity->getId()] = entity;
    }
}

Lumora::Handle<UIEntity> UIModel::findEntity(long id) const {
    for (const auto& [key, entity] : entities_) {
        if (Lumora::Handle<UIEntity> found = entity->findEntity(id)) {
            return found;
        }
    }
    return {};
}

bool UIModel::setActiveEntity(const Lumora::Handle<UIEntity>& entity) {
    if (!entity) {
        return false;
    }
    if (entity == active_) {
        return true;
    }
    // The extra handle keeps the old entity alive through the calls. It still counts as the active
    // one while it and the listeners are told.
    if (const Lumora::Handle<UIEntity> previous = active_) {
        previous->deactivate();
        // Copied, so a listener may add or remove listeners during the call; one removed meanwhile
        // is still called in this round.
        const std::vector<UIModelListener*> listeners = listeners_;
        for (UIModelListener* listener : listeners) {
            listener->entityDeactivated(previous);
        }
    }
    // Stored before it is told, so that an activation that asks for the same
    // entity again finds it active and starts no second series.
    setActive(entity);
    entity->activate();
    const std::vector<UIModelListener*> listeners = listeners_;
    for (UIModelListener* listener : listeners) {
        listener->entityActivated(entity);
    }
    return true;
}

void UIModel::setActive(const Lumora::Handle<UIEntity>& entity) {
    if (active_) {
        active_->active_ = false;
    }
    active_ = entity;
    if (active_) {
        active_->active_ = true;
    }
}

void UIModel::addListener(UIModelListener* listener) {
    listeners_.push_back(listener);
}

void UIModel::removeListener(UIModelListener* listener) {
    std::erase(listeners_, listener);
}

void UIModel::updateMenu(ui::Menu& menu) {
    if (!menuBaseTaken_) {
        menuBaseCount_ = menu.itemCount();
        menuBaseTaken_ = true;
    }
    if (menuBaseCount_ == 0) {
        return;
    }
    // With 5 items at the first call, later calls cut the menu back to 5 from the end before the
    // separator and the entries go in again.
    while (menu.itemCount() > menuBaseCount_) {
        menu.removeAt(menu.itemCount() - 1);
    }
    menu.appendSeparator();
    for (const auto& [id, entity] : entities_) {
        entity->appendMenus(menu);
    }
}
