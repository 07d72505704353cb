/*
 * Shows the document's folders and files as rows of a tree and files pages dropped on them. A row
 * carries only its name, so clicks, menus and drops go back to the folder list by that text. A
 * click or right click makes the row's item active in the list and then sends the main window a
 * command to show it. A drop passes through OnDragOver, which picks the effect, and then OnDrop,
 * which hands the pages to the document or to a command history. AttachDocument has to succeed
 * first, since the handlers depend on the document it stores.
 */
#include "scrivo/shell/CFolderTreeWnd.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Menu.h"
#include "scrivo/commands/FilePagesCommand.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/PageClipboard.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CFolderTreeWnd, CQVTreeWnd)

namespace {

// Positions of the two popups inside the context menu resource: one for a row, one for the space
// around the rows.
constexpr int kFolderSubMenu = 0;
constexpr int kEmptySpaceSubMenu = 1;

// Builds the same kind of key mask the drag callbacks receive, from Qt's state at the moment of
// the call. The drop callback needs it because it is given an effect and a point but no keys.
unsigned currentKeys() {
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    unsigned keys = 0;
    keys |= modifiers.testFlag(Qt::ControlModifier) ? ui::MK_CONTROL : 0U;
    keys |= modifiers.testFlag(Qt::ShiftModifier) ? ui::MK_SHIFT : 0U;
    keys |= buttons.testFlag(Qt::LeftButton) ? ui::MK_LBUTTON : 0U;
    keys |= buttons.testFlag(Qt::RightButton) ? ui::MK_RBUTTON : 0U;
    return keys;
}

}  // namespace

// Unregisters from the folder list so that it does not call a destroyed window. The document is
// asked for that list here, so it must still be alive when the window goes.
CFolderTreeWnd::~CFolderTreeWnd() {
    if (document_ != nullptr) {
        if (FolderList* folders = document_->GetFolderList()) {
            folders->removeListener(this);
        }
    }
}

// Keeps the document only when it has a folder list; otherwise the pointer goes back to null. That
// is why OnItemClicked and others test just the document before they use its list.
bool CFolderTreeWnd::AttachDocument(QWidget*, int, ui::CreateContext* context) {
    document_ = context != nullptr ? dynamic_cast<CScrivoDoc*>(context->currentDoc) : nullptr;
    FolderList* folders = document_ != nullptr ? document_->GetFolderList() : nullptr;
    if (folders == nullptr) {
        document_ = nullptr;
        return false;
    }
    folders->addListener(this);
    return true;
}

bool CFolderTreeWnd::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!CQVTreeWnd::create(parent, controlId, context)) {
        return false;
    }
    setContextMenuPolicy(Qt::PreventContextMenu);  // the menu comes at the button's release
    // Registered on the viewport because the points go on to itemAt, which expects viewport
    // coordinates.
    ui::registerDropTarget(
        viewport(), ui::DropTarget{[this](const ui::DataObject& data, unsigned keys, QPoint point) {
                                       // Keys are recorded on entry only. OnDragOver compares them
                                       // with the current ones to notice that a right button held
                                       // on entry has since been released.
                                       SetDragKeys(keys);
                                       return OnDragOver(data, keys, point);
                                   },
                                   [this](const ui::DataObject& data, unsigned keys, QPoint point) {
                                       return OnDragOver(data, keys, point);
                                   },
                                   [this] { setCurrentItem(nullptr); },
                                   [this](const ui::DataObject& data, int, QPoint point) {
                                       // The effect is asked for once more with the keys at
                                       // release.
                                       const int effect = OnDragOver(data, currentKeys(), point);
                                       // An effect of none, for instance after a cancelled drop
                                       // menu, ends the drop before OnDrop touches any pages.
                                       return effect != ui::DROPEFFECT_NONE &&
                                              OnDrop(data, effect, point);
                                   }});
    return true;
}

// Adds the folders first and the files after them. It only appends and clears nothing itself, so
// rows left from an earlier fill would appear twice.
bool CFolderTreeWnd::fill() {
    FolderList* folders = document_ != nullptr ? document_->GetFolderList() : nullptr;
    if (folders == nullptr) {
        return true;
    }
    const Lumora::Handle<DataModelItem> active = folders->getActiveItem();
    int selected = -1;
    auto add = [&](const Lumora::Handle<ScrivelloFolder>& item) {
        if (active && active.get() == item.get()) {
            // The count before the row is added is the index it will get: with three folders
            // listed, an active first file gives 3. Without an active item the index stays -1.
            selected = topLevelItemCount();
        }
        addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromStdString(item->getName()))));
    };
    for (FolderList::Iterator it = folders->getFolderIterator(); !it.atEnd(); it.next()) {
        add(it.get());
    }
    for (FolderList::Iterator it = folders->getFileIterator(); !it.atEnd(); it.next()) {
        add(it.get());
    }
    SelectIndex(selected);
    if (QTreeWidgetItem* caret = currentItem()) {
        scrollToItem(caret);
    }
    return true;
}

// Makes sure something is active once this window's own entity is opened: the first folder, or the
// first file when there are no folders. An item that is already active is kept, and with both
// lists empty nothing happens.
void CFolderTreeWnd::entityActivated(const Lumora::Handle<UIEntity>& entity) {
    CQVTreeWnd::entityActivated(entity);
    if (!entity || entity->getId() != controlId() || document_ == nullptr) {
        return;
    }
    FolderList* folders = document_->GetFolderList();
    if (folders->getActiveItem()) {
        return;
    }
    FolderList::Iterator first = folders->getFolderIterator();
    if (first.atEnd()) {
        first = folders->getFileIterator();
    }
    if (!first.atEnd()) {
        folders->setActiveItem(first.get()->getName());
    }
}

void CFolderTreeWnd::OnItemClicked(QTreeWidgetItem* item) {
    if (document_ == nullptr) {
        return;
    }
    // The item is made active before the command goes out, so whoever handles the command already
    // finds the new one in the list.
    document_->GetFolderList()->setActiveItem(item->text(0).toStdString());
    SendToMainWindow(kShowFolderCommand);
}

// Compares object identity, not names, and asks for the default folder only once the list says
// there is one. The document must be set.
bool CFolderTreeWnd::IsDefault(const Lumora::Handle<DataModelItem>& item) const {
    FolderList* folders = document_->GetFolderList();
    return item && folders->hasDefaultFolder() && folders->getDefaultFolder().get() == item.get();
}

// --- context menu -----------------------------------------------------------------

void CFolderTreeWnd::mouseReleaseEvent(QMouseEvent* event) {
    CQVTreeWnd::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        // Mouse events of a scroll area arrive in viewport coordinates, which is what
        // OnContextMenu takes.
        OnContextMenu(event->position().toPoint());
    }
}

// Runs just before the folder popup appears. Without an active item all four entries are disabled.
// A notebook opened by path can be removed but neither renamed nor put on the device menu; the
// default folder allows none of the three.
void CFolderTreeWnd::SetMenuState(ui::Menu& menu) {
    const Lumora::Handle<DataModelItem> active = document_->GetFolderList()->getActiveItem();
    auto* notebook = dynamic_cast<ScrivelloFolder*>(active.get());
    const bool isDefault = IsDefault(active);
    const bool outside = notebook != nullptr && notebook->isOpenedByPath();
    menu.enableItem(kSaveCommand, active && active->hasUnsavedChanges());
    menu.enableItem(kRemoveCommand, active && !isDefault);
    menu.enableItem(kRenameCommand, active && !isDefault && !outside);
    menu.enableItem(kDeviceMenuCommand, active && !isDefault && !outside);
}

bool CFolderTreeWnd::onCmdMsg(unsigned id, ui::CmdUI* cmd) {
    if (dispatchOwn(id, cmd)) {
        return true;
    }
    // A state query is answered without touching `cmd`, so the entry keeps what SetMenuState gave
    // it; only a real command does the work.
    if (id == kDeviceMenuCommand) {
        if (cmd == nullptr) {
            OnPutOnDeviceMenu();
        }
        return true;
    }
    // The notebook menu's items keep the state the menu was given.
    if (cmd != nullptr) {
        return false;
    }
    const ui::App* app = ui::App::instance();
    QWidget* main = app != nullptr ? app->mainWindow() : nullptr;
    if (main == nullptr) {
        return false;
    }
    // Commands not handled here are passed on to the main window.
    ui::postCommand(main, id);
    return true;
}

// Chooses between the two popups. The empty-space one is the fallback: it also serves when the
// row's text is empty or the list refuses to make the item active.
void CFolderTreeWnd::OnContextMenu(QPoint viewportPosition) {
    const QTreeWidgetItem* item = itemAt(viewportPosition);
    const std::string text = item != nullptr ? item->text(0).toStdString() : std::string();
    std::optional<ui::Menu> menu = ui::Menu::load(kContextMenu);
    if (document_ == nullptr || !menu) {
        return;
    }
    FolderList* folders = document_->GetFolderList();
    int popup = kEmptySpaceSubMenu;
    if (!text.empty()) {
        const Lumora::Handle<DataModelItem> active = folders->getActiveItem();
        const bool isActive = active && active->getName() == text;
        // An item that is already active is not set again, but the show command is still sent for
        // it.
        if (isActive || folders->setActiveItem(text)) {
            SendToMainWindow(kShowFolderCommand);
            setFocus();
            popup = kFolderSubMenu;
        }
    }
    std::optional<ui::Menu> shown = menu->subMenu(popup);
    if (!shown) {
        return;
    }
    if (popup == kFolderSubMenu) {
        shown->setAboutToShow([this](ui::Menu& items) { SetMenuState(items); });
    }
    shown->track(ui::TPM_RIGHTBUTTON, viewport()->mapToGlobal(viewportPosition), this);
}

void CFolderTreeWnd::OnPutOnDeviceMenu() {
    if (document_ == nullptr) {
        return;
    }
    // Works on the tree's current row, not on the list's active item.
    if (const QTreeWidgetItem* caret = currentItem()) {
        document_->PutFolderOnDeviceMenu(caret->text(0).toStdString());
    }
    setFocus();
}

// --- drops ------------------------------------------------------------------------

Lumora::Handle<ScrivelloFolder> CFolderTreeWnd::NotebookAt(QPoint viewportPosition) const {
    const QTreeWidgetItem* item = itemAt(viewportPosition);
    if (item == nullptr || document_ == nullptr) {
        return {};
    }
    const FolderList::Iterator found =
        document_->GetFolderList()->find(item->text(0).toStdString());
    return found.atEnd() ? Lumora::Handle<ScrivelloFolder>() : found.get();
}

// Decides what a drop at this point would do, and is called on entry, on each move and once more
// at the release. Control alone gives copy, Control with Shift gives none, and anything else,
// Shift alone included, gives move.
int CFolderTreeWnd::OnDragOver(const ui::DataObject& data, unsigned keys, QPoint point) {
    if (!data.isDataAvailable(PageClipboard::kPageSetFormat)) {
        return ui::DROPEFFECT_NONE;
    }
    const Lumora::Handle<ScrivelloFolder> target = NotebookAt(point);
    if (!target) {
        return ui::DROPEFFECT_NONE;
    }
    try {
        // Called only to see whether it throws: a notebook whose pages cannot be had is refused as
        // a target.
        target->getPageSet();
    } catch (const std::exception&) {
        return ui::DROPEFFECT_NONE;
    }
    if ((keys & ui::MK_CONTROL) != 0 && (keys & ui::MK_SHIFT) != 0) {
        return ui::DROPEFFECT_NONE;
    }
    // The current row serves as the highlight of the drop target.
    setCurrentItem(itemAt(point));
    // True only at the release of a right-button drag, since the button is still down during the
    // moves. The menu then decides, and closing it without a choice gives none.
    if ((dragKeys_ & ui::MK_RBUTTON) != 0 && (keys & ui::MK_RBUTTON) == 0) {
        const std::optional<ui::Menu> menu = DropMenu(data);
        std::optional<ui::Menu> choices = menu ? menu->subMenu(0) : std::nullopt;
        if (!choices) {
            return ui::DROPEFFECT_NONE;
        }
        const unsigned chosen = choices->track(ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON,
                                               viewport()->mapToGlobal(point), this);
        return chosen == kMoveCommand   ? ui::DROPEFFECT_MOVE
               : chosen == kCopyCommand ? ui::DROPEFFECT_COPY
                                        : ui::DROPEFFECT_NONE;
    }
    return (keys & ui::MK_CONTROL) != 0 ? ui::DROPEFFECT_COPY : ui::DROPEFFECT_MOVE;
}

// Loads the drop menu and adapts its first popup: the entry offered as default is move, or copy
// for pages from a pad. The whole menu is returned, and OnDragOver takes the popup from it again.
std::optional<ui::Menu> CFolderTreeWnd::DropMenu(const ui::DataObject& data) {
    std::optional<ui::Menu> menu = ui::Menu::load(kDropMenu);
    std::optional<ui::Menu> choices = menu ? menu->subMenu(0) : std::nullopt;
    if (!choices) {
        return std::nullopt;
    }
    unsigned preferred = kMoveCommand;
    if (data.isDataAvailable(PageClipboard::kPadInfoFormat)) {
        // Pad pages are never moved out of their pad.
        choices->removeAt(choices->findItem(kMoveCommand));
        preferred = kCopyCommand;
    }
    for (QAction* action : choices->qmenu()->actions()) {
        if (ui::actionCommand(action) == preferred) {
            choices->qmenu()->setDefaultAction(action);
        }
    }
    return menu;
}

// Looks the target up again from the point and does not use the effect. Pages from a pad go
// through FilePadPages; everything else, and pages whose pad is not found, is appended from the
// transferred page set.
bool CFolderTreeWnd::OnDrop(const ui::DataObject& data, int, QPoint point) {
    const std::optional<QByteArray> pageSet = data.data(PageClipboard::kPageSetFormat);
    const Lumora::Handle<ScrivelloFolder> target = NotebookAt(point);
    if (!pageSet || !target) {
        return false;
    }
    bool filed = false;
    try {
        // Tried before any command is submitted, so a target that throws here fails with nothing
        // changed.
        target->getPageSet();
        const std::optional<QByteArray> padInfo = data.data(PageClipboard::kPadInfoFormat);
        filed = padInfo && FilePadPages(*padInfo, target);
        if (!filed) {
            AppendPageSet(*pageSet, target);
            filed = true;
        }
    } catch (const std::exception&) {
        ui::messageBox(zoq::platform::resourceString(kDropFailedMessage), ui::MB_OK);
        filed = false;
    }
    // Takes the highlight off after success and failure alike.
    setCurrentItem(nullptr);
    return filed;
}

// Files pages by their indexes in the pad they came from. False means the pad was not found or is
// of another kind, and lets OnDrop fall back to the page set.
bool CFolderTreeWnd::FilePadPages(const QByteArray& padInfo,
                                  const Lumora::Handle<ScrivelloFolder>& target) {
    const PageClipboard::PadInfo info = PageClipboard::ReadPadInfo(padInfo);
    PadList* pads = document_->GetPadList();
    const Lumora::Handle<ArchivePad> found =
        pads != nullptr ? pads->findPad(info.padName) : Lumora::Handle<ArchivePad>();
    auto* pad = dynamic_cast<ScrivelloPad*>(found.get());
    if (pad == nullptr) {
        return false;
    }
    const Lumora::PadPageSet padPages = pad->getPadPageSet();
    Lumora::InkArray<Lumora::Page> pages;
    for (const std::int32_t index : info.pageIndexes) {
        // Indexes start at 0, so 3 in a pad of three pages throws. The whole list is gone through
        // before InsertPages is called, so a bad index leaves the target as it was.
        if (index >= padPages.pageCount()) {
            throw PageClipboard::BadData("a dropped page is not in its pad");
        }
        pages.add(padPages.pageAt(index));
    }
    // The live pad is named by a resource string, any other pad by its location.
    const std::string source = found == pads->getLivePad()
                                   ? zoq::platform::resourceString(kLivePadSource)
                                   : found->getLocation();
    Lumora::InkArray<Lumora::Page> filedPages;
    // Both start as false for each drop, so nothing carries over from an earlier one.
    bool noToAll = false;
    bool yesToAll = false;
    document_->InsertPages(pages, Lumora::Handle<DataModelItem>(target), source, filedPages,
                           noToAll, yesToAll);
    // The command goes to the history of the pad, not of the target, and only when pages were
    // filed, so no empty step is added.
    if (filedPages.size() > 0) {
        if (CommandHistory* history = pad->getHistory()) {
            history->submit(std::make_unique<FilePagesCommand>(
                pads, Lumora::Handle<ScrivelloPad>(pad), filedPages));
        }
    }
    document_->updateAllViews(nullptr);
    // True even when no page was filed; otherwise OnDrop would go on to append the same pages from
    // the page set.
    return true;
}

void CFolderTreeWnd::AppendPageSet(const QByteArray& block,
                                   const Lumora::Handle<ScrivelloFolder>& target) {
    const Lumora::PageSet pages = PageClipboard::ReadPageSet(block);
    CommandHistory* history = target->getHistory();
    if (history == nullptr) {
        return;
    }
    // The page count is the insertion index, which puts the new pages after the last one: in a
    // notebook of 5 pages they start at index 5.
    history->submit(std::make_unique<InsertPagesCommand>(
        Lumora::Handle<DataModelItem>(target), pages.pages(), target->getPageSet().pageCount()));
    document_->updateAllViews(nullptr);
}
