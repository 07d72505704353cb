#pragma once

#include <QIcon>
#include <string>
#include <vector>

#include "scrivo/uimodel/QVUIEntity.h"

// The predefined searches, each with a name, a command and two icons (normal
// and selected) for the search tree that fills the entity's bar.
class SearchUIEntity : public QVUIEntity {
public:
    static constexpr unsigned kCaption = 2588;

    struct Search {
        std::string name;
        int commandId;
    };

    SearchUIEntity(long id, int dataModelType, const QIcon& icon);

    // False, adding nothing, unless both icons are given.
    bool addSearch(const std::string& name, int commandId, const QIcon& icon,
                   const QIcon& selectedIcon);
    // Makes the first search of that command the current one and refills the
    // tree; nothing when no search has it.
    void selectSearch(int commandId);
    // Empty for a bad index.
    std::string getItemName(int index) const;

    const std::vector<Search>& searches() const { return searches_; }
    // Two per search, normal then selected.
    const std::vector<QIcon>& images() const { return images_; }
    int selectedIndex() const { return selected_; }

    void buildMenus() override;

protected:
    void setCaption(std::string caption);

private:
    std::vector<QIcon> images_;
    std::vector<Search> searches_;
    int selected_ = -1;
};

// The tasks: predefined searches under a caption of their own.
class TaskUIEntity : public SearchUIEntity {
public:
    static constexpr unsigned kCaption = 2587;

    TaskUIEntity(long id, int dataModelType, const QIcon& icon);
};
