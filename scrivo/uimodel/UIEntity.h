#pragma once

#include <QPointer>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/base/Handle.h"

class QMenu;
class QWidget;
namespace zoq::platform::ui {
class Menu;
struct CreateContext;
}  // namespace zoq::platform::ui

// One node of the main window's navigation model: something the user picks in
// the shortcut bar or the view menu. It knows the view commands it accepts,
// builds its part of the main window's menu, makes its bars and hears when it
// becomes the active entity or stops being it.
class UIEntity : public Lumora::TakesHandle {
public:
    // One menu entry: text, command id and menu flags, with sub-items when it
    // is a pop-up. Owned by its entity or by its parent entry.
    class MenuInfo {
    public:
        // An "&" goes in front of a text that has none, so every entry has a mnemonic.
        MenuInfo(std::string_view text, unsigned commandId, unsigned flags);
        MenuInfo(const MenuInfo& other);
        MenuInfo& operator=(const MenuInfo& other);
        virtual ~MenuInfo();

        const std::string& text() const { return text_; }
        unsigned commandId() const { return commandId_; }
        unsigned flags() const { return flags_; }
        void setFlags(unsigned flags) { flags_ = flags; }

        // Drops every sub-item and leaves `n` empty slots; answers n.
        int setItemCount(int n);
        int itemCount() const { return int(items_.size()); }
        // The sub-item in slot `index`; null for an empty slot or a bad index.
        MenuInfo* item(int index) const;
        // Puts a new entry into slot `index` that takes over `entry`'s text, id,
        // flags, sub-items and pop-up; null when there is no such slot.
        MenuInfo* setItem(int index, MenuInfo& entry);
        // Appends a new entry made the same way.
        MenuInfo* addItem(MenuInfo& entry);
        void clearItems();

        // Builds the entry into `menu`, appended when `position` < 0; an entry
        // with slots becomes a pop-up of its own, made afresh on every build.
        // The pop-up built before leaves its menus at once and is deleted from
        // the event loop, since a command chosen in it may be what rebuilds it.
        virtual void appendTo(zoq::platform::ui::Menu& menu, int position);

    private:
        std::unique_ptr<MenuInfo> takeOver(MenuInfo& entry);

        std::string text_;
        unsigned commandId_;
        unsigned flags_;
        std::vector<std::unique_ptr<MenuInfo>> items_;
        // Owned by the menu it went into; retired by this entry.
        QPointer<QMenu> popup_;
    };

    // Which data-model list an entity shows.
    enum DataModel : int { kFolderList = 0, kPadList = 1, kSearchList = 2 };

    UIEntity(long id, int dataModelType);
    ~UIEntity() override;
    UIEntity(const UIEntity&) = delete;
    UIEntity& operator=(const UIEntity&) = delete;

    long getId() const { return id_; }
    int getDataModelType() const { return dataModelType_; }
    int getCommandId() const { return commandId_; }
    void setCommandId(int id) { commandId_ = id; }
    void addCommand(int id) { commands_.insert(id); }
    bool hasCommand(int id) const { return commands_.contains(id); }

    // A null handle is ignored.
    void addChild(const Lumora::Handle<UIEntity>& child);
    int getChildCount() const { return int(children_.size()); }
    // Empty for a bad index.
    Lumora::Handle<UIEntity> getChild(int index) const;
    // This entity or the first match depth-first through the children in order.
    Lumora::Handle<UIEntity> findEntity(long id);

    // Rebuilds the entity's own menu entries; base: none.
    virtual void buildMenus();
    virtual void deactivate();
    virtual void activate();
    // Base: the children's windows in order, false at the first that fails.
    virtual bool createWindows(QWidget* parent, zoq::platform::ui::CreateContext* context,
                               int indent);
    // Builds the own entries, then the children's, into `menu`.
    virtual void appendMenus(zoq::platform::ui::Menu& menu);

    const std::vector<std::unique_ptr<MenuInfo>>& menuEntries() const { return menus_; }

protected:
    // Whether this entity is the UI model's active one.
    bool isActiveEntity() const { return active_; }
    void clearMenus() { menus_.clear(); }
    MenuInfo& addMenu(std::unique_ptr<MenuInfo> entry);

    // `text` with an "&" before its first character not yet in `used` (which
    // takes it); unchanged when every character is used.
    static std::string withMnemonic(std::string_view text, std::set<std::string>& used);
    // Doubles the first "&" so it shows as itself.
    static std::string doubleFirstAmpersand(std::string text);

private:
    std::vector<std::unique_ptr<MenuInfo>> menus_;
    long id_;
    int dataModelType_;
    int commandId_ = 0;
    std::set<int> commands_;
    std::vector<Lumora::Handle<UIEntity>> children_;
    // Kept by the UI model, which marks the entity it holds as active.
    bool active_ = false;

    friend class UIModel;
};
