#pragma once

#include <map>
#include <vector>

#include "lumcore/base/Handle.h"
#include "scrivo/uimodel/UIEntity.h"

namespace zoq::platform::ui {
class Menu;
}

// Hears when the active entity changes. Listeners are not owned and remove
// themselves before they go.
class UIModelListener {
public:
    virtual void entityDeactivated(const Lumora::Handle<UIEntity>& entity) = 0;
    virtual void entityActivated(const Lumora::Handle<UIEntity>& entity) = 0;

protected:
    ~UIModelListener() = default;
};

// The register of the main window's navigation: the top-level entities by id,
// the active entity and its listeners, and the entity part of the menus.
class UIModel {
public:
    using Entities = std::map<long, Lumora::Handle<UIEntity>>;

    // The program's one model.
    static UIModel& instance();

    UIModel() = default;
    virtual ~UIModel();
    UIModel(const UIModel&) = delete;
    UIModel& operator=(const UIModel&) = delete;

    // Lets go of every entity, the active one included; listeners stay. The
    // program calls it before it closes the document whose lists the entities
    // read, so that no entity outlives them.
    void clear();

    // Replaces an entity stored under the same id.
    void addEntity(const Lumora::Handle<UIEntity>& entity);
    // In ascending id order.
    const Entities& getEntities() const { return entities_; }
    // Among the top level and all their descendants; empty when none.
    Lumora::Handle<UIEntity> findEntity(long id) const;

    // Empty when none.
    Lumora::Handle<UIEntity> getActiveEntity() const { return active_; }
    // False for an empty handle; true without a call when it is already active.
    bool setActiveEntity(const Lumora::Handle<UIEntity>& entity);

    void addListener(UIModelListener* listener);
    // Removes every entry of `listener`.
    void removeListener(UIModelListener* listener);

    // Rebuilds the entity part of `menu`: the first call fixes how many items
    // stay ahead of it (none disables the entity part for good).
    void updateMenu(zoq::platform::ui::Menu& menu);

private:
    // Holds `entity` as the active one and marks it so; the previous one loses the mark.
    void setActive(const Lumora::Handle<UIEntity>& entity);

    Entities entities_;
    Lumora::Handle<UIEntity> active_;
    std::vector<UIModelListener*> listeners_;
    int menuBaseCount_ = 0;
    bool menuBaseTaken_ = false;
};
