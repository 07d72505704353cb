/*
 * Makes an entity's bar inside a shortcut bar and uses that bar's pane as the parent for the
 * children's windows, so nested entities become nested bars. createWindows drives it: createBar
 * finds the pane class, adds the bar, has configureBar style it and sets the indents, and the base
 * class then walks the children. A bar description must be in place first, since without one
 * createBar gives null and creation fails.
 */
#include "scrivo/uimodel/QVUIEntity.h"

#include "platform/ui/controls/TreeWnd.h"
#include "scrivo/notebook/TextHelpers.h"

namespace ui = zoq::platform::ui;

namespace {

// Trees sit this much further in than their bar's label.
constexpr int kTreeIndent = 16;
// Each level of entities sits this much further in than its parent.
constexpr int kLevelIndent = 10;

}  // namespace

QVUIEntity::QVUIEntity(long id, int dataModelType) : UIEntity(id, dataModelType) {}

QVUIEntity::~QVUIEntity() = default;

bool QVUIEntity::createWindows(QWidget* parent, ui::CreateContext* context, int indent) {
    QWidget* childParent = parent;
    if (auto* shortcutBar = dynamic_cast<ui::ShortcutBar*>(parent)) {
        QWidget* pane = createBar(shortcutBar, int(getId()), context, indent);
        if (pane == nullptr) {
            return false;
        }
        if (auto* nested = dynamic_cast<ui::ShortcutBar*>(pane)) {
            nested->setBackgroundColor(shortcutBar->backgroundColor());
            nested->setFont(shortcutBar->font());
        }
        childParent = pane;
    }
    // Starting from indent 0, the children get 10 and the grandchildren 20, whether or not a bar
    // was made at this level.
    return UIEntity::createWindows(childParent, context, indent + kLevelIndent);
}

QWidget* QVUIEntity::createBar(ui::ShortcutBar* shortcutBar, int barId, ui::CreateContext* context,
                               int indent) {
    if (!barInfo_ || shortcutBar == nullptr) {
        return nullptr;
    }
    const ui::RuntimeClass* paneClass = barInfo_->paneClass != nullptr
                                            ? barInfo_->paneClass
                                            : ui::RuntimeClass::find(barInfo_->paneClassName);
    if (paneClass == nullptr) {
        return nullptr;
    }
    // An unregistered bar class is no failure: the shortcut bar keeps the class it had.
    if (const ui::RuntimeClass* barClass = ui::RuntimeClass::find(kBarClass)) {
        shortcutBar->setBarClass(*barClass);
    }
    ui::Bar* bar = shortcutBar->addBar(*paneClass, barInfo_->caption, context, barId);
    // Stored before configureBar runs, so an override can reach the bar through bar(); it stays
    // stored even if that call fails.
    barInfo_->bar = bar;
    if (!configureBar(bar)) {
        return nullptr;
    }
    bar->setIndent(indent);
    if (auto* tree = dynamic_cast<ui::TreeWnd*>(bar->pane())) {
        // A bar at indent 10 gets its tree at 26.
        tree->setIndent(indent + kTreeIndent);
        tree->updateBarSizeHints();
    }
    return bar->pane();
}

bool QVUIEntity::configureBar(ui::Bar* bar) {
    if (bar == nullptr || !barInfo_) {
        return false;
    }
    bar->setBarStyle(barInfo_->style);
    bar->setToggleState(barInfo_->toggleState);
    bar->setIcon(barInfo_->icon, barInfo_->iconAlignment);
    return true;
}

// --- InkUIEntity ------------------------------------------------------------

InkUIEntity::InkUIEntity(long id, const QIcon& icon) : QVUIEntity(id, kFolderList) {
    auto info = std::make_unique<BarInfo>();
    info->paneClassName = "CInkBarWnd";
    info->caption = LoadResourceString(kCaption);
    info->icon = icon;
    setBarInfo(std::move(info));
}

bool InkUIEntity::createWindows(QWidget* parent, ui::CreateContext* context, int indent) {
    const bool created = QVUIEntity::createWindows(parent, context, indent);
    // Comes after the base call, which copies the outer bar's font into the nested one, and runs
    // even when a child's window failed.
    if (ui::Bar* own = bar()) {
        if (auto* nested = dynamic_cast<ui::ShortcutBar*>(own->pane())) {
            nested->initBarFont();
        }
    }
    return created;
}
