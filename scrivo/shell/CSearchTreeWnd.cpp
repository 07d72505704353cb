/*
 * Shows the searches held by the entity bound to this control and turns a click back into a
 * command. The command id travels in each item's Qt::UserRole data, so fill and OnItemClicked must
 * keep using the same role.
 */
#include "scrivo/shell/CSearchTreeWnd.h"

#include "platform/resources/ResourceLibrary.h"
#include "scrivo/uimodel/SearchUIEntity.h"

ZOQ_UI_IMPLEMENT_CREATABLE(CSearchTreeWnd, CQVTreeWnd)

std::string CSearchTreeWnd::ItemText(std::string name) {
    // "A&B&C" becomes "AB&C"; a name without an ampersand stays as it is.
    if (const auto ampersand = name.find('&'); ampersand != std::string::npos) {
        name.erase(ampersand, 1);
    }
    return name;
}

bool CSearchTreeWnd::fill() {
    const Lumora::Handle<UIEntity> held = GetEntity();  // keeps the entity alive here
    auto* entity = dynamic_cast<SearchUIEntity*>(held.get());
    // Having no search entity counts as success, so refresh still goes on to its layout.
    if (entity == nullptr) {
        return true;
    }
    for (const SearchUIEntity::Search& search : entity->searches()) {
        auto* item =
            new QTreeWidgetItem(QStringList(QString::fromStdString(ItemText(search.name))));
        item->setData(0, Qt::UserRole, search.commandId);
        addTopLevelItem(item);
    }
    if (IsEntityActive()) {
        SelectIndex(entity->selectedIndex());
    }
    return true;
}

std::string CSearchTreeWnd::emptyAreaTip() const {
    static std::string tip;
    if (tip.empty()) {
        tip = zoq::platform::resourceString(kEmptyAreaTip);
    }
    return tip;
}

void CSearchTreeWnd::OnItemClicked(QTreeWidgetItem* item) {
    SendToMainWindow(unsigned(item->data(0, Qt::UserRole).toInt()));
}
