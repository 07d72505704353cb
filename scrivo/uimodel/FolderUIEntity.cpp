/*
 * Builds the bar details and the pop-up menu for a list of folders and files. The constructor
 * prepares the caption once; buildMenus starts from an empty menu each time, counts the entries,
 * then adds folders before files until ten are listed, with a "more" entry when there are more
 * than that.
 */
#include "scrivo/uimodel/FolderUIEntity.h"

#include <set>

#include "platform/resources/MessageFormat.h"
#include "platform/ui/framework/Menu.h"
#include "scrivo/notebook/TextHelpers.h"

namespace ui = zoq::platform::ui;

namespace {

// The pop-up lists this many items before a "more" entry takes over.
constexpr int kMaxItems = 10;

}  // namespace

FolderUIEntity::FolderUIEntity(FolderList& folders, long id, int dataModelType)
    : QVUIEntity(id, dataModelType), folders_(folders) {
    auto info = std::make_unique<BarInfo>();
    info->paneClassName = "CFolderTreeWnd";
    info->caption = LoadResourceString(kMenuText);
    // A menu text such as "&Folders" gives the caption "Folders"; only the first "&" goes.
    if (const std::size_t at = info->caption.find('&'); at != std::string::npos) {
        info->caption.erase(at, 1);
    }
    setBarInfo(std::move(info));
}

void FolderUIEntity::buildMenus() {
    clearMenus();
    int n = 0;
    for (auto it = folders_.getFolderIterator(); !it.atEnd(); it.next()) {
        ++n;
    }
    for (auto it = folders_.getFileIterator(); !it.atEnd(); it.next()) {
        ++n;
    }
    auto top = std::make_unique<MenuInfo>(LoadResourceString(kMenuText), kMenuCommand, 0u);
    if (n > 0) {
        const bool active = isActiveEntity();
        const Lumora::Handle<DataModelItem> activeItem = folders_.getActiveItem();
        top->setItemCount(n > kMaxItems - 1 ? kMaxItems + 1 : n);
        std::set<std::string> mnemonics;
        const std::string format = LoadResourceString(kItemFormat);
        int k = 0;
        // k gives the slot, the number and the command: the third entry goes to slot 2, is
        // numbered 3 and has command 32903. Folders and files share the count, so the numbers run
        // on from one to the other.
        auto addEntry = [&](const std::string& name, const std::string& shown) {
            const std::string text =
                withMnemonic(zoq::platform::formatMessage(format, {k + 1, shown}), mnemonics);
            const bool checked = active && activeItem && name == activeItem->getName();
            MenuInfo entry(text, kFirstItemCommand + unsigned(k), checked ? ui::MF_CHECKED : 0u);
            top->setItem(k++, entry);
        };
        for (auto it = folders_.getFolderIterator(); !it.atEnd() && k < kMaxItems; it.next()) {
            const std::string name = it.get()->getName();
            addEntry(name, doubleFirstAmpersand(name));
        }
        // File names are shown as they are.
        for (auto it = folders_.getFileIterator(); !it.atEnd() && k < kMaxItems; it.next()) {
            const std::string name = it.get()->getName();
            addEntry(name, name);
        }
        // With 12 entries, slots 0 to 9 hold items and slot 10 the "more" entry.
        if (n > kMaxItems) {
            MenuInfo more(LoadResourceString(kMoreText), kMoreCommand, 0u);
            top->setItem(kMaxItems, more);
        }
    }
    addMenu(std::move(top));
}
