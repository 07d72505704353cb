/*
 * Runs the thumbnail view's frame: it enables and handles the page commands, keeps the selection
 * across list rebuilds, paints the overlay and moves pages through the clipboard and drag and
 * drop. The document is reached through ScrivoDocument and ActiveItem, and its active item decides
 * what may be done: a notebook takes edits, a pad takes filing. Edits are submitted as commands to
 * the document's CommandHistory, after which its views are updated. Init registers the frame with
 * the document, and the destructor withdraws it. SetSelection records the selected pages,
 * RestoreSelection selects them again, and OnUpdate drops them when another item becomes active.
 */
#include "scrivo/views/CThumbnailFrame.h"

#include <exception>
#include <limits>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/pad/PadPage.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Menu.h"
#include "profile/ScrivoPrefs.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/PageClipboard.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CQVPageDrawer.h"
#include "scrivo/views/CQVSearchDlgBar.h"
#include "scrivo/views/CTNDrawer.h"
#include "scrivo/views/CThumbnailView.h"
#include "scrivo/views/TNCacheManager.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CThumbnailFrame, CSearchBaseFrame)

void RegisterThumbnailFrameClass() {
    ui::RuntimeClass::registerClass(CThumbnailFrame::classObject);
    ui::RuntimeClass::registerClass(CThumbnailView::classObject);
}

namespace {

// Shared by MakePageSetData, when writing throws, and Paste, when the block cannot be read.
// MakePadInfoData fails without a message.
void showClipboardFailure() {
    ui::messageBox(zoq::platform::resourceString(CThumbnailFrame::kClipboardFailed));
}

}  // namespace

// The default exporter hands the page to the document's own ExportPages; SetPageExport can replace
// it later. The bar starts folded, and Init unfolds it for a search or a task.
CThumbnailFrame::CThumbnailFrame()
    : exportPage_([](CScrivoDoc& doc, const Lumora::Page& page, const std::string& location,
                     std::int32_t number) { doc.ExportPages(page, location, number); }) {
    m_nBarMode = kFolded;
    InstallThumbnailDrawer();
    RegisterHandlers();
}

// The document may have been given another thumbnail frame since Init, so the pointer is cleared
// only while it still names this one. Left in place, it would dangle once this frame is gone.
CThumbnailFrame::~CThumbnailFrame() {
    if (CScrivoDoc* doc = ScrivoDocument(); doc != nullptr && doc->GetThumbnailFrame() == this) {
        doc->SetThumbnailFrame(nullptr);
    }
}

void CThumbnailFrame::InstallThumbnailDrawer() {
    // Every screen here is true-colour: thumbnails draw their ink pale.
    GetDrawer().SetPageDrawer(std::make_unique<CQVPageDrawer>(true));
}

// The base class has to succeed first, because the view that receives the controller pointer is
// looked up after it. The cast selects the ITNController base, whose address can differ from
// `this` under multiple inheritance, so code reading the pointer back must use that same type.
bool CThumbnailFrame::onCreateClient(ui::CreateContext* context) {
    if (!CSearchBaseFrame::onCreateClient(context)) {
        return false;
    }
    if (ui::View* view = activeView()) {
        view->setUserData(static_cast<CThumbnailView::ITNController*>(this));
    }
    return true;
}

// Null both when there is no document and when it is another kind of CInkAppDoc, so callers need
// one check for the two cases.
CScrivoDoc* CThumbnailFrame::ScrivoDocument() const {
    return dynamic_cast<CScrivoDoc*>(document());
}

// Returns a handle, not a raw pointer. Callers that cast the item keep the handle in a local for
// as long as they use the cast pointer.
Lumora::Handle<DataModelItem> CThumbnailFrame::ActiveItem() const {
    CInkAppDoc* doc = document();
    return doc != nullptr ? doc->GetActiveItem() : Lumora::Handle<DataModelItem>();
}

bool CThumbnailFrame::ActiveIsNotebook() const {
    const Lumora::Handle<DataModelItem> item = ActiveItem();
    return dynamic_cast<ScrivelloFolder*>(item.get()) != nullptr;
}

bool CThumbnailFrame::ActiveIsPad() const {
    const Lumora::Handle<DataModelItem> item = ActiveItem();
    return dynamic_cast<ScrivelloPad*>(item.get()) != nullptr;
}

// --- commands ---------------------------------------------------------------------

void CThumbnailFrame::RegisterHandlers() {
    // Turns a condition into an update handler. The condition runs each time the command's state
    // is asked for, not when it is registered, so it sees the current item and selection.
    const auto enableIf = [](auto condition) {
        return [condition](ui::CmdUI& cmd) { cmd.enable(condition()); };
    };
    // Both bounds are inclusive: (1, kAny) needs at least one selected page, (0, 1) also accepts
    // an empty selection, and (1, 1) needs exactly one.
    const auto notebookWith = [this](int least, int most) {
        return [this, least, most] {
            const int n = SelectedCount();
            return ActiveIsNotebook() && n >= least && n <= most;
        };
    };
    constexpr int kAny = std::numeric_limits<int>::max();

    for (const unsigned id : {kDeleteCommand, ID_EDIT_CLEAR}) {
        onCommand(id, [this] { OnDelete(); });
        onUpdate(id, enableIf(notebookWith(1, kAny)));
    }
    // The id is captured by value, so each of the four commands 32984 to 32987 passes its own
    // number on to NewPageCommand.
    for (unsigned id = kFirstNewPage; id <= kLastNewPage; ++id) {
        onCommand(id, [this, id] { OnNewPage(id); });
        onUpdate(id, enableIf(notebookWith(0, 1)));
    }
    for (unsigned id = kFirstRotate; id <= kLastRotate; ++id) {
        onCommand(id, [this, id] { OnRotate(id); });
        onUpdate(id, enableIf(notebookWith(1, kAny)));
    }
    onCommand(kFileSelected, [this] { OnFileSelectedPages(); });
    onUpdate(kFileSelected, enableIf([this] { return ActiveIsPad() && SelectedCount() >= 1; }));
    onCommand(kFileUnfiled, [this] { OnFileUnfiledPages(); });
    // Looks at the pad's pages and not at the selection. It is also enabled when all of them are
    // filed already; OnFileUnfiledPages then collects nothing and FilePages returns without
    // submitting a command.
    onUpdate(kFileUnfiled, enableIf([this] {
                 const Lumora::Handle<DataModelItem> item = ActiveItem();
                 return dynamic_cast<ScrivelloPad*>(item.get()) != nullptr &&
                        item->getPageSet().pageCount() > 0;
             }));
    onCommand(kReplaceWithOrigin, [this] { OnReplaceWithOrigin(); });
    onUpdate(kReplaceWithOrigin, enableIf(notebookWith(1, 1)));
    onCommand(kLocateOrigin, [this] { OnLocateOrigin(); });
    onUpdate(kLocateOrigin, enableIf(notebookWith(1, 1)));
    onCommand(kShowAllPages, [this] { OnShowAllPages(); });
    onUpdate(kShowAllPages, enableIf([this] { return ActiveIsPad() && SelectedCount() == 1; }));
    onCommand(kReverseOrder, [this] { ToggleReverseOrder(); });
    onUpdate(kReverseOrder, [this](ui::CmdUI& cmd) {
        cmd.enable(true);
        cmd.setCheck(IsReverseOrder() ? 1 : 0);
    });
    onCommand(kExportPage, [this] { OnExportPage(); });
    onUpdate(kExportPage, enableIf([this] { return SelectedCount() == 1; }));
    // Printing is the view's; the frame only says when it may run.
    const auto printable = [this] {
        // Accepts any ArchivePad, whereas ActiveIsPad, used by the filing commands, asks for a
        // ScrivelloPad.
        const Lumora::Handle<DataModelItem> item = ActiveItem();
        return dynamic_cast<ScrivelloFolder*>(item.get()) != nullptr ||
               dynamic_cast<ArchivePad*>(item.get()) != nullptr;
    };
    onUpdate(ID_FILE_PRINT, enableIf(printable));
    onUpdate(ID_FILE_PRINT_PREVIEW, enableIf(printable));
}

// Run by DeletePages and InsertPages after their command. The selection goes first, since it was
// made on the list as it stood before the edit, and the views are told last, when the document is
// already marked modified.
void CThumbnailFrame::AfterPageEdit() {
    if (CThumbnailView* view = GetView()) {
        view->ClearSelection();
    }
    if (CScrivoDoc* doc = ScrivoDocument()) {
        doc->setModifiedFlag(true);
        // Nothing embeds documents here: there are no server items to tell.
        doc->updateAllViews(nullptr, 0, nullptr);
    }
}

// Does nothing for a pad or a search result, for an empty page set or without a history, so Drag
// and CopyOrCut can call it without checking the active item themselves.
void CThumbnailFrame::DeletePages(const Lumora::PageSet& pages) {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    // A null history also covers a missing document, which is why `doc` can be used unchecked
    // further down in the methods built this way.
    if (history == nullptr || !ActiveIsNotebook() || pages.pageCount() == 0) {
        return;
    }
    history->submit(std::make_unique<DeletePagesCommand>(ActiveItem(), pages.pages()));
    AfterPageEdit();
}

void CThumbnailFrame::InsertPages(const Lumora::PageSet& pages, int position) {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    if (history == nullptr || !ActiveIsNotebook() || pages.pageCount() == 0) {
        return;
    }
    const int count = doc->GetPageSet().pageCount();
    // Anything outside 0 to count means append. With 5 pages, position 5 is valid and already the
    // end, while -1 and 6 both become 5.
    if (position < 0 || position > count) {
        position = count;
    }
    history->submit(std::make_unique<InsertPagesCommand>(ActiveItem(), pages.pages(), position));
    AfterPageEdit();
}

void CThumbnailFrame::OnDelete() {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    Lumora::PageSet pages;
    // The pages are fetched before anything changes, because clearing the selection below would
    // leave nothing to delete.
    GetSelectedPages(pages);
    if (history == nullptr || !ActiveIsNotebook() || pages.pageCount() == 0) {
        return;
    }
    history->submit(std::make_unique<DeletePagesCommand>(ActiveItem(), pages.pages()));
    if (CThumbnailView* view = GetView()) {
        view->ClearSelection();
    }
    doc->updateAllViews(nullptr, 0, nullptr);
}

void CThumbnailFrame::OnNewPage(unsigned id) {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    if (history == nullptr || !ActiveIsNotebook()) {
        return;
    }
    // With a selection the page goes in at the document's current page index. Without one it goes
    // to the end: a notebook of 5 pages gives position 5, one past the last index 4.
    const std::int32_t position =
        SelectedCount() > 0 ? doc->GetCurrentPageIndex() : doc->GetPageSet().pageCount();
    history->submit(std::make_unique<NewPageCommand>(id, ActiveItem(), position));
    doc->updateAllViews(nullptr, 0, nullptr);
}

void CThumbnailFrame::OnRotate(unsigned id) {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    Lumora::PageSet pages;
    GetSelectedPages(pages);
    if (history == nullptr || !ActiveIsNotebook() || pages.pageCount() == 0) {
        return;
    }
    // The selection is not cleared here, unlike after a deletion: the rotated pages are still in
    // the notebook.
    history->submit(std::make_unique<RotatePagesCommand>(id, ActiveItem(), pages.pages()));
    doc->updateAllViews(nullptr, 0, nullptr);
}

void CThumbnailFrame::OnShowAllPages() {
    CInkAppDoc* doc = document();
    PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr;
    if (pads == nullptr || !ActiveIsPad()) {
        return;
    }
    if (ui::messageBox(zoq::platform::resourceString(kShowAllAsk), ui::MB_OKCANCEL, {}, this) !=
        ui::IDOK) {
        return;
    }
    // Switched on before the page view command is posted, so the page view finds the mode already
    // set. Init switches it off again when thumbnails are opened for the pads.
    pads->setAllPagesMode(true);
    if (ui::App* app = ui::App::instance(); app != nullptr && app->mainWindow() != nullptr) {
        ui::postCommand(app->mainWindow(), CSearchBaseFrame::kPageViewCommand);
    }
}

// On false, `page` and `pageIndex` keep their old values, so callers must test the result before
// using either.
bool CThumbnailFrame::SingleSelected(Lumora::Page& page, int& pageIndex) {
    const std::vector<int>& selection = GetSelection();
    if (selection.size() != 1) {
        return false;
    }
    Lumora::PageSet pages;
    GetSelectedPages(pages);
    // One selected item need not yield a page, so the fetched set is counted as well before
    // pageAt(0) is read.
    if (pages.pageCount() != 1) {
        return false;
    }
    page = pages.pageAt(0);
    // The index is the item's key, the page's place in the document's page set, and not its row in
    // the list.
    pageIndex = GetItemKey(selection.front());
    return true;
}

void CThumbnailFrame::OnExportPage() {
    CScrivoDoc* doc = ScrivoDocument();
    Lumora::Page page;
    int pageIndex = 0;
    if (doc == nullptr || !SingleSelected(page, pageIndex)) {
        return;
    }
    const PageLocator locator = doc->GetPageLocator();
    // SetPageExport may have stored an empty function, and calling one would throw
    // std::bad_function_call.
    if (exportPage_) {
        exportPage_(*doc, page, locator.getLocation(pageIndex), locator.getPageNumber(pageIndex));
    }
}

// --- the controller ---------------------------------------------------------------

int CThumbnailFrame::Init(ui::Window* view) {
    // The document is taken from the view being initialised. A null view, or a window that is not
    // a ui::View, leaves `doc` null, and the steps that need a document are skipped.
    auto* shown = dynamic_cast<ui::View*>(view);
    CInkAppDoc* doc = shown != nullptr ? dynamic_cast<CInkAppDoc*>(shown->document()) : nullptr;
    if (m_wndSearchBar != nullptr && doc != nullptr) {
        m_wndSearchBar->AttachDocument(doc);
    }
    if (auto* scrivo = dynamic_cast<CScrivoDoc*>(doc)) {
        // Recorded now so that the first OnUpdate does not mistake the current item for a change
        // and clear the selection.
        m_activeItem = scrivo->GetActiveItem();
        scrivo->SetThumbnailFrame(this);
    }

    UIModel& model = UIModel::instance();
    const Lumora::Handle<UIEntity> active = model.getActiveEntity();
    // Entities match by object identity. The result is false when there is no active entity or the
    // model does not know the id.
    const auto is = [&](long id) {
        const Lumora::Handle<UIEntity> entity = model.findEntity(id);
        return active && entity && active.get() == entity.get();
    };
    // ToggleReverseOrder flips the state, so it may only be called when the order is reversed;
    // otherwise it would switch reversal on.
    if (IsReverseOrder()) {
        // Every kind of list starts in page order.
        ToggleReverseOrder();
    }
    if (is(kActivePadEntity) || is(kPadsEntity)) {
        if (PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr) {
            pads->setAllPagesMode(false);
        }
    } else if (!is(kFoldersEntity) && active) {
        // A search or a task: its criteria show.
        m_nBarMode = kShown;
        if (m_wndSearchBar != nullptr) {
            m_wndSearchBar->Fold(false);
        }
    }
    // Held while it is changed: the model may drop its own reference meanwhile.
    const auto viewByEntity = model.findEntity(kViewByEntity);
    if (auto* viewBy = dynamic_cast<ViewByUIEntity*>(viewByEntity.get())) {
        // The entity belongs to the shared model and outlives one Init. Without clearing it first,
        // each further Init would add the reverse-order choice again.
        viewBy->clearChoices();
        viewBy->addChoice(
            UIEntity::MenuInfo(zoq::platform::resourceString(kReverseOrderText), kReverseOrder, 0));
    }
    // The base class starts last, when the order, the bar and the pad mode are already settled.
    return TNController::Init(view);
}

void CThumbnailFrame::OnUpdate(ui::View* sender, long hint, ui::Object* hintObject) {
    if (CScrivoDoc* doc = ScrivoDocument()) {
        const Lumora::Handle<DataModelItem> item = doc->GetActiveItem();
        // Compares object addresses. That is reliable because m_activeItem holds a reference: the
        // old item stays alive, so a new one cannot appear at the same address.
        if (item.get() != m_activeItem.get()) {
            m_activeItem = item;
            // Another notebook's thumbnails start unselected, in the list too.
            if (CThumbnailView* view = GetView()) {
                view->ClearSelection();
            }
            // Cleared even when there is no view. Page numbers kept from the previous item would
            // otherwise make RestoreSelection select unrelated pages of the new one.
            m_selectedPages.clear();
        }
    }
    CScrivoPrefs::CFoldersPrefs& folders = CScrivoPrefs::GetPrefs().GetFoldersPrefs();
    // The preference acts as a one-time request to discard the cache, read here on every update.
    if (folders.EraseTNCache() != 0) {
        if (TNCacheManager* cache = GetCache()) {
            cache->close(true);
            // The drawer and the list are renewed only while the thumbnail view is the active
            // view, and the list only once a thumbnail size is known.
            if (GetView() != nullptr && activeView() == GetView()) {
                InstallThumbnailDrawer();
                if (!GetThumbnailSize().isEmpty()) {
                    GetView()->RebuildList();
                }
            }
        }
        // Reset whether or not a cache was open. If it stayed set, every later update would
        // discard the cache again.
        folders.EraseTNCache(0);
    }
    TNController::OnUpdate(sender, hint, hintObject);
}

// Alongside the base class's item list, this keeps the selected pages, which still mean something
// after the list is rebuilt and its rows have moved.
void CThumbnailFrame::SetSelection(const std::vector<int>& items) {
    TNController::SetSelection(items);
    m_selectedPages.clear();
    m_selectedPages.reserve(items.size());
    for (const int item : items) {
        // GetPageNumber counts from 1 and the stored value from 0, so page number 5 is kept as 4.
        // RestoreSelection passes that same value to FindItem.
        m_selectedPages.push_back(GetPageNumber(item, GetItemKey(item)) - 1);
    }
}

// Reselects by page and not by row, so a page is found again wherever the rebuilt list puts it.
// Pages that FindItem no longer finds are skipped.
void CThumbnailFrame::RestoreSelection(CThumbnailView& view) {
    // Selecting an item tells the controller, which rewrites the list.
    const std::vector<int> pages = m_selectedPages;
    for (const int page : pages) {
        const int item = FindItem(page);
        if (item >= 0) {
            // The last argument is the mask: only the selected bit changes and the item's other
            // states, such as focus, are left alone.
            view.list().setItemState(item, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        }
    }
}

void CThumbnailFrame::OnItemActivate(int item, int key) {
    CInkAppDoc* doc = document();
    if (doc == nullptr || item < 0 || item >= GetItemCount()) {
        return;
    }
    // The key is a position in the shown page set; the locator turns it into the item that owns
    // the page and the page's number there.
    const PageLocator locator = doc->GetPageLocator();
    GoToItemPage(locator.getItem(key), locator.getPageNumber(key));
}

void CThumbnailFrame::OnContextMenu(QPoint screenPoint) {
    std::optional<ui::Menu> menu = ui::Menu::load(kContextMenu);
    if (!menu) {
        return;
    }
    // The popup is the resource's first submenu. This frame is passed as its owner, so the
    // commands chosen there meet the handlers set up in RegisterHandlers.
    if (std::optional<ui::Menu> popup = menu->subMenu(0)) {
        popup->track(ui::TPM_RIGHTBUTTON, screenPoint, this);
    }
}

std::string CThumbnailFrame::GetCacheFileName() {
    // The cache's own rule keeps the resource's file name inside the folder.
    return TNCacheManager::cacheFilePath(
               CScrivoPrefs::GetPrefs().GetFoldersPrefs().GetInkCacheDir())
        .string();
}

std::unique_ptr<CPageDrawer> CThumbnailFrame::CreatePrintDrawer() {
    // False gives ordinary ink for paper, where InstallThumbnailDrawer passes true for the pale
    // ink of the screen.
    return std::make_unique<CQVPageDrawer>(false);
}

int CThumbnailFrame::GetSelectedPages(Lumora::PageSet& pages) {
    return TNController::GetSelectedPages(pages);
}

void CThumbnailFrame::DrawOverlay(ui::DC& dc, int item, int key) {
    CInkAppDoc* doc = document();
    auto* scrivo = dynamic_cast<CScrivoDoc*>(doc);
    if (scrivo == nullptr || item < 0 || item >= GetItemCount()) {
        return;
    }
    const Lumora::PageSet shown = scrivo->GetPageSet();
    // The key is checked against the page set as it is now, which may be shorter than when the
    // list was built.
    if (key < 0 || key >= shown.pageCount()) {
        return;
    }
    const Lumora::Page page = shown.pageAt(key);
    const QSize size = ThumbnailSize(page.getPageSize());
    // A page that scales to nothing has no room for any band.
    if (size.width() == 0 || size.height() == 0) {
        return;
    }
    const PadList* pads = scrivo->GetPadList();
    const Lumora::Handle<ArchivePad> live =
        pads != nullptr ? pads->getLivePad() : Lumora::Handle<ArchivePad>();
    const std::string liveLocation = live ? live->getLocation() : std::string();
    // One overlay object serves all thumbnails and keeps the last size it was given, so the size
    // must be set again before each Draw.
    m_overlay.SetSize(size.width(), size.height());
    m_overlay.Draw(dc, scrivo->GetPageLocator(), scrivo->GetSelectedIndex(), page, key,
                   liveLocation);
}

// --- the page clipboard -----------------------------------------------------------

std::optional<QByteArray> CThumbnailFrame::MakePageSetData(const Lumora::PageSet& pages) {
    // An empty set gives no block and no message; the message is kept for writing that fails.
    if (pages.pageCount() == 0) {
        return std::nullopt;
    }
    try {
        // The writer works on the ink stream, which works on the byte stream. Declared in this
        // order, they are destroyed from the writer down, so none outlives the one it writes to.
        Lumora::BytesStream bytes(kPageSetBufferSize);
        Lumora::InkOutputStream stream(bytes);
        Lumora::WriterV10 writer(stream, nullptr);
        Lumora::AttributesAggregator marshaller;
        writer.writePageSet(pages, &marshaller);
        const Lumora::Bytes written = bytes.getBytes();
        // QByteArray copies the bytes, so the result stays valid after `written` and the stream
        // are gone.
        return QByteArray(written.data(), qsizetype(written.length()));
    } catch (const std::exception&) {
        showClipboardFailure();
        return std::nullopt;
    }
}

std::optional<QByteArray> CThumbnailFrame::MakePadInfoData(const std::string& padName,
                                                           const Lumora::PageSet& pages) {
    if (pages.pageCount() == 0) {
        return std::nullopt;
    }
    PageClipboard::PadInfo info{padName, {}};
    info.pageIndexes.reserve(std::size_t(pages.pageCount()));
    for (int i = 0; i < pages.pageCount(); ++i) {
        // Records the page's index within its pad, not its place in the selection: pages with the
        // indexes 3 and 7 give {3, 7}, not {0, 1}.
        info.pageIndexes.push_back(Lumora::PadPage(pages.pageAt(i)).getPageIndex());
    }
    try {
        return PageClipboard::WritePadInfo(info);
    } catch (const std::exception&) {
        // Fails silently, as the pad information is an extra: Drag goes on and offers the page set
        // alone.
        return std::nullopt;
    }
}

bool CThumbnailFrame::ReadPageSetData(const QByteArray& block, Lumora::PageSet& pages) {
    try {
        // The assignment happens only if the whole block was read, so on false `pages` still holds
        // what it held before.
        pages = PageClipboard::ReadPageSet(block);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Drag and copy are allowed for every kind of item, even with nothing selected; MakePageSetData
// then returns nothing and the command ends. Cut and paste change the item and so need a notebook.
bool CThumbnailFrame::CanDoEditCommand(int command) {
    if (command == kDrag || command == kCopy) {
        return true;
    }
    return (command == kCut || command == kPaste) && ActiveIsNotebook();
}

void CThumbnailFrame::DoEditCommand(int command) {
    ui::WaitCursor wait;
    switch (command) {
        case kDrag:
            Drag();
            break;
        case kCut:
        case kCopy:
            CopyOrCut(command == kCut);
            break;
        case kPaste:
            Paste();
            break;
        default:
            break;
    }
}

void CThumbnailFrame::Drag() {
    Lumora::PageSet pages;
    GetSelectedPages(pages);
    const std::optional<QByteArray> pageSet = MakePageSetData(pages);
    // Without a page set block there is nothing to offer, so no drag starts and no page can be
    // removed.
    if (!pageSet) {
        return;
    }
    ui::DataSource source;
    source.cacheData(PageClipboard::kPageSetFormat, *pageSet);
    // The handle is declared in the condition so that the pad stays alive while its name is read.
    if (const Lumora::Handle<DataModelItem> item = ActiveItem();
        dynamic_cast<ScrivelloPad*>(item.get()) != nullptr) {
        if (const std::optional<QByteArray> padInfo = MakePadInfoData(item->getName(), pages)) {
            source.cacheData(PageClipboard::kPadInfoFormat, *padInfo);
        }
    }
    const QWidget* from = GetView();
    // Returns once the drag has ended, with the effect the drop target reported. The view is the
    // source, or the frame itself when there is no view.
    const int effect = ui::doDragDrop(const_cast<QWidget*>(from != nullptr ? from : this), source,
                                      ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE);
    // Pages are removed only after the target reports a move, so a cancelled drag or a copy
    // changes nothing. The set passed on was fetched before the drag and does not depend on the
    // selection, which a drop into this same frame would have cleared.
    if (effect == ui::DROPEFFECT_MOVE) {
        DeletePages(pages);  // only a notebook gives up its pages
    }
}

void CThumbnailFrame::CopyOrCut(bool cut) {
    Lumora::PageSet pages;
    GetSelectedPages(pages);
    const std::optional<QByteArray> pageSet = MakePageSetData(pages);
    // Returning here also protects a cut: when the block could not be made, the pages are not
    // deleted.
    if (!pageSet) {
        return;
    }
    ui::DataSource source;
    source.cacheData(PageClipboard::kPageSetFormat, *pageSet);
    ui::setClipboard(source);
    // Deletion comes after the clipboard has been filled. The cut is then one DeletePagesCommand
    // in the history, and undoing it does not involve the clipboard.
    if (cut) {
        DeletePages(pages);
    }
}

void CThumbnailFrame::Paste() {
    const std::optional<QByteArray> block = ui::clipboardData(PageClipboard::kPageSetFormat);
    // A clipboard without a page set is ignored quietly; only a block that is there but cannot be
    // read brings up the message.
    if (!block) {
        return;
    }
    Lumora::PageSet pages;
    if (!ReadPageSetData(*block, pages)) {
        showClipboardFailure();
        return;
    }
    const std::vector<int>& selection = GetSelection();
    // With nothing selected, -1 lies outside the range InsertPages accepts and so appends the
    // pages at the end.
    InsertPages(pages, selection.empty() ? -1 : selection.front());
}
