#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QWidget;

// Menus by command id over QMenu: append and insert items by position,
// pop-ups, checks and radio marks, enabling, and tracking a pop-up menu with
// or without returning the chosen id. Before a menu shows, its owner window's
// onInitMenuPopup runs (when the owner is an MdiFrame), then the menu's own
// about-to-show hook, then the update handlers reached from the owner set
// each item's state. A chosen item is sent as a command to the owner.
namespace zoq::platform::ui {

class DC;
struct Rect;

enum : unsigned {
    MF_STRING = 0x0,
    MF_GRAYED = 0x1,
    MF_DISABLED = 0x2,
    MF_CHECKED = 0x8,
    MF_POPUP = 0x10,
    MF_BYPOSITION = 0x400,
    MF_SEPARATOR = 0x800,
};
enum : unsigned { TPM_RIGHTBUTTON = 0x2, TPM_VERTICAL = 0x40, TPM_RETURNCMD = 0x100 };

// How an owner-drawn item measures and draws itself; `state` carries
// ODS_SELECTED while the item is under the mouse and ODS_DISABLED.
struct OwnerDrawItem {
    std::function<QSize(std::uintptr_t itemData)> measure;
    std::function<void(DC& dc, const Rect& rect, unsigned state, std::uintptr_t itemData)> draw;
};

class Menu {
public:
    Menu();                          // an empty pop-up menu of its own
    explicit Menu(QMenu* existing);  // a view of a menu owned elsewhere
    ~Menu();
    Menu(Menu&& other) noexcept;
    Menu& operator=(Menu&& other) noexcept;

    // Menu resource `resourceId` (":/menu/<id>.json") as a pop-up whose items
    // are the resource's top-level pop-ups; nothing when it is missing or bad.
    static std::optional<Menu> load(unsigned resourceId);

    QMenu* qmenu() const { return menu_; }

    // Position < 0 appends. Separators take MF_SEPARATOR; pop-ups use the
    // popup forms.
    void insertItem(int position, unsigned flags, unsigned id, std::string_view text);
    void appendItem(unsigned flags, unsigned id, std::string_view text) {
        insertItem(-1, flags, id, text);
    }
    void appendSeparator() { insertItem(-1, MF_SEPARATOR, 0, {}); }
    // `popup` stays owned by the caller and must outlive its use here.
    void insertPopup(int position, unsigned flags, Menu& popup, std::string_view text);
    void appendPopup(unsigned flags, Menu& popup, std::string_view text) {
        insertPopup(-1, flags, popup, text);
    }
    // An item that draws itself (a line width, say) and carries `itemData`.
    void appendOwnerDrawItem(unsigned id, std::uintptr_t itemData, OwnerDrawItem item);
    bool removeAt(int position);
    void clear();

    int itemCount() const;
    // The item's command id; 0 for separators, -1 (as unsigned) for pop-ups and bad positions.
    unsigned itemId(int position) const;
    std::string itemText(int position) const;
    unsigned itemState(unsigned id) const;  // MF_CHECKED, MF_GRAYED; -1 when absent
    // The pop-up at `position`, as a view.
    std::optional<Menu> subMenu(int position) const;
    // The position of the first item with this id, or -1.
    int findItem(unsigned id) const;

    bool checkItem(unsigned id, bool checked);
    bool checkRadioItem(unsigned first, unsigned last, unsigned id);
    bool enableItem(unsigned id, bool enabled);

    // The window that receives the menu's commands and answers its update requests.
    void setOwner(QWidget* owner);
    void setAboutToShow(std::function<void(Menu&)> hook);

    // Shows the menu at a screen point. With TPM_RETURNCMD the chosen id is
    // answered and not sent; otherwise it is sent to `owner`, answering
    // whether an item was chosen. 0 when dismissed.
    unsigned track(unsigned flags, QPoint screenPos, QWidget* owner);

    // What the framework does before the menu shows (also for tests).
    void prepareToShow();

private:
    QAction* actionAt(int position) const;
    QAction* actionById(unsigned id) const;
    QMenu* menu_ = nullptr;
    std::unique_ptr<QMenu> owned_;
};

// The command id an action carries, if any.
std::optional<unsigned> actionCommand(const QAction* action);

}  // namespace zoq::platform::ui
