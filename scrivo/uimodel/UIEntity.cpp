/*
 * Holds the entity tree and the menu entries an entity contributes, and writes them out as windows
 * and menus. appendMenus has the entity rebuild its entries, adds them to the given menu and then
 * goes on to the children, so a parent's entries precede its children's. An entry with slots makes
 * a new pop-up on every build and keeps only a guarded pointer to it, because the menu it went
 * into owns it; the old pop-up is retired when the entry is rebuilt, assigned to or destroyed.
 */
#include "scrivo/uimodel/UIEntity.h"

#include <QMenu>

#include "platform/text/Utf8.h"
#include "platform/ui/framework/Menu.h"

namespace ui = zoq::platform::ui;

namespace {

// Takes a pop-up out of every menu that shows it and deletes it once control
// is back in the event loop: it may still be handling the click that chose
// one of its items.
void retire(QPointer<QMenu>& popup) {
    // Null when nothing was built yet or when the owning menu has already deleted the pop-up,
    // which clears the guarded pointer by itself.
    QMenu* old = popup.data();
    popup.clear();
    if (old == nullptr) {
        return;
    }
    QAction* action = old->menuAction();
    for (QObject* holder : action->associatedObjects()) {
        if (auto* widget = qobject_cast<QWidget*>(holder); widget != nullptr && widget != old) {
            widget->removeAction(action);
        }
    }
    old->deleteLater();
}

}  // namespace

// --- MenuInfo ---------------------------------------------------------------

UIEntity::MenuInfo::MenuInfo(std::string_view text, unsigned commandId, unsigned flags)
    : text_(text), commandId_(commandId), flags_(flags) {
    // "Open" becomes "&Open" and "Sa&ve" stays as it is; the empty text of a separator becomes
    // "&".
    if (text_.find('&') == std::string::npos) {
        text_.insert(0, 1, '&');
    }
}

UIEntity::MenuInfo::MenuInfo(const MenuInfo& other)
    : text_(other.text_), commandId_(other.commandId_), flags_(other.flags_) {
    // A deep copy in which empty slots stay empty, so indexes match. The pop-up is not copied: it
    // still belongs to the other entry, and sharing it would let either destructor retire it.
    for (const auto& item : other.items_) {
        items_.push_back(item ? std::make_unique<MenuInfo>(*item) : nullptr);
    }
}

UIEntity::MenuInfo& UIEntity::MenuInfo::operator=(const MenuInfo& other) {
    if (this == &other) {
        return *this;
    }
    text_ = other.text_;
    commandId_ = other.commandId_;
    flags_ = other.flags_;
    // Built aside first, so that assigning from one of this entry's own sub-items reads it before
    // the old items are destroyed.
    std::vector<std::unique_ptr<MenuInfo>> copies;
    for (const auto& item : other.items_) {
        copies.push_back(item ? std::make_unique<MenuInfo>(*item) : nullptr);
    }
    items_ = std::move(copies);
    // The pop-up is made afresh when the entry is next built.
    retire(popup_);
    return *this;
}

UIEntity::MenuInfo::~MenuInfo() {
    retire(popup_);
}

int UIEntity::MenuInfo::setItemCount(int n) {
    items_.clear();
    // A negative count leaves no slots, though the caller still gets back the number it passed.
    items_.resize(std::size_t(std::max(n, 0)));
    return n;
}

UIEntity::MenuInfo* UIEntity::MenuInfo::item(int index) const {
    return index >= 0 && index < itemCount() ? items_[std::size_t(index)].get() : nullptr;
}

std::unique_ptr<UIEntity::MenuInfo> UIEntity::MenuInfo::takeOver(MenuInfo& entry) {
    auto taken = std::make_unique<MenuInfo>(entry.text_, entry.commandId_, entry.flags_);
    taken->text_ = entry.text_;  // as it stands: it had its "&" when it was made
    taken->items_ = std::move(entry.items_);
    taken->popup_ = entry.popup_;
    // Without this the source's destructor would retire the pop-up that now belongs to the new
    // entry. The source keeps its text, id and flags but has no sub-items left.
    entry.popup_.clear();
    entry.items_.clear();
    return taken;
}

UIEntity::MenuInfo* UIEntity::MenuInfo::setItem(int index, MenuInfo& entry) {
    if (index < 0 || index >= itemCount()) {
        return nullptr;
    }
    // Whatever filled the slot is destroyed here, and its pop-up is retired with it.
    items_[std::size_t(index)] = takeOver(entry);
    return items_[std::size_t(index)].get();
}

UIEntity::MenuInfo* UIEntity::MenuInfo::addItem(MenuInfo& entry) {
    items_.push_back(takeOver(entry));
    // The entry lives on the heap, so this pointer stays good when later additions make the vector
    // grow.
    return items_.back().get();
}

void UIEntity::MenuInfo::clearItems() {
    items_.clear();
}

void UIEntity::MenuInfo::appendTo(ui::Menu& menu, int position) {
    if (items_.empty()) {
        // The flag follows the slots and not what the caller set: an entry that has lost its
        // sub-items goes in as a plain command.
        flags_ &= ~unsigned(ui::MF_POPUP);
        menu.insertItem(position, flags_, commandId_, text_);
        return;
    }
    flags_ |= ui::MF_POPUP;
    retire(popup_);
    ui::Menu popup;
    menu.insertPopup(position, flags_, popup, text_);
    // Ties the pop-up's lifetime to the menu above it. The window flags are passed along because
    // setParent without them would reset them, and the pop-up would no longer be a window of its
    // own.
    popup.qmenu()->setParent(menu.qmenu(), popup.qmenu()->windowFlags());
    popup_ = popup.qmenu();
    for (const auto& item : items_) {
        // Empty slots add nothing, yet they count as items above, so an entry with only empty
        // slots still becomes a pop-up.
        if (item) {
            item->appendTo(popup, -1);
        }
    }
}

// --- UIEntity ---------------------------------------------------------------

UIEntity::UIEntity(long id, int dataModelType) : id_(id), dataModelType_(dataModelType) {}

UIEntity::~UIEntity() = default;

void UIEntity::addChild(const Lumora::Handle<UIEntity>& child) {
    if (child) {
        children_.push_back(child);
    }
}

Lumora::Handle<UIEntity> UIEntity::getChild(int index) const {
    if (index < 0 || index >= getChildCount()) {
        return {};
    }
    return children_[std::size_t(index)];
}

Lumora::Handle<UIEntity> UIEntity::findEntity(long id) {
    if (id_ == id) {
        return Lumora::Handle<UIEntity>(this);
    }
    for (const auto& child : children_) {
        if (Lumora::Handle<UIEntity> found = child->findEntity(id)) {
            return found;
        }
    }
    return {};
}

void UIEntity::buildMenus() {}
void UIEntity::deactivate() {}
void UIEntity::activate() {}

bool UIEntity::createWindows(QWidget* parent, ui::CreateContext* context, int indent) {
    // Copied: a child's window creation may add to the tree.
    const std::vector<Lumora::Handle<UIEntity>> children = children_;
    // Children added meanwhile get no windows in this pass, and a failure does not undo the
    // windows made before it.
    for (const auto& child : children) {
        if (!child->createWindows(parent, context, indent)) {
            return false;
        }
    }
    return true;
}

void UIEntity::appendMenus(ui::Menu& menu) {
    // Built anew on every call, so that check marks and names reflect the present state.
    buildMenus();
    for (const auto& entry : menus_) {
        entry->appendTo(menu, -1);
    }
    for (const auto& child : children_) {
        child->appendMenus(menu);
    }
}

UIEntity::MenuInfo& UIEntity::addMenu(std::unique_ptr<MenuInfo> entry) {
    menus_.push_back(std::move(entry));
    return *menus_.back();
}

// With "P" in the set, "Pads" becomes "P&ads" and "a" joins the set. Characters are compared byte
// for byte, so "p" and "P" count as different.
std::string UIEntity::withMnemonic(std::string_view text, std::set<std::string>& used) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Steps by whole characters, so the mark cannot land inside a multi-byte one.
        std::size_t length = zoq::platform::text::utf8SequenceLength(text, at);
        if (length == 0) {
            length = 1;  // a stray byte stands for itself
        }
        const std::string character(text.substr(at, length));
        // An "&" cannot carry the mark: "&&" is how the text shows one.
        if (character != "&" && used.insert(character).second) {
            std::string marked(text);
            marked.insert(at, 1, '&');
            return marked;
        }
        at += length;
    }
    return std::string(text);
}

// "R&D" becomes "R&&D", which a menu shows as "R&D"; a text without "&" comes back unchanged.
std::string UIEntity::doubleFirstAmpersand(std::string text) {
    if (const std::size_t at = text.find('&'); at != std::string::npos) {
        text.insert(at, 1, '&');
    }
    return text;
}
