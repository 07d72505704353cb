#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "applet/ComSlatewisePage.h"
#include "platform/ui/controls/ListCtrl.h"

// The list of a menu page: a report list whose clicks and column clicks go to
// the page.
class MenuListCtrl : public zoq::platform::ui::ListCtrl {
public:
    MenuListCtrl();
    std::function<void(int row)> clicked;
    std::function<void(int column)> columnClicked;

protected:
    void onColumnClick(int column) override;
    void onItemClick(int row, int column) override;
};

// The base of the two pages that edit one of the notepad's menus in place:
// a list of the items, a name edit and a type combo box, Add, Modify and
// Remove within the notepad's limits; Apply forces an incremental upload and
// then sends the whole menu.
class ComMenuPage : public ComSlatewisePage {
public:
    // The control ids of one page.
    struct Controls {
        int modify;
        int remove;
        int add;
        int nameEdit;
        int typeCombo;
        int list;
    };

    ComMenuPage(int templateId, int idBase, int maxItems, bool bringToFront,
                const SlatewiseServices& services, std::string helpTopic, Controls controls);

    bool onInitDialog() override;
    void showDeviceState(glyphon::IDuvAdedozState* state) override;
    void applyToDevice(glyphon::IDuvAdedoz& device) override;

    // The page-specific parts.
    virtual void enableItemControls(bool enabled) = 0;
    virtual void addItemRow(glyphon::IDuvAdedozMenuItem& item, int rowNumber) = 0;
    virtual void clearItemFields();
    virtual void updateItemButtons(bool checkName);
    virtual void itemAdded(const std::string& /*name*/) {}
    virtual void itemsRemoved() {}
    virtual void clearItemChanges() {}
    virtual std::pair<std::int16_t, std::int16_t> getModeAndImmediacy() = 0;
    virtual void insertColumns() = 0;
    virtual int menuIndex() const = 0;
    // A click on the list's row `row` (-1: none).
    virtual void onListClick(int row) = 0;

    // The handlers, public for scripts.
    void onAdd();
    void onModify();
    void onRemove();
    virtual void onNameChanged();
    void onTypeChanged();

    MenuListCtrl* list() const { return list_; }
    glyphon::IDuvAdedozMenu* workingMenu() const { return workingMenu_.get(); }
    int idBase() const { return idBase_; }
    int maxItems() const { return maxItems_; }

    // The notepad's limits for names and types, shared by all menu pages.
    static int nameMaxLength() { return nameMaxLength_; }
    static int typeMaxLength() { return typeMaxLength_; }

protected:
    bool keepsUnsentChanges() const override { return true; }
    void rebuildRows();
    void rebuildList();
    void selectOrAddType(const std::string& type);
    void selectTypeByPrefix(const std::string& type);
    std::string nameText() const;
    std::string typeText() const;
    void setNameText(const std::string& name);
    // Shows a failed menu operation (7050 with its description).
    void showMenuFailure(const std::exception& failure);

    Controls controls_;
    bool itemChanged_ = false;
    std::string selectedName_;
    std::shared_ptr<glyphon::IDuvAdedozMenu> workingMenu_;
    bool fillingType_ = false;

private:
    void readLimits();
    void connectHandlers();

    int idBase_;
    int maxItems_;
    MenuListCtrl* list_ = nullptr;

    static int nameMaxLength_;
    static int typeMaxLength_;
};

// The menu's item at row `row` (from 0); throws ComFailure.
std::shared_ptr<glyphon::IDuvAdedozMenuItem> menuItem(glyphon::IDuvAdedozMenu& menu, int row);
