/*
 * Gives navigation trees their shared behaviour on top of QTreeWidget. A reload runs through
 * refresh(), which calls the virtual fill() and updateBarSizeHints() in that order, so derived
 * trees supply just those steps. Selection indexes count root items alone, and the owning bar is
 * looked up through the parent widget on demand, not stored.
 */
#include "platform/ui/controls/TreeWnd.h"

#include <QHeaderView>
#include <functional>

#include "platform/ui/controls/ShortcutBar.h"
#include "platform/ui/framework/Messages.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(TreeWnd, Window)

TreeWnd::TreeWnd() {
    header()->hide();
    setRootIsDecorated(true);
    setViewportMargins(indent_, 0, 0, 0);
    // Tool tip events go to the viewport, in its coordinates, as itemAt expects.
    setToolHitTest(viewport(), [this](QPoint position) -> std::optional<ToolHit> {
        if (itemAt(position) != nullptr) {
            return std::nullopt;
        }
        std::string tip = emptyAreaTip();
        if (tip.empty()) {
            return std::nullopt;
        }
        // The rectangle ends at the pointer: at (40, 60) it covers x 39 to 40 and y 59 to 60.
        return ToolHit{1, QRect(position - QPoint(1, 1), QSize(2, 2)), std::move(tip)};
    });
}

void TreeWnd::setIndent(int pixels) {
    indent_ = pixels;
    setViewportMargins(indent_, 0, 0, 0);
    update();
}

bool TreeWnd::refresh() {
    clear();
    // The old items are already gone here, so a failed fill() leaves whatever it had inserted, and
    // the size hints stay unchanged.
    if (!fill()) {
        return false;
    }
    updateBarSizeHints();
    return true;
}

bool TreeWnd::fill() {
    return true;
}
bool TreeWnd::updateBarSizeHints() {
    return false;
}
std::string TreeWnd::emptyAreaTip() const {
    return {};
}

// Recurses from the invisible root, which is itself not counted: two root items, one of them with
// three children, give 5.
int TreeWnd::itemCountAllLevels() const {
    int count = 0;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            ++count;
            walk(item->child(i));
        }
    };
    walk(invisibleRootItem());
    return count;
}

void TreeWnd::selectIndex(int index) {
    // topLevelItem() answers null past the end, so an index that is too large clears the selection
    // just as a negative one does.
    QTreeWidgetItem* item = index >= 0 ? topLevelItem(index) : nullptr;
    if (item == nullptr) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentItem(item);
    scrollToItem(item);
}

int TreeWnd::selectedIndex() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // A selected item below the root level also gives -1, because indexOfTopLevelItem() finds root
    // items only.
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
}

Bar* TreeWnd::bar() const {
    // Looks at the direct parent only; a tree placed inside some other widget gets null.
    auto* owner = dynamic_cast<ShortcutBar*>(parentWidget());
    return owner != nullptr ? owner->barOfPane(this) : nullptr;
}

}  // namespace zoq::platform::ui
