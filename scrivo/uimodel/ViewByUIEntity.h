#pragma once

#include <memory>
#include <vector>

#include "scrivo/uimodel/UIEntity.h"

// The view menu's "view by" pop-up: the three view kinds and the further
// choices that the search views put in. No bar.
class ViewByUIEntity : public UIEntity {
public:
    static constexpr unsigned kMenuText = 2603;
    static constexpr unsigned kFirstKindText = 2604;      // 2604 to 2606
    static constexpr unsigned kFirstKindCommand = 32770;  // 32770 to 32772

    explicit ViewByUIEntity(long id);

    void clearChoices() { choices_.clear(); }
    // A copy of `choice` joins the list.
    void addChoice(const MenuInfo& choice);
    const std::vector<std::unique_ptr<MenuInfo>>& choices() const { return choices_; }

    void buildMenus() override;

private:
    std::vector<std::unique_ptr<MenuInfo>> choices_;
};
