/*
 * Ties the program's main window to the document and the UI model. SetDocument builds the tree of
 * entities over the document's pad and folder lists, tells each which view commands it has, and
 * turns the labels into searches. The menu commands then set the active item of a list and make
 * its entity the active one. One timer starts the auto-saves and a second, shorter-lived one
 * finishes them. OnSynchronisation and ProcessNewPads share the flag filing_, so a request that
 * arrives during a filing pass waits and is served by a further turn.
 */
#include "scrivo/shell/CMainFrame.h"

#include <strings.h>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <climits>

#include "lumcore/attributes/KeywordAttribute.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Messages.h"
#include "profile/ScrivoPrefs.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/shell/CInkApp.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/shell/StandInViews.h"
#include "scrivo/uimodel/FolderUIEntity.h"
#include "scrivo/uimodel/PadUIEntity.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/uimodel/ViewByUIEntity.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CMainFrame, CInkAppFrame)

namespace {

constexpr QRgb kGreenMask = 0x00FF00;
constexpr int kIconWidth = 16;
constexpr int kMoreFoldersSkipped = 10;

// CInkAppFrame and CInkBarWnd repeat 200, 201, 202 and 206 as constants of their own, and
// CInkBarWnd finds its entities by them, so the numbers have to stay equal.
enum EntityId : long {
    kInk = 200,
    kActivePad = 201,
    kPads = 202,
    kFolders = 203,
    kSearches = 204,
    kTasks = 205,
    kViewBy = 206,
};

// An index past the end gives an empty icon, so a missing or short strip costs the pictures but
// not the entities.
QIcon iconAt(const std::vector<QIcon>& icons, std::size_t index) {
    return index < icons.size() ? icons[index] : QIcon();
}

// The class of a view kind: the program's own when it carries it, else the stand-in.
const ui::RuntimeClass& kindClass(const char* name, const ui::RuntimeClass& standIn) {
    const ui::RuntimeClass* own = ui::RuntimeClass::find(name);
    return own != nullptr ? *own : standIn;
}

}  // namespace

CMainFrame::CMainFrame() : CInkAppFrame(kShowPadCommand) {
    RegisterMainHandlers();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::RegisterMainHandlers() {
    onCommandRange(kFirstFolderCommand, kLastFolderCommand,
                   [this](unsigned id) { OnFolderMenu(id); });
    onCommand(kMoreFoldersCommand, [this] { OnMoreFolders(); });
    onCommand(kShowFolderCommand, [this] { OnShowActiveFolder(); });
    onCommand(ID_EDIT_UNDO, [this] { OnUndo(); });
    onCommand(ID_EDIT_REDO, [this] { OnRedo(); });
    onUpdate(ID_EDIT_UNDO, [this](ui::CmdUI& cmd) {
        // The history is looked up at each update, so the state follows the present document, and
        // without a document the command is disabled.
        const CommandHistory* history = ActiveHistory();
        cmd.enable(history != nullptr && history->canUndo());
    });
    onUpdate(ID_EDIT_REDO, [this](ui::CmdUI& cmd) {
        const CommandHistory* history = ActiveHistory();
        cmd.enable(history != nullptr && history->canRedo());
    });
    onCommand(ID_HELP_FINDER, [] {
        if (auto* app = dynamic_cast<CInkApp*>(ui::App::instance())) {
            app->WinHelp();
        }
    });
    onCommand(kPreferencesCommand, [this] { OnPreferences(); });
    // The searches set the search list's criteria; the search views show the results.
    onCommandRange(kFirstLabelSearch, kLastLabelSearch, [this](unsigned id) { OnLabelSearch(id); });
    onCommand(kUnfiledSearch, [this] { OnUnfiledPagesSearch(); });
    // One range serves the label searches and the unfiled search, so the id of the latter has to
    // lie above kLastLabelSearch.
    onUpdateRange(kFirstLabelSearch, kUnfiledSearch, [](ui::CmdUI& cmd) { cmd.enable(true); });
    for (const unsigned disabled :
         {32955U, 32984U, 32985U, 32986U, 32987U, 32989U, 32990U, 32991U}) {
        // The empty handler takes the command should it arrive although its item is disabled.
        onCommand(disabled, [] {});
        onUpdate(disabled, [](ui::CmdUI& cmd) { cmd.enable(false); });
    }
}

bool CMainFrame::LoadFrame(unsigned resourceId) {
    if (!CInkAppFrame::LoadFrame(resourceId)) {
        return false;
    }
    m_bDefaultSearchReady = false;
    CQVLabelAttributeManager::GetInstance();
    setAcceptDrops(true);
    return true;
}

void CMainFrame::RegisterViewKinds() {
    RegisterStandInViews();
    // The kinds get the commands 32770, 32771 and 32772 in this order. SetDocument counts from
    // kFirstViewCommand in the same way, so a change of order has to be made in both places.
    RegisterViewType(kPageViewName, kFirstViewCommand,
                     kindClass(kPageFrameClass, CStandInFrame::classObject),
                     kindClass(kPageViewClass, CStandInPageView::classObject));
    RegisterViewType(kThumbnailViewName, kFirstViewCommand + 1,
                     kindClass(kThumbnailFrameClass, CStandInFrame::classObject),
                     kindClass(kThumbnailViewClass, CStandInThumbnailView::classObject));
    RegisterViewType(kSearchViewName, kFirstViewCommand + 2,
                     kindClass(kSearchFrameClass, CStandInFrame::classObject),
                     kindClass(kSearchViewClass, CStandInSearchView::classObject));
}

// Null without a document and also when the document is of another class, so callers test it each
// time.
CScrivoDoc* CMainFrame::ScrivoDocument() {
    return dynamic_cast<CScrivoDoc*>(GetDocument());
}

bool CMainFrame::SetDocument(CInkAppDoc* document) {
    auto* scrivo = dynamic_cast<CScrivoDoc*>(document);
    // This test and the one for the lists come before the first change to the UI model, so a
    // refusal here leaves the model as it was.
    if (scrivo == nullptr) {
        return false;
    }
    PadList* pads = scrivo->GetPadList();
    FolderList* folders = scrivo->GetFolderList();
    if (pads == nullptr || folders == nullptr) {
        return false;
    }
    // The folders always show the default folder, first.
    folders->getDefaultFolder();
    const std::vector<QIcon> icons = LoadIconStrip(kEntityBitmap, kIconWidth, kGreenMask);
    using Lumora::makeHandle;
    const Lumora::Handle<UIEntity> ink(makeHandle<InkUIEntity>(kInk, iconAt(icons, 0)));
    const Lumora::Handle<UIEntity> livePad(
        makeHandle<ActivePadUIEntity>(*pads, kActivePad, UIEntity::kPadList, iconAt(icons, 1)));
    const Lumora::Handle<UIEntity> padsEntity(
        makeHandle<PadUIEntity>(*pads, kPads, UIEntity::kPadList));
    const Lumora::Handle<UIEntity> foldersEntity(
        makeHandle<FolderUIEntity>(*folders, kFolders, UIEntity::kFolderList));
    const Lumora::Handle<SearchUIEntity> searches(
        makeHandle<SearchUIEntity>(kSearches, UIEntity::kSearchList, iconAt(icons, 2)));
    // The tasks entity is held by its base type so that AddLabelSearches can fill it in the same
    // way as the searches.
    const Lumora::Handle<SearchUIEntity> tasks(Lumora::Handle<SearchUIEntity>(
        makeHandle<TaskUIEntity>(kTasks, UIEntity::kSearchList, iconAt(icons, 3))));
    const Lumora::Handle<UIEntity> viewBy(makeHandle<ViewByUIEntity>(kViewBy));

    ink->addChild(livePad);
    ink->addChild(padsEntity);
    ink->addChild(foldersEntity);
    const int thumbnails = int(kFirstViewCommand + 1);
    const int page = int(kFirstViewCommand);
    const int search = int(kFirstViewCommand + 2);
    // Live pad, pads and folders carry command 32771 and list 32770 and 32771. Searches and tasks
    // carry 32772 and list 32771 and 32772, so the page view is not among theirs.
    livePad->setCommandId(thumbnails);
    padsEntity->setCommandId(thumbnails);
    foldersEntity->setCommandId(thumbnails);
    searches->setCommandId(search);
    tasks->setCommandId(search);
    for (UIEntity* entity : {livePad.get(), padsEntity.get(), foldersEntity.get()}) {
        entity->addCommand(page);
        entity->addCommand(thumbnails);
    }
    for (UIEntity* entity :
         {static_cast<UIEntity*>(searches.get()), static_cast<UIEntity*>(tasks.get())}) {
        entity->addCommand(thumbnails);
        entity->addCommand(search);
    }

    const std::vector<QIcon> searchIcons = LoadIconStrip(kSearchBitmap, kIconWidth, kGreenMask);
    // Added before the label searches, so it comes first. It is not entered in
    // m_searchNameByCommand, and SearchNameOfCommand gives an empty string for its id.
    searches->addSearch(zoq::platform::resourceString(kUnfiledSearchName), int(kUnfiledSearch),
                        iconAt(searchIcons, 2), iconAt(searchIcons, 3));
    AddLabelSearches(*searches, *tasks);

    UIModel& model = UIModel::instance();
    // The entities enter the model only now, when their children, commands and searches are in
    // place. The live pad, the pads and the folders come in as children of the ink entity, which
    // is why it has to be added before the live pad is made active.
    model.addEntity(ink);
    model.addEntity(Lumora::Handle<UIEntity>(searches));
    model.addEntity(Lumora::Handle<UIEntity>(tasks));
    model.addEntity(viewBy);
    model.setActiveEntity(livePad);
    return CInkAppFrame::SetDocument(document);
}

// Turns each record of a label into a search with its own command id, counted up from
// kFirstLabelSearch. The first record of the keyword label goes to the searches, the other records
// go to the tasks. For label A with one record, the keyword label with two and label B with one, A
// gets the first id and B the second; the keyword label follows with the third in the searches and
// the fourth in the tasks.
void CMainFrame::AddLabelSearches(SearchUIEntity& searches, SearchUIEntity& tasks) {
    CQVLabelProxyArray labels;
    unsigned next = kFirstLabelSearch;
    auto addRecords = [&](CQVLabel& label, bool keyword) {
        // The icon is drawn once for a label, on white, and shared by its records.
        QImage bitmap(kIconWidth, kIconWidth, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        label.DrawIcon(&bitmap, qvlabel::rgb(255, 255, 255));
        const QIcon icon(QPixmap::fromImage(bitmap));
        const int records = label.GetInterfaceCount(qvlabel::recordInterface);
        for (int i = 0; i < records; ++i) {
            if (next > kLastLabelSearch) {
                return;  // the ids after these belong to other commands
            }
            CQVLInterface* found = label.GetInterface(qvlabel::recordInterface, i);
            auto* record = dynamic_cast<CQVLabelRecord*>(found);
            if (record == nullptr) {
                // GetInterface hands out a reference that has to be given back, also when the
                // interface turns out to be of another type.
                if (found != nullptr) {
                    found->Release();
                }
                continue;
            }
            const char* title = record->GetTitle();
            // The title is copied before Release, since the characters may go away with the
            // record.
            const std::string name = title != nullptr ? title : "";
            record->Release();
            SearchUIEntity& owner = keyword && i == 0 ? searches : tasks;
            owner.addSearch(name, int(next), icon, icon);
            m_searchEntityByName[name] = owner.getId();
            m_searchNameByCommand[next] = name;
            // The id moves on only after a search was added, so skipped records leave no gaps.
            ++next;
        }
    };
    CQVLabel* keyword = nullptr;
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label == nullptr || label->GetName() == nullptr) {
            continue;
        }
        const char* className = label->GetAttributeClassName();
        if (className != nullptr &&
            strcasecmp(className, Lumora::KeywordAttribute::className) == 0) {
            // The keyword label is put aside and handled after the loop, so its searches get the
            // highest ids wherever it stands among the labels.
            keyword = label;
            continue;
        }
        addRecords(*label, false);
    }
    if (keyword != nullptr) {
        addRecords(*keyword, true);
    }
}

std::string CMainFrame::SearchNameOfCommand(unsigned commandId) const {
    const auto found = m_searchNameByCommand.find(commandId);
    return found != m_searchNameByCommand.end() ? found->second : std::string();
}

// --- auto-save ------------------------------------------------------------------

int CMainFrame::AutoSaveMilliseconds(unsigned long seconds) {
    // Keeps the product within an int. The limit is 2147483 seconds, so the longest interval is
    // 2147483000 milliseconds; 60 seconds give 60000.
    constexpr unsigned long kMaxSeconds = INT_MAX / 1000;
    return int(std::min(seconds, kMaxSeconds) * 1000);
}

void CMainFrame::StartAutoSaveTimer() {
    // A running timer is stopped first, so calling this again applies a changed interval, and an
    // interval of 0 switches auto-saving off.
    if (autoSaving_) {
        ui::killTimer(this, kAutoSaveTimer);
        autoSaving_ = false;
    }
    const unsigned long seconds = CScrivoPrefs::GetPrefs().GetAppPrefs().GetAutoSaveInterval();
    if (seconds == 0) {
        return;
    }
    ui::setTimer(this, kAutoSaveTimer, AutoSaveMilliseconds(seconds),
                 [this](unsigned) { AutoSaveNow(); });
    // The flag records whether the timer really exists, not that it was asked for, so IsAutoSaving
    // stays right when none could be set and the user is told.
    autoSaving_ = ui::hasTimer(this, kAutoSaveTimer);
    if (!autoSaving_) {
        ui::messageBox(kAutoSaveDisabled, ui::MB_OK);
    }
}

void CMainFrame::AutoSaveNow() {
    CScrivoDoc* document = ScrivoDocument();
    if (document == nullptr || !document->AutoSave()) {
        return;
    }
    // This timer fires again and again until FinishAutoSaves answers false or the document is
    // gone, and then stops itself. The document is looked up at each tick because it may have been
    // closed since the last one.
    ui::setTimer(this, kAutoSaveFinishTimer, kAutoSaveFinishMilliseconds, [this](unsigned) {
        CScrivoDoc* doc = ScrivoDocument();
        if (doc == nullptr || !doc->FinishAutoSaves()) {
            ui::killTimer(this, kAutoSaveFinishTimer);
        }
    });
}

bool CMainFrame::IsAutoSaving() const {
    return autoSaving_;
}

// --- folders --------------------------------------------------------------------

std::vector<std::pair<std::string, bool>> CMainFrame::FolderMenuEntries() const {
    std::vector<std::pair<std::string, bool>> entries;
    // The const_cast is needed because GetDocument may look the document up and store it, and so
    // is not const.
    auto* document = dynamic_cast<CScrivoDoc*>(const_cast<CMainFrame*>(this)->GetDocument());
    FolderList* folders = document != nullptr ? document->GetFolderList() : nullptr;
    if (folders == nullptr) {
        return entries;
    }
    // Folders come first, by name, then files, by path; the bool tells them apart. OnFolderMenu
    // and OnMoreFolders pick items by their position in this list, so the order is part of what a
    // command id means.
    for (FolderList::Iterator it = folders->getFolderIterator(); !it.atEnd(); it.next()) {
        entries.emplace_back(it.get()->getName(), true);
    }
    for (FolderList::Iterator it = folders->getFileIterator(); !it.atEnd(); it.next()) {
        entries.emplace_back(it.get()->getPath(), false);
    }
    return entries;
}

void CMainFrame::OnFolderMenu(unsigned commandId) {
    CScrivoDoc* document = ScrivoDocument();
    const auto entries = FolderMenuEntries();
    const std::size_t index = commandId - kFirstFolderCommand;
    // The list is built afresh for each command and may have become shorter since the menu was
    // shown, so the index is checked against the present size.
    if (document == nullptr || index >= entries.size()) {
        return;
    }
    // The item is set before the folder is shown, because OnShowActiveFolder takes the caption
    // from the document's active item.
    document->GetFolderList()->setActiveItem(entries[index].first);
    OnShowActiveFolder();
}

void CMainFrame::OnMoreFolders() {
    CScrivoDoc* document = ScrivoDocument();
    const auto entries = FolderMenuEntries();
    if (document == nullptr || entries.size() <= kMoreFoldersSkipped) {
        return;
    }
    std::vector<std::string> names;
    // Starts at the eleventh entry: with 12 entries the dialog offers indexes 10 and 11, and with
    // ten or fewer it is not opened.
    for (std::size_t i = kMoreFoldersSkipped; i < entries.size(); ++i) {
        names.push_back(entries[i].first);
    }
    ViewFolderMore dialog(names, false, this);
    if (dialog.doModal() != ui::IDOK || dialog.GetName().empty()) {
        return;
    }
    document->GetFolderList()->setActiveItem(dialog.GetName());
    OnShowActiveFolder();
}

void CMainFrame::OnShowActiveFolder() {
    UIModel& model = UIModel::instance();
    if (const Lumora::Handle<UIEntity> folders = model.findEntity(kFolders)) {
        // The entity is switched before the document is asked for its active item, so the caption
        // names what is active after the switch.
        model.setActiveEntity(folders);
    }
    CScrivoDoc* document = ScrivoDocument();
    if (document == nullptr) {
        return;
    }
    if (const Lumora::Handle<DataModelItem> item = document->GetActiveItem()) {
        SetCaption(FormatResourceString(kCaptionFormat, {item->getName()}));
    } else {
        SetCaption(zoq::platform::resourceString(kMainResource));
    }
}

// --- undo -----------------------------------------------------------------------

CommandHistory* CMainFrame::ActiveHistory() {
    CScrivoDoc* document = ScrivoDocument();
    return document != nullptr ? document->GetCommandHistory() : nullptr;
}

void CMainFrame::OnUndo() {
    if (CommandHistory* history = ActiveHistory()) {
        history->undo();
        ScrivoDocument()->updateAllViews(nullptr);
    }
}

void CMainFrame::OnRedo() {
    if (CommandHistory* history = ActiveHistory()) {
        history->redo();
        ScrivoDocument()->updateAllViews(nullptr);
    }
}

// --- synchronisation and placement ---------------------------------------------

long CMainFrame::OnSynchronisation() {
    if (filing_) {
        // The running pass reads the archive and files again once it ends.
        filingRequested_ = true;
        // The same answer as after a reading, although the reading is still to come.
        return 1;
    }
    const long answer = CInkAppFrame::OnSynchronisation();
    // Filing follows the reading, so that it works on the lists as the archive has just filled
    // them.
    ProcessNewPads();
    return answer;
}

void CMainFrame::ProcessNewPads() {
    if (filing_) {
        filingRequested_ = true;
        return;
    }
    // A synchronisation or hand-over that arrives while a pass shows its
    // dialogs would read the archive under the pass's pad chain; it waits,
    // and one more pass runs afterwards.
    struct Running {
        bool& flag;
        explicit Running(bool& running) : flag(running) { flag = true; }
        // Lowering the flag in the destructor also covers an exception out of the filing, after
        // which every later request would otherwise wait for good.
        ~Running() { flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(filing_);
    // Called from OnSynchronisation, the first turn has no request waiting and files at once, as
    // the archive was just read. Three requests during that turn only set the flag three times and
    // lead to one further turn.
    do {
        if (filingRequested_) {
            // Cleared before the reading, so that a request arriving from here on is kept and
            // brings another turn.
            filingRequested_ = false;
            // The base is called by name because this class's own version would see filing_ set
            // and only ask for another turn.
            CInkAppFrame::OnSynchronisation();
        }
        RunNewPadFiling();
    } while (filingRequested_);
}

void CMainFrame::onInitMenuPopup(ui::Menu& menu) {
    if (auto* app = dynamic_cast<CScrivoApp*>(ui::App::instance())) {
        // The recent files are filled in before the base handles the menu, so it works on the
        // finished items.
        app->FillRecentFileMenu(menu);
    }
    CInkAppFrame::onInitMenuPopup(menu);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        // Qt sends no drop for a drag that was not accepted here. Web addresses pass this test too
        // and are sorted out in dropEvent.
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const ui::App* app = ui::App::instance();
    ui::DocTemplate* docTemplate = app != nullptr ? app->firstDocTemplate() : nullptr;
    if (docTemplate == nullptr) {
        return;
    }
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            // The files are opened one after another in the order of the list. A CInkDocTemplate
            // has a single document, so they all go through that one.
            docTemplate->openDocumentFile(url.toLocalFile().toStdString(), true);
        }
    }
    event->acceptProposedAction();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    CInkAppFrame::resizeEvent(event);
    constexpr int kSlack = 20;
    // Runs after the base has dealt with the new size, and corrects the frame when an edge lies
    // within 20 pixels of the screen's.
    FitIntoWorkArea(kSlack);
}
