/*
 * Runs the program's main window: it builds the menu, bars and status panes, and turns commands
 * into changes of the shown view kind or the selected pad. Handlers are bound in the constructor,
 * LoadFrame builds the window, and SetDocument then starts listening to the UIModel. A pad command
 * selects a pad in the document's PadList, and OnShowActivePad makes the matching entity active.
 * When an entity becomes active the frame opens the view kind last recorded for it, or redraws the
 * document's views if none was. Code that takes views away clears the document's m_bAutoDelete
 * first, so that the document survives a moment without views.
 */
#include "scrivo/shell/CInkAppFrame.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QWhatsThis>
#include <memory>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/Placement.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/View.h"
#include "scrivo/shell/CBrowserWnd.h"
#include "scrivo/shell/CInkApp.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CInkDocTemplate.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/MervaneListener.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/uimodel/ViewByUIEntity.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkAppFrame, zoq::platform::ui::MdiFrame)

namespace {

constexpr int kMorePadsSkipped = 10;

// Gives null when there is no App, or when its first template is not a CInkDocTemplate; callers
// have to test for that.
CInkDocTemplate* firstInkTemplate() {
    const ui::App* app = ui::App::instance();
    return app != nullptr ? dynamic_cast<CInkDocTemplate*>(app->firstDocTemplate()) : nullptr;
}

}  // namespace

// The command id must be stored before RegisterHandlers runs, because that reads it once to bind
// OnShowActivePad.
CInkAppFrame::CInkAppFrame(unsigned showPadCommand) : showPadCommand_(showPadCommand) {
    RegisterHandlers();
}

CInkAppFrame::~CInkAppFrame() {
    // Only a frame that went through SetDocument is registered with the UIModel; left there, it
    // would be called after its destruction.
    if (listening_) {
        UIModel::instance().removeListener(this);
    }
    // The child frames go first and take the views with them; the browser
    // bar's trees and the search bars still hear the document's lists as they
    // go. The document must not close with its last view here: it goes with
    // its template, after the frame.
    if (CInkDocTemplate* docTemplate = firstInkTemplate()) {
        if (ui::Document* document = docTemplate->document()) {
            document->m_bAutoDelete = false;
        }
    }
}

void CInkAppFrame::RegisterHandlers() {
    onCommandRange(kFirstViewCommand, kLastViewCommand,
                   [this](unsigned id) { OpenViewType(id, true); });
    onUpdateRange(kFirstViewCommand, kLastViewCommand,
                  [this](ui::CmdUI& cmd) { OnUpdateViewCommand(cmd); });
    onCommand(kNextViewCommand, [this] { OpenNextViewType(); });
    onCommand(kNextViewButtonCommand, [this] { OpenNextViewType(); });
    onCommand(kToggleBrowserCommand, [this] {
        if (m_wndBrowser != nullptr) {
            // isHidden reports an explicit hide, not whether the bar can be seen at the moment, so
            // the toggle also works while the frame itself is not on screen.
            m_wndBrowser->setVisible(m_wndBrowser->isHidden());
        }
    });
    onUpdate(kToggleBrowserCommand, [this](ui::CmdUI& cmd) {
        cmd.enable(m_wndBrowser != nullptr);
        cmd.setCheck(m_wndBrowser != nullptr && !m_wndBrowser->isHidden() ? 1 : 0);
    });
    onCommand(kFoldCommand, [this] {
        if (m_wndBrowser == nullptr) {
            return;
        }
        // Folding also brings back a hidden bar. Fold is called only on a real change of state,
        // and is given the id of the opposite command.
        m_wndBrowser->show();
        if (!m_wndBrowser->IsFolded()) {
            m_wndBrowser->Fold(true, kUnfoldCommand);
        }
    });
    onUpdate(kFoldCommand, [this](ui::CmdUI& cmd) {
        cmd.enable(m_wndBrowser != nullptr);
        cmd.setCheck(
            m_wndBrowser != nullptr && !m_wndBrowser->isHidden() && m_wndBrowser->IsFolded() ? 1
                                                                                             : 0);
    });
    onCommand(kUnfoldCommand, [this] {
        if (m_wndBrowser == nullptr) {
            return;
        }
        m_wndBrowser->show();
        if (m_wndBrowser->IsFolded()) {
            m_wndBrowser->Fold(false, kFoldCommand);
        }
    });
    onUpdate(kUnfoldCommand, [this](ui::CmdUI& cmd) {
        cmd.enable(m_wndBrowser != nullptr);
        // A hidden bar checks neither the fold nor the unfold item; a shown one checks exactly one
        // of them.
        cmd.setCheck(
            m_wndBrowser != nullptr && !m_wndBrowser->isHidden() && !m_wndBrowser->IsFolded() ? 1
                                                                                              : 0);
    });
    onCommandRange(kLivePadCommand, kLastPadCommand, [this](unsigned id) { OnPadMenu(id); });
    onCommand(kMorePadsCommand, [this] { OnMorePads(); });
    onCommand(showPadCommand_, [this] { OnShowActivePad(); });
    onCommand(kSeparatorCommand, [this] { OnSeparatorMode(); });
    onUpdate(kSeparatorCommand, [](ui::CmdUI& cmd) { cmd.enable(false); });
    onCommand(kViewToolBarCommand, [this] {
        if (m_wndToolBar != nullptr) {
            m_wndToolBar->setVisible(m_wndToolBar->isHidden());
        }
    });
    onUpdate(kViewToolBarCommand, [this](ui::CmdUI& cmd) {
        // The view part of the menu belongs to the page view.
        const ViewType* page = FindViewType(kFirstViewCommand);
        const ViewType* shown = ActiveViewType();
        // The item stays enabled when no kind is registered under kFirstViewCommand; otherwise it
        // is enabled only while that kind is the shown one.
        cmd.enable(page == nullptr || shown == page);
        cmd.setCheck(m_wndToolBar != nullptr && !m_wndToolBar->isHidden() ? 1 : 0);
    });
    // Help: the pointer asks "What's this?"; F1 and the default topic open
    // the program's help pages.
    onCommand(ID_CONTEXT_HELP, [] { QWhatsThis::enterWhatsThisMode(); });
    for (const unsigned help : {ID_HELP, ID_DEFAULT_HELP}) {
        onCommand(help, [] {
            // The cast makes help do nothing in a program whose App is not a CInkApp.
            if (auto* app = dynamic_cast<CInkApp*>(ui::App::instance())) {
                app->WinHelp();
            }
        });
    }
    ui::onMessage(this, ui::registerMessage(kSynchronisationMessage),
                  [this](std::uintptr_t, std::intptr_t) { return OnSynchronisation(); });
}

// Any false return comes before the event filter is installed and the listener is made, so a
// failed load leaves neither of them running. The order also matters for the tool bar, whose
// handler and buttons are set up before it is docked.
bool CInkAppFrame::LoadFrame(unsigned resourceId) {
    if (!create(nullptr, 0, nullptr)) {
        return false;
    }
    RegisterViewKinds();
    if (!loadMenu(resourceId)) {
        return false;
    }
    loadAccelerators(resourceId);

    auto* toolBar = new ui::ToolBar(this);  // owned by the frame
    toolBar->setObjectName(QString::number(kToolBarId));
    toolBar->setTwoPartButton(kNextViewCommand);
    // The next-kind button's arrow drops the view-kind menu below it.
    toolBar->setDropDownHandler([this](unsigned id, ui::Menu& menu) {
        if (id == kNextViewCommand) {
            AppendViewKinds(menu);
        }  // other drop-downs are swallowed
    });
    if (!toolBar->loadToolBar(resourceId)) {
        // The bar is already a child of the frame at this point, so without the delete it would
        // stay there, unloaded, until the frame goes.
        delete toolBar;
        return false;
    }
    if (toolBar->buttonAction(kNextViewButtonCommand) != nullptr) {
        toolBar->setButtonStyle(kNextViewButtonCommand, 1);
    }
    toolBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, toolBar);
    m_wndToolBar = toolBar;

    createStatusBar(4, false);
    // The filter sits on the application, so key events of other windows, such as dialogs, reach
    // the lock panes too. Qt drops a filter object by itself when it is destroyed.
    QCoreApplication::instance()->installEventFilter(this);
    if (const auto resources = zoq::platform::currentResources()) {
        const auto bytes = resources->picture(resourceId);
        QPixmap icon;
        // A missing or unreadable picture is no failure: the window just keeps the icon it had.
        if (!bytes.empty() &&
            icon.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()))) {
            setWindowIcon(icon);
        }
    }
    SetCaption(zoq::platform::resourceString(resourceId));
    mervane_ = std::make_unique<MervaneListener>([this] {
        // Never inside a dialog or a drag: the request waits for its end.
        ui::postOutsideModalLoops(this, [this] { OnSynchronisation(); });
    });
    mervane_->Listen();
    return true;
}

bool CInkAppFrame::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches its window once and then, maybe several times,
    // the widgets: the window's copy is the one counted.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWindowType()) {
        UpdateLockPanes(static_cast<const QKeyEvent&>(*event));
    }
    // The frame only watches the keys; whether the event goes on is left to the base class.
    return MdiFrame::eventFilter(watched, event);
}

void CInkAppFrame::UpdateLockPanes(const QKeyEvent& event) {
    // The keyboard's modifier state as the window system reports it: Lock
    // (bit 1) is Caps Lock, Mod2 (bit 4) Num Lock. Scroll Lock has no
    // modifier bit, so its own presses toggle it.
    constexpr quint32 kCapsLockMask = 0x02;
    constexpr quint32 kNumLockMask = 0x10;
    // Only a first press toggles the flag. Counting the release would undo it at once, and
    // counting auto-repeat would make it flicker while the key is held.
    if (event.type() == QEvent::KeyPress && event.key() == Qt::Key_ScrollLock &&
        !event.isAutoRepeat()) {
        scrollLock_ = !scrollLock_;
    }
    const quint32 state = event.nativeModifiers();
    // The order here must match the panes from kFirstLockPane and the strings from
    // kFirstLockIndicator: Caps, Num, Scroll. A state of 0x12, for example, has bits 0x02 and 0x10
    // set, so the first two panes show their text; a pane that is off gets an empty one.
    const bool on[] = {(state & kCapsLockMask) != 0, (state & kNumLockMask) != 0, scrollLock_};
    for (int i = 0; i < 3; ++i) {
        setPaneText(kFirstLockPane + i,
                    on[i] ? zoq::platform::resourceString(kFirstLockIndicator + unsigned(i)) : "");
    }
}

void CInkAppFrame::SetCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

bool CInkAppFrame::SetDocument(CInkAppDoc* document) {
    m_pDocument = document;
    // The frame may be given a document several times but must be registered with the UIModel
    // once; the destructor removes it once. A null document starts the listening as well.
    if (!listening_) {
        UIModel::instance().addListener(this);
        listening_ = true;
    }
    // With a document the frame serves the document menu.
    if (document != nullptr && menuId() != kDocumentMenu) {
        loadMenu(kDocumentMenu);
    }
    return true;
}

bool CInkAppFrame::CreateBrowserBar() {
    auto* bar = new CBrowserWnd;  // the frame owns it once docked
    bar->setParent(this);
    // A control-bar id no other bar of the frame uses.
    int barId = kToolBarId;
    // Bars are told apart by object names that hold their number as text. The tool bar already has
    // kToolBarId, so the browser bar gets kToolBarId + 1 unless a direct child has that name too.
    while (findChild<QWidget*>(QString::number(barId), Qt::FindDirectChildrenOnly) != nullptr) {
        ++barId;
    }
    if (!bar->create(this, barId, nullptr)) {
        delete bar;
        return false;
    }
    bar->dockIn(this, Qt::LeftDockWidgetArea, CBrowserWnd::kDockedWidth);
    m_wndBrowser = bar;
    return true;
}

bool CInkAppFrame::PrepareToClose() {
    // While the separator view is shown the browser's bars are left alone and the answer is true
    // at once.
    if (separatorShown_) {
        return true;
    }
    return m_wndBrowser != nullptr ? m_wndBrowser->RemoveAllBars() : false;
}

void CInkAppFrame::RegisterViewKinds() {}

void CInkAppFrame::ShowViewKindMenu(QPoint screenPosition) {
    if (m_viewTypes.empty()) {
        return;
    }
    ui::Menu menu;
    AppendViewKinds(menu);
    menu.track(ui::TPM_VERTICAL, screenPosition, this);
}

void CInkAppFrame::AppendViewKinds(ui::Menu& menu) const {
    for (const ViewType& kind : m_viewTypes) {
        // A kind without a name, for example because its resource string came back empty, is left
        // out of the menu but can still be opened by its command.
        if (!kind.name.empty()) {
            menu.appendItem(ui::MF_STRING, kind.commandId, kind.name);
        }
    }
}

// The pointer is looked up once and then kept; lookUpAgain forces a fresh lookup. A null result is
// not kept in effect, since the next call finds no document and asks the template again.
CInkAppDoc* CInkAppFrame::GetDocument(bool lookUpAgain) {
    if (m_pDocument != nullptr && !lookUpAgain) {
        return m_pDocument;
    }
    CInkDocTemplate* docTemplate = firstInkTemplate();
    m_pDocument =
        docTemplate != nullptr ? dynamic_cast<CInkAppDoc*>(docTemplate->document()) : nullptr;
    return m_pDocument;
}

// --- view kinds ---------------------------------------------------------------

void CInkAppFrame::RegisterViewType(std::string name, unsigned commandId,
                                    const ui::RuntimeClass& frameClass,
                                    const ui::RuntimeClass& viewClass) {
    // The addresses of both classes are stored, so the RuntimeClass objects must outlive the
    // frame's use of them.
    m_viewTypes.push_back(ViewType{commandId, std::move(name), &viewClass, &frameClass});
    const std::size_t index = m_viewTypes.size() - 1;
    // The maps hold indexes, not pointers, because push_back may move the elements. Registering
    // the same class or command again redirects the lookup to the newer entry, while the older one
    // stays in m_viewTypes and so in the menu.
    m_viewTypeByClass[&viewClass] = index;
    m_viewTypeByCommand[commandId] = index;
}

void CInkAppFrame::RegisterViewType(unsigned nameId, unsigned commandId,
                                    const ui::RuntimeClass& frameClass,
                                    const ui::RuntimeClass& viewClass) {
    RegisterViewType(zoq::platform::resourceString(nameId), commandId, frameClass, viewClass);
}

// The pointer leads into m_viewTypes and is valid only until the next RegisterViewType; null means
// the command has no kind.
const ViewType* CInkAppFrame::FindViewType(unsigned commandId) const {
    const auto found = m_viewTypeByCommand.find(commandId);
    return found != m_viewTypeByCommand.end() ? &m_viewTypes[found->second] : nullptr;
}

const ViewType* CInkAppFrame::ActiveViewType() const {
    const ui::RuntimeClass* shown = nullptr;
    if (ui::View* view = activeView()) {
        shown = &view->runtimeClass();
    } else if (ui::ChildFrame* child = activeChild()) {
        shown = &child->runtimeClass();
    }
    // Classes are compared by the address of their RuntimeClass, so a view whose class merely
    // derives from a registered one is not found through its base.
    const auto found = m_viewTypeByClass.find(shown);
    return found != m_viewTypeByClass.end() ? &m_viewTypes[found->second] : nullptr;
}

void CInkAppFrame::OnUpdateViewCommand(ui::CmdUI& cmd) {
    const ViewType* kind = FindViewType(cmd.id());
    const Lumora::Handle<UIEntity> entity = UIModel::instance().getActiveEntity();
    // A kind can be chosen only if it is registered and the active entity lists its command.
    cmd.enable(kind != nullptr && entity && entity->hasCommand(int(cmd.id())));
    // The null test matters: with an unregistered id and no known view shown, both pointers would
    // be null and compare equal.
    cmd.setRadio(kind != nullptr && kind == ActiveViewType());
}

// Swaps the view kind in a fixed order: the new child frame is made first, the old one is
// destroyed, and only then is the new one filled and maximized. With closeActive false the old
// frame stays open.
void CInkAppFrame::OpenViewType(unsigned commandId, bool closeActive) {
    const ViewType* kind = FindViewType(commandId);
    CInkDocTemplate* docTemplate = firstInkTemplate();
    if (kind == nullptr || docTemplate == nullptr) {
        return;
    }
    ui::ChildFrame* before = activeChild();
    ui::ChildFrame* child = docTemplate->CreateFrame(kind->frameClass, kind->viewClass, before);
    // Getting no frame, or the active one back, means there is nothing to swap; leaving here also
    // keeps the code below from destroying the frame it is about to show.
    if (child == nullptr || child == before) {
        return;
    }
    // Held here so the entity outlives the call on it.
    const Lumora::Handle<UIEntity> viewByEntity = UIModel::instance().findEntity(kViewByEntity);
    if (auto* viewBy = dynamic_cast<ViewByUIEntity*>(viewByEntity.get())) {
        viewBy->clearChoices();
    }
    ui::Document* document = docTemplate->document();
    // The earlier value is put back at the end rather than true, because a caller may already be
    // holding the flag off.
    const bool autoDelete = document != nullptr && document->m_bAutoDelete;
    if (document != nullptr) {
        document->m_bAutoDelete = false;
        if (closeActive && before != nullptr) {
            CInkDocTemplate::DestroyFrame(before, document);
        }
    }
    docTemplate->initialUpdateFrame(child, document, true);
    mdiArea()->setActiveSubWindow(child);
    // A child added while another was maximized counts as maximized already,
    // and showing it so again would leave it without a size: take the state
    // back first, so that maximizing lays it over the whole client area.
    child->setWindowState(Qt::WindowNoState);
    child->showMaximized();
    if (document != nullptr) {
        document->m_bAutoDelete = autoDelete;
    }
}

void CInkAppFrame::OpenNextViewType() {
    const ViewType* shown = ActiveViewType();
    const Lumora::Handle<UIEntity> entity = UIModel::instance().getActiveEntity();
    if (shown == nullptr || !entity) {
        return;
    }
    const std::size_t count = m_viewTypes.size();
    // ActiveViewType points into m_viewTypes, so the difference is the index of the shown kind.
    const auto at = std::size_t(shown - m_viewTypes.data());
    // Goes round the kinds once, starting after the shown one and never returning to it. With four
    // kinds and index 2 shown, the tries are 3, 0 and 1; the first kind the entity has a command
    // for is opened, and if none fits the view stays.
    for (std::size_t step = 1; step < count; ++step) {
        const ViewType& next = m_viewTypes[(at + step) % count];
        if (entity->hasCommand(int(next.commandId))) {
            OpenViewType(next.commandId, true);
            return;
        }
    }
}

// Records the shown kind in the entity that is being left, so that entityActivated can open the
// same kind when the entity comes back.
void CInkAppFrame::entityDeactivated(const Lumora::Handle<UIEntity>& entity) {
    if (!entity) {
        return;
    }
    if (const ViewType* shown = ActiveViewType()) {
        entity->setCommandId(int(shown->commandId));
    }
}

void CInkAppFrame::entityActivated(const Lumora::Handle<UIEntity>& entity) {
    // A command id of 0 stands for no recorded kind; then the current frame stays and its views
    // are redrawn for the new entity.
    if (entity && entity->getCommandId() != 0) {
        OpenViewType(unsigned(entity->getCommandId()), true);
        return;
    }
    if (CInkAppDoc* document = GetDocument()) {
        document->updateAllViews(nullptr);
    }
}

// --- pads ---------------------------------------------------------------------

long CInkAppFrame::OnSynchronisation() {
    if (CInkAppDoc* document = GetDocument()) {
        if (PadList* pads = document->GetPadList()) {
            pads->updateFromArchive();
        }
    }
    return 1;
}

void CInkAppFrame::OnPadMenu(unsigned commandId) {
    CInkAppDoc* document = GetDocument();
    PadList* pads = document != nullptr ? document->GetPadList() : nullptr;
    if (pads == nullptr) {
        return;
    }
    Lumora::Handle<ArchivePad> pad;
    if (commandId == kLivePadCommand) {
        pad = pads->getLivePad();
    } else {
        pad = pads->getFirstPad();
        // The id's distance from kFirstPadCommand is the number of steps along the list:
        // kFirstPadCommand + 2 takes two steps and ends on the third pad. The live pad counts as a
        // step here. A list that is too short gives null, and nothing is selected.
        for (unsigned step = kFirstPadCommand; pad && step < commandId; ++step) {
            pad = pad->getNext();
        }
    }
    if (pad) {
        pads->selectPad(pad->getName());
        OnShowActivePad();
    }
}

// Offers the pads further down the list in a dialog, leaving out the live pad, and shows the
// chosen one from its first page.
void CInkAppFrame::OnMorePads() {
    CInkAppDoc* document = GetDocument();
    PadList* pads = document != nullptr ? document->GetPadList() : nullptr;
    if (pads == nullptr) {
        return;
    }
    const Lumora::Handle<ArchivePad> live = pads->getLivePad();
    Lumora::Handle<ArchivePad> pad = pads->getFirstPad();
    // Counts the pads stepped onto; the starting pad is not counted, nor is the live one. With
    // pads P0 to P11 and none live, the walk ends on P10, so the dialog offers P10 and P11. If P3
    // is live it is passed without counting and the walk ends on P11.
    for (int landed = 0; pad && landed < kMorePadsSkipped;) {
        pad = pad->getNext();
        if (pad && pad != live) {
            ++landed;
        }
    }
    // The list ended before enough pads were passed, so there are no more to offer and no dialog
    // opens.
    if (!pad) {
        return;
    }
    std::vector<std::string> names;
    for (; pad; pad = pad->getNext()) {
        if (pad != live) {
            names.push_back(pad->getName());
        }
    }
    ViewFolderMore dialog(names, true, this);
    // Cancelling, or confirming without a name, leaves the selected pad and page as they were.
    if (dialog.doModal() != ui::IDOK || dialog.GetName().empty()) {
        return;
    }
    pads->selectPad(dialog.GetName());
    document->SetCurrentPageIndex(0);
    OnShowActivePad();
}

// Brings the UI model and the caption in line with the pad list's active pad. It selects nothing
// itself, so callers must call selectPad first.
void CInkAppFrame::OnShowActivePad() {
    CInkAppDoc* document = GetDocument();
    PadList* pads = document != nullptr ? document->GetPadList() : nullptr;
    if (pads == nullptr) {
        return;
    }
    const Lumora::Handle<ArchivePad> active = pads->getActivePad();
    const bool live = active && active == pads->getLivePad();
    UIModel& model = UIModel::instance();
    if (const Lumora::Handle<UIEntity> entity =
            model.findEntity(live || !active ? kActivePadEntity : kPadsEntity)) {
        model.setActiveEntity(entity);
    }
    // Without an active pad the caption keeps its last text. The live pad appears under a fixed
    // resource name instead of its own.
    if (active) {
        const std::string name =
            live ? zoq::platform::resourceString(kLivePadName) : active->getName();
        SetCaption(FormatResourceString(kCaptionFormat, {name}));
    }
}

// --- menus, placement, separator ----------------------------------------------

void CInkAppFrame::onInitMenuPopup(ui::Menu& menu) {
    // The tool bar item serves as the mark of the menu the UI model fills in; other popups are
    // left untouched.
    if (menu.findItem(kViewToolBarCommand) >= 0) {
        UIModel::instance().updateMenu(menu);
    }
}

void CInkAppFrame::showEvent(QShowEvent* event) {
    MdiFrame::showEvent(event);
    FitIntoWorkArea(0);
}

// Shrinks a window that is larger than the work area, but only if its normal position starts no
// further than slack from the screen's origin. With a work area of 1366 by 768 at 0, 0 and slack
// 0, a window of 1600 by 700 at the left edge becomes 1366 by 700; one starting at x = 50 is left
// as it is.
void CInkAppFrame::FitIntoWorkArea(int slack) {
    // A maximized or full-screen window takes its size from the window system, and setting a
    // geometry would disturb that state.
    if (isMaximized() || isFullScreen()) {
        return;
    }
    const ui::Rect area = ui::workArea();
    const QRect work(area.left, area.top, area.right - area.left, area.bottom - area.top);
    const QRect normal = normalGeometry();
    if (work.isEmpty()) {
        return;
    }
    if (work.width() < width() && normal.left() <= slack) {
        setGeometry(work.left(), work.top(), work.width(), height());
    } else if (work.height() < height() && normal.top() <= slack) {
        setGeometry(work.left(), work.top(), width(), work.height());
    }
}

void CInkAppFrame::OnSeparatorMode() {
    const ui::RuntimeClass* viewClass = ui::RuntimeClass::find(kSeparatorViewClass);
    CInkDocTemplate* docTemplate = firstInkTemplate();
    // The separatorShown_ test keeps a second view from being made over the first, which would
    // also overwrite the remembered child frame.
    if (viewClass == nullptr || docTemplate == nullptr || separatorShown_) {
        return;
    }
    ui::CreateContext context;
    context.newDocTemplate = docTemplate;
    context.currentDoc = docTemplate->document();
    context.currentFrame = this;
    // The view gets no parent because it belongs to no child frame: it is shown in the frame's
    // preview mode, while the context still ties it to the document.
    ui::Window* created = ui::createWindow(*viewClass, nullptr, kPaneFirstId, &context);
    if (created == nullptr) {
        return;
    }
    // Holds the widget until setPreviewMode takes it over.
    std::unique_ptr<QWidget> view(created->widget());
    childBeforeSeparator_ = activeChild();
    separatorShown_ = true;
    if (auto* shown = dynamic_cast<ui::View*>(created)) {
        // No child frame is made for this view, so the template's initialUpdateFrame does not run
        // for it and the first update has to be called here.
        shown->onInitialUpdate();
    }
    setPreviewMode(std::move(view), [this] { return EndSeparatorMode(); });
}

bool CInkAppFrame::EndSeparatorMode() {
    // The view must leave the document while it still exists, hence before endPreviewMode. The
    // flag is held off because this may be the document's last view, and removing it must not
    // close the document.
    if (auto* view = dynamic_cast<ui::View*>(previewWidget()); view && GetDocument()) {
        ui::Document* document = GetDocument();
        const bool autoDelete = document->m_bAutoDelete;
        document->m_bAutoDelete = false;
        document->removeView(view);
        document->m_bAutoDelete = autoDelete;
    }
    endPreviewMode();
    separatorShown_ = false;
    // Goes back to the child frame that was active when the separator opened; there may have been
    // none.
    if (childBeforeSeparator_ != nullptr) {
        mdiArea()->setActiveSubWindow(childBeforeSeparator_);
        childBeforeSeparator_->showMaximized();
    }
    return true;  // the frame stays open
}
