/*
 * Joins the page view, the current selection and the document into a page editor. Commands are
 * registered with paired update handlers, and most edits go either to the selection object or, as
 * command objects, to a CommandHistory. Input from the view arrives in drawing units, is turned
 * into centimetres and ends as a stroke, a selection box or a move. Afterwards the frame repaints,
 * and the pickers and the label box are matched to what is selected. What may be edited depends on
 * the item behind the shown page: a ScrivelloFolder takes ink, while an ArchivePad allows little
 * beyond selecting, editing existing labels and hiding ink.
 */
#include "scrivo/views/CFullPageFrame.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QToolBar>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "platform/fs/TempFolders.h"
#include "platform/fs/UniqueFd.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/ToolBar.h"
#include "profile/ScrivoPrefs.h"
#include "profile/inkpickers/CInkToolButtons.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/commands/InkCommands.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/CPageDrawer.h"

namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;
namespace process = zoq::platform::process;

ZOQ_UI_IMPLEMENT_CREATABLE(CFullPageFrame, CInkPageFrame)

namespace {

constexpr int kZoomBoxWidth = 90;
constexpr int kLabelBoxWidth = 100;
constexpr int kPickerWidth = 40;
constexpr int kPickerHeight = 22;
constexpr int kDropHeight = 150;
// The launch-list value's buffer, terminator included.
constexpr std::size_t kCommandBytes = 260;

// Strokes, selection boxes and move distances all pass through this one scale, the page drawer's
// own, so that input lands where the drawer puts ink. A value converted any other way would drift
// from the drawing.
float ToCm(int units) {
    return static_cast<float>(units) * CPageDrawer::s_fCmPerUnit;
}

// The setting counts as on at exactly 1; any other number it may hold means plain drawing.
bool AntiAliasingPreferred() {
    return CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().IsAntiAliasing() == 1;
}

// Gives null both for a missing view and for a view whose drawer is of another class, so callers
// test one pointer and leave a foreign drawer as it is.
CQVAntiAliasPageDrawer* AntiAliasDrawerOf(const CInkPageView* view) {
    return view != nullptr ? dynamic_cast<CQVAntiAliasPageDrawer*>(view->GetPageDrawer()) : nullptr;
}

// The clipboard viewer's command: the launch list's value, or the default
// when the key or the value cannot be read.
std::string ClipslateCommand() {
    const reg::RegKey key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, CFullPageFrame::kLaunchListKey, reg::KEY_READ);
    if (key) {
        const std::optional<std::string> value = key.queryString(CFullPageFrame::kClipslateValue);
        // The limit counts the terminator, so 259 characters is the longest value taken. One of
        // 260 or more is not cut short but passed over for the default, since a truncated command
        // line could name another program.
        if (value && value->size() < kCommandBytes) {
            return *value;
        }
    }
    return CFullPageFrame::kDefaultClipslate;
}

}  // namespace

void RegisterFullPageFrameClass() {
    RegisterPageFrameClasses();
    ui::RuntimeClass::registerClass(CFullPageFrame::classObject);
}

// Three outcomes are possible: unreadable bytes leave readable false; readable data without pages
// gives readable true and no page; otherwise the first page is handed back and further pages are
// ignored. OnEditPaste tells the user about the first case alone.
PastedInk ReadPastedInk(const QByteArray& bytes) {
    PastedInk pasted;
    const std::optional<Lumora::PageSet> pages = ReadScribblesClipboardData(bytes);
    if (!pages) {
        return pasted;
    }
    pasted.readable = true;
    if (pages->pageCount() > 0) {
        pasted.page = pages->pageAt(0);
    }
    return pasted;
}

// --- CQVInkEnable ---------------------------------------------------------------

void CFullPageFrame::CQVInkEnable::PrepareDC(ui::DC& dc) {
    // The view's own preparation is used when there is one, so live ink is mapped with the same
    // origin and zoom as the page under it. The base version is the fallback for other windows.
    if (auto* view = dynamic_cast<CInkPageView*>(GetView())) {
        view->onPrepareDC(dc);
        return;
    }
    CInkEnable::PrepareDC(dc);
}

// --- construction -----------------------------------------------------------------

CFullPageFrame::CFullPageFrame() : m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {
    // The handler gets the address of the frame's own selection, so both work on the same object
    // and not on copies that would have to be kept in step.
    SetPageSetHandler(std::make_unique<PageSetHandler>(&m_selection));
    RegisterEditHandlers();
    RegisterPageHandlers();
}

CFullPageFrame::~CFullPageFrame() = default;

// Pairs the edit commands with handlers that enable or check their buttons and menu entries. The
// small predicates are captured by value, because the handlers run long after these locals are
// gone; what they hold is the frame pointer, so the state is read afresh at each update.
void CFullPageFrame::RegisterEditHandlers() {
    const auto nonEmpty = [this] { return !m_selection.IsEmpty(); };
    const auto editable = [this] { return CanChangeInk(); };
    const auto editNonEmpty = [=] { return nonEmpty() && editable(); };

    onCommand(kSelectMode, [this] { SetMode(kSelecting); });
    onUpdate(kSelectMode, [this](ui::CmdUI& cmd) { cmd.setCheck(m_nMode == kSelecting ? 1 : 0); });
    onCommand(kWriteMode, [this] { SetMode(kWriting); });
    onUpdate(kWriteMode, [this, editable](ui::CmdUI& cmd) {
        cmd.enable(editable());
        cmd.setCheck(m_nMode == kWriting ? 1 : 0);
    });
    onCommand(kHighlight, [this] { OnHighlight(); });
    onUpdate(kHighlight, [this, editNonEmpty](ui::CmdUI& cmd) {
        // The check mark is worked out after enabling, and just for an enabled command: with
        // nothing selected there is no highlight to report.
        cmd.enable(editNonEmpty());
        if (cmd.enabled()) {
            cmd.setCheck(m_selection.HasHighlight() ? 1 : 0);
        }
    });
    onCommand(kInkColor, [this] { OnInkColor(); });
    onUpdate(kInkColor, [editNonEmpty](ui::CmdUI& cmd) { cmd.enable(editNonEmpty()); });
    onCommand(kInkWidth, [this] { OnInkWidth(); });
    onUpdate(kInkWidth, [editNonEmpty](ui::CmdUI& cmd) { cmd.enable(editNonEmpty()); });
    onCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    onUpdate(ID_EDIT_CUT, [editNonEmpty](ui::CmdUI& cmd) { cmd.enable(editNonEmpty()); });
    onCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    onUpdate(ID_EDIT_COPY, [nonEmpty](ui::CmdUI& cmd) { cmd.enable(nonEmpty()); });
    onCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    onUpdate(ID_EDIT_PASTE, [this, editable](ui::CmdUI& cmd) {
        const PageSetHandler* handler = GetPageSetHandler();
        // Pasting needs a page to paste onto, a folder page that was read without damage, and ink
        // in this program's own clipboard format. Text or a picture on the clipboard leaves the
        // command disabled.
        cmd.enable(handler != nullptr && handler->GetPageCount() > 0 && editable() &&
                   ui::isClipboardFormatAvailable(CSelectionSet::kScribblesFormat));
    });
    onCommand(ID_EDIT_CLEAR, [this] { OnEditClear(); });
    onUpdate(ID_EDIT_CLEAR, [editNonEmpty](ui::CmdUI& cmd) { cmd.enable(editNonEmpty()); });
    onCommand(ID_EDIT_SELECT_ALL, [this] { OnEditSelectAll(); });
    onUpdate(ID_EDIT_SELECT_ALL,
             [this](ui::CmdUI& cmd) { cmd.enable(GetCurrentPage().scribbleCount() > 0); });
    onCommand(kSelectNone, [this] { OnSelectNone(); });
    onUpdate(kSelectNone, [nonEmpty](ui::CmdUI& cmd) { cmd.enable(nonEmpty()); });
    onCommand(kSendToClipslate, [this] { OnSendToClipslate(); });
    onUpdate(kSendToClipslate, [nonEmpty](ui::CmdUI& cmd) { cmd.enable(nonEmpty()); });

    // Labels: the combo box's choice and the context menu's entries.
    onCommand(kLabelCombo, [this] {
        // An entry's data is the command id of its label, not its position in the list. Index -1
        // means the box has no choice, and then nothing runs.
        if (m_pLabelCombo != nullptr && m_pLabelCombo->currentIndex() >= 0) {
            OnLabelCommand(m_pLabelCombo->currentData().toUInt());
        }
    });
    onUpdate(kLabelCombo, [this, nonEmpty](ui::CmdUI& cmd) {
        bool enable = nonEmpty() && m_pLabelCombo != nullptr;
        // RefreshLabelCombo reduces the box on a pad to a single entry, the label found on the ink
        // or the "no label" entry. The box is therefore live on a pad when there is a label to
        // edit, and dead when it shows "no label".
        if (enable && IsPad()) {
            enable = m_pLabelCombo->currentData().toUInt() != kNoLabel;
        }
        cmd.enable(enable);
    });
    onCommandRange(kNoLabel, kLastLabel, [this](unsigned id) { OnLabelCommand(id); });
    onUpdateRange(kNoLabel, kLastLabel, [this, nonEmpty](ui::CmdUI& cmd) {
        bool enable = nonEmpty();
        // On a pad a menu entry is enabled if it is the label the combo box currently shows. This
        // leans on RefreshLabelCombo having run since the last selection change; with a stale box
        // the wrong entry would be enabled.
        if (enable && IsPad()) {
            enable = cmd.id() != kNoLabel && m_pLabelCombo != nullptr &&
                     m_pLabelCombo->currentData().toUInt() == cmd.id();
        }
        cmd.enable(enable);
    });

    // The pickers' choices.
    ui::onMessage(this, ui::windowMessage(kColorChosenMessage),
                  [this](std::uintptr_t, std::intptr_t color) {
                      // The choice arrives as a message and may come when nothing is selected any
                      // more, so the selection is tested again here. The answer 1 is given in
                      // either case.
                      if (!m_selection.IsEmpty()) {
                          m_selection.SetColor(static_cast<int>(color));
                          RefreshPage();
                      }
                      return std::intptr_t{1};
                  });
    ui::onMessage(this, ui::registerMessage(kWidthChangedMessage),
                  [this](std::uintptr_t, std::intptr_t width) {
                      if (!m_selection.IsEmpty()) {
                          m_selection.SetWidth(static_cast<int>(width));
                          RefreshPage();
                      }
                      return std::intptr_t{1};
                  });
}

// Pairs the page commands with their update handlers. Two commands, splitting and hiding ink, get
// just an update handler here.
void CFullPageFrame::RegisterPageHandlers() {
    const auto editable = [this] { return IsEditable(); };
    // Asks the document's active item and not the item of the shown page, so a folder that has no
    // pages yet can still be given its first one.
    const auto folderShown = [this] {
        CScrivoDoc* doc = ScrivoDocument();
        return doc != nullptr && Lumora::Handle<ScrivelloFolder>(doc->GetActiveItem());
    };
    onCommand(kDeletePage, [this] { OnDeletePage(); });
    onUpdate(kDeletePage, [editable](ui::CmdUI& cmd) { cmd.enable(editable()); });
    onCommandRange(kFirstNewPage, kLastNewPage, [this](unsigned id) { OnNewPage(id); });
    onUpdateRange(kFirstNewPage, kLastNewPage,
                  [folderShown](ui::CmdUI& cmd) { cmd.enable(folderShown()); });
    onCommandRange(kFirstRotate, kLastRotate, [this](unsigned id) { OnRotatePage(id); });
    onUpdateRange(kFirstRotate, kLastRotate,
                  [this](ui::CmdUI& cmd) { cmd.enable(CanChangeInk()); });
    onCommand(kExportPage, [this] { OnExportPage(); });
    onUpdate(kExportPage, [this](ui::CmdUI& cmd) { cmd.enable(HasPages()); });
    onCommand(kAllPagesMode, [this] { OnAllPagesMode(); });
    onUpdate(kAllPagesMode, [this](ui::CmdUI& cmd) {
        const CScrivoDoc* doc = ScrivoDocument();
        const bool pad = IsPad();
        cmd.enable(pad);
        cmd.setCheck(pad && doc != nullptr && doc->GetPadList() != nullptr &&
                             doc->GetPadList()->getAllPagesMode()
                         ? 1
                         : 0);
    });
    // Separating overwritten ink: the main frame runs the command (its
    // separator mode); the editor only says when it applies.
    onUpdate(kSplitInk, [this](ui::CmdUI& cmd) {
        const CScrivoDoc* doc = ScrivoDocument();
        const bool allPages =
            doc != nullptr && doc->GetPadList() != nullptr && doc->GetPadList()->getAllPagesMode();
        // Splitting needs at least two scribbles. A folder page with two qualifies at once; a pad
        // page with the same two qualifies only while all-pages mode is on.
        cmd.enable(GetCurrentPage().scribbleCount() > 1 && (!IsPad() || allPages));
    });
    onUpdate(kHideInk, [this](ui::CmdUI& cmd) {
        const CScrivoDoc* doc = ScrivoDocument();
        cmd.enable(IsPad() && !m_selection.IsEmpty() && doc != nullptr &&
                   doc->GetPadList() != nullptr && doc->GetPadList()->getAllPagesMode());
    });
}

// --- state --------------------------------------------------------------------------

CScrivoDoc* CFullPageFrame::ScrivoDocument() const {
    ui::View* view = activeView();
    return view != nullptr ? dynamic_cast<CScrivoDoc*>(view->document()) : nullptr;
}

// The item that owns the page on show, as the page set handler knows it. Without a handler the
// result is an empty handle, which the type tests below simply read as "neither folder nor pad".
Lumora::Handle<DataModelItem> CFullPageFrame::GetDataModelItem() const {
    const PageSetHandler* handler = GetPageSetHandler();
    return handler != nullptr ? handler->GetCurrentItem() : Lumora::Handle<DataModelItem>();
}

bool CFullPageFrame::IsEditable() {
    // The conversion between handle types serves as a type test: the new handle is empty when the
    // item is something other than a ScrivelloFolder.
    return static_cast<bool>(Lumora::Handle<ScrivelloFolder>(GetDataModelItem()));
}

// Stricter than IsEditable: there must also be a page, and it must have been read without damage.
// Changing a page that was only partly read could lose what was not understood.
bool CFullPageFrame::CanChangeInk() {
    return IsEditable() && HasPages() && GetPageDamage().empty();
}

// The kind of item is not asked here; AddStroke makes that test itself when a stroke arrives.
bool CFullPageFrame::IsWriteMode() {
    return m_nMode == kWriting && HasPages() && GetPageDamage().empty();
}

// An empty string means there is nothing to say, which is the case unless a folder is the
// document's active item.
std::string CFullPageFrame::GetNoPageNotice() {
    CScrivoDoc* doc = ScrivoDocument();
    if (doc == nullptr || !Lumora::Handle<ScrivelloFolder>(doc->GetActiveItem())) {
        return {};
    }
    return zoq::platform::resourceString(kNoPagesString);
}

bool CFullPageFrame::IsPad() const {
    return static_cast<bool>(Lumora::Handle<ArchivePad>(GetDataModelItem()));
}

void CFullPageFrame::InvalidateAndUpdate() {
    // The document tells every view but this frame's own: a page made,
    // deleted or turned here changes the page this view maps, and its fit
    // zoom must follow before the next stroke is mapped.
    SyncPageControls();
    CInkPageView* view = GetPageView();
    if (view != nullptr) {
        view->UpdateScrollSizes();
        view->viewport()->update();
    }
    if (CScrivoDoc* doc = ScrivoDocument()) {
        doc->updateAllViews(view, 0, nullptr);
    }
}

// For edits that changed ink through the selection or a paste. The modified flag is set before the
// views are told, so a view that asks during its update sees the document as changed.
void CFullPageFrame::DocumentChanged() {
    if (CScrivoDoc* doc = ScrivoDocument()) {
        doc->setModifiedFlag(true);
    }
    InvalidateAndUpdate();
}

void CFullPageFrame::SetMode(Mode mode) {
    // Choosing the current mode again must keep the selection. A real switch drops it, so that ink
    // selected in one mode is not carried into the other.
    if (m_nMode == mode) {
        return;
    }
    m_selection.Clear();
    m_nMode = mode;
    RefreshPage();
}

// --- the page view's controller ---------------------------------------------------

void CFullPageFrame::InstallPageDrawer() {
    if (CInkPageView* view = GetPageView()) {
        auto drawer = std::make_unique<CQVAntiAliasPageDrawer>(false);
        // The drawer's constructor switches anti-aliasing on, so the user's preference has to be
        // applied afterwards. It is set before the view takes the drawer, and the first painting
        // is already right.
        drawer->SetAntiAliasing(AntiAliasingPreferred());
        view->SetPageDrawer(std::move(drawer));
    }
}

// Matches the tool bar to the active item: the edit buttons appear for a folder, the read-only
// hint for a pad. It may be called as often as wanted, since it sets visibility from the current
// state each time.
void CFullPageFrame::ShowEditButtons() {
    ui::ToolBar* bar = GetToolBar();
    if (bar == nullptr) {
        return;
    }
    CScrivoDoc* doc = ScrivoDocument();
    const bool show = doc != nullptr && Lumora::Handle<ScrivelloFolder>(doc->GetActiveItem());
    const QList<QAction*> actions = bar->actions();
    const int select = static_cast<int>(actions.indexOf(bar->buttonAction(kSelectMode)));
    // One test covers two cases: -1, when the bar has no select button, and 0, when no action
    // stands before it. The run of buttons begins one place earlier than the select button, so
    // with it at 5 the loop starts at 4.
    if (select < 1) {
        return;
    }
    for (int i = select - 1; i < select - 1 + kEditButtonCount && i < actions.size(); ++i) {
        actions[i]->setVisible(show);
    }
    // Where the pen would be, a pad page says why it takes no ink.
    const bool pad = IsPad();
    // The hint is made when a pad is first shown and from then on merely shown or hidden. Without
    // the null test every page change on a pad would add another label to the bar.
    if (pad && m_pReadOnlyHint == nullptr) {
        auto* hint = new QLabel(QString::fromStdString(
            zoq::platform::resourceString(kPadReadOnlyString)));  // owned by the bar
        hint->setContentsMargins(8, 0, 8, 0);
        m_pReadOnlyHint = bar->addWidget(hint);
    }
    if (m_pReadOnlyHint != nullptr) {
        m_pReadOnlyHint->setVisible(pad);
    }
}

// The drawer and the ink input are in place before the base class carries on with the view, so
// whatever it starts already finds this frame's versions.
bool CFullPageFrame::ViewInitialized(CInkPageView* view) {
    if (view != nullptr) {
        InstallPageDrawer();
        view->SetInkEnable(std::make_unique<CQVInkEnable>());
        ShowEditButtons();
    }
    return CInkPageFrame::ViewInitialized(view);
}

void CFullPageFrame::PageSetChanged(ui::View* sender, long hint, ui::Object* hintObject) {
    // With this preference on, the drawer is replaced by a new one, which drops anything the old
    // one held. Otherwise it stays, and the lines below just bring its anti-aliasing up to date.
    if (CScrivoPrefs::GetPrefs().GetFoldersPrefs().EraseTNCache() != 0) {
        InstallPageDrawer();
    }
    if (CQVAntiAliasPageDrawer* drawer = AntiAliasDrawerOf(GetPageView())) {
        drawer->SetAntiAliasing(AntiAliasingPreferred());
    }
    // Taken before the base class deals with the new pages, because the selection may no longer
    // have its bounds afterwards. A default box stands for no selection, and then nothing is
    // selected again.
    const Lumora::BoundingBox bounds = m_selection.GetBounds();
    CInkPageFrame::PageSetChanged(sender, hint, hintObject);
    ShowEditButtons();
    // The selection survives a reload: whatever lies in its old bounds now.
    if (!(bounds == Lumora::BoundingBox())) {
        m_selection.SelectInBox(GetCurrentPage(), GetDataModelItem(), bounds);
    }
    OnSelectionChanged();
}

// The result says whether the page took the stroke, not whether ink was added: false means no
// usable page, while true is also returned for an item that is no folder and for an empty stroke.
bool CFullPageFrame::AddStroke(const std::vector<QPoint>& points) {
    // The number is a starting size for the array. An empty stroke asks for 10 instead of 0 and is
    // dropped further down, where cm.size() is still 0.
    Lumora::InkArray<Lumora::Point> cm(points.empty() ? 10
                                                      : static_cast<std::int32_t>(points.size()));
    for (const QPoint& p : points) {
        cm.add(Lumora::Point(ToCm(p.x()), ToCm(p.y())));
    }
    const Lumora::Handle<DataModelItem> item = GetDataModelItem();
    const Lumora::Handle<ScrivelloFolder> folder(item);
    if (!HasPages() || !GetPageDamage().empty()) {
        return false;  // no page, or one that could not be read, takes ink
    }
    if (!folder || folder->getHistory() == nullptr || cm.size() == 0) {
        return true;
    }
    Lumora::InkArray<Lumora::Scribble> scribbles;
    scribbles.add(Lumora::Scribble(static_cast<std::int64_t>(std::time(nullptr)), cm));
    // The stroke goes in as a command on the folder's own history instead of being put on the page
    // directly, so it can be undone like other edits.
    folder->getHistory()->submit(
        std::make_unique<ScribbleAddCommand>(nullptr, item, GetCurrentPage(), scribbles));
    return true;
}

// The corners come in drawing units and are compared with the ink in centimetres. False means the
// box caught nothing; the pickers and views are then left alone.
bool CFullPageFrame::SelectInRect(const ui::Rect& rect) {
    const Lumora::BoundingBox box(ToCm(rect.left), ToCm(rect.top), ToCm(rect.right),
                                  ToCm(rect.bottom));
    if (m_selection.SelectInBox(GetCurrentPage(), GetDataModelItem(), box) == 0) {
        return false;
    }
    OnSelectionChanged();
    InvalidateAndUpdate();
    return true;
}

bool CFullPageFrame::MoveSelection(int dx, int dy) {
    // The distance is scaled like a position, which is right because the conversion has no offset:
    // zero stays zero. The document is marked as changed only if something moved.
    if (m_selection.Move(Lumora::Point(ToCm(dx), ToCm(dy))) != 0) {
        DocumentChanged();
    }
    return true;
}

void CFullPageFrame::OnBeginPrinting(ui::DC&, ui::PrintInfo&) {
    // Paper output uses the plain drawer. The engine stays off until OnEndPrinting, so the two
    // calls have to come as a pair.
    if (CQVAntiAliasPageDrawer* drawer = AntiAliasDrawerOf(GetPageView())) {
        drawer->SetAntiAliasing(false);
    }
}

void CFullPageFrame::OnEndPrinting(ui::DC&, ui::PrintInfo&) {
    if (CQVAntiAliasPageDrawer* drawer = AntiAliasDrawerOf(GetPageView())) {
        // The preference is read again instead of restoring a remembered state, so a setting
        // changed during printing takes effect here.
        drawer->SetAntiAliasing(AntiAliasingPreferred());
    }
}

void CFullPageFrame::HideSelectedInk() {
    m_selection.HideInPad();
    RefreshPage();
}

// Brings the tool bar in line with the selection. The pickers show a value the whole selection
// shares; a colour of -1 or a width of 0 means there is none, and the picker keeps what it had.
// The comparisons avoid setting a value already shown. An empty selection leaves both pickers
// alone but still refreshes the label box.
void CFullPageFrame::OnSelectionChanged() {
    if (!m_selection.IsEmpty()) {
        const int color = m_selection.GetCommonColor();
        if (m_pColorPicker != nullptr && color != -1 &&
            m_pColorPicker->GetColor() != static_cast<unsigned long>(color)) {
            m_pColorPicker->SetColor(static_cast<unsigned long>(color));
        }
        const int width = m_selection.GetCommonWidth();
        if (m_pWidthPicker != nullptr && width != 0 && m_pWidthPicker->GetInkWidth() != width) {
            m_pWidthPicker->SetInkWidth(width);
        }
    }
    RefreshLabelCombo();
}

// --- tool bar -------------------------------------------------------------------------

void CFullPageFrame::SetupToolbarButtons() {
    // The base class goes first, since its entries in m_buttonWindows are searched for the zoom
    // box right below. The frame's own controls are then appended to the same list. The label box
    // is not remembered here: m_pLabelCombo stays null until OnToolbarControlNotify reports the
    // box as created.
    CInkPageFrame::SetupToolbarButtons();
    for (auto& [id, window] : m_buttonWindows) {
        if (id == kZoomBox) {
            window->setMinimumWidth(kZoomBoxWidth);
        }
    }
    auto* labels = new QComboBox;  // the tool bar takes it
    labels->setEditable(false);
    labels->setMinimumWidth(kLabelBoxWidth);
    // The drop height becomes a number of rows: a font 16 pixels high gives 150 / 16 = 9. The
    // inner limit prevents a division by zero, and the outer one keeps at least one row when the
    // font is taller than 150.
    labels->setMaxVisibleItems(
        std::max(1, kDropHeight / std::max(1, labels->fontMetrics().height())));
    // A choice runs the label command of the entry.
    QObject::connect(labels, qOverload<int>(&QComboBox::activated), this,
                     [this] { ui::executeCommand(*this, kLabelCombo); });
    auto* color = new CInkColorToolBtn;
    color->create(nullptr, static_cast<int>(kInkColor), nullptr);
    color->setFixedSize(kPickerWidth, kPickerHeight);
    color->SetColor(CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().GetDefaultInkColor());
    auto* width = new CInkWidthToolBtn;
    width->create(nullptr, static_cast<int>(kInkWidth), nullptr);
    width->setFixedSize(kPickerWidth, kPickerHeight);
    width->SetColor(0);  // the width shows as a black bar
    m_buttonWindows.emplace_back(kLabelCombo, labels);
    m_buttonWindows.emplace_back(kInkColor, color);
    m_buttonWindows.emplace_back(kInkWidth, width);
    m_pColorPicker = color;
    m_pWidthPicker = width;
}

bool CFullPageFrame::OnToolbarControlNotify(QWidget* control, int code, unsigned id) {
    if (CInkPageFrame::OnToolbarControlNotify(control, code, id)) {
        return true;
    }
    // Any created control gets the frame's font, including those for which the function then
    // answers false because they are not the label box.
    if (code == kBoxCreated && control != nullptr) {
        control->setFont(m_font);
    }
    if (id != kLabelCombo) {
        return false;
    }
    auto* box = qobject_cast<QComboBox*>(control);
    if (box == nullptr) {
        return false;
    }
    // Creation is the moment the box becomes known to the frame. It must be filled here, as the
    // other label methods return at once while the pointer is null.
    if (code == kBoxCreated) {
        m_pLabelCombo = box;
        FillLabelCombo();
    } else if (code == kBoxEnter && !box->currentText().isEmpty()) {
        const int index = box->findText(box->currentText(), Qt::MatchStartsWith);
        if (index >= 0) {
            box->setCurrentIndex(index);
        }
    }
    return true;
}

// Builds the list from the label set, with "no label" first. Filling it does not run a label
// command, because Qt sends the activated signal for a user's choice and not for a change made by
// code.
void CFullPageFrame::FillLabelCombo() {
    if (m_pLabelCombo == nullptr) {
        return;
    }
    m_pLabelCombo->clear();
    m_pLabelCombo->addItem(QString::fromStdString(zoq::platform::resourceString(kNoLabelString)),
                           kNoLabel);
    if (!IsPad()) {
        const CQVLabelProxyArray labels;
        for (int i = 0; i < labels.GetSize(); ++i) {
            CQVLabel* label = labels.GetLabel(i);
            const char* name = label != nullptr ? label->GetName() : nullptr;
            if (name != nullptr) {
                // The id comes from the label's place in the set, not from the row. If the second
                // of three labels has no name, the rows carry kNoLabel, kFirstLabel and
                // kFirstLabel + 2, so row and id must not be computed from each other.
                m_pLabelCombo->addItem(QString::fromUtf8(name), kFirstLabel + unsigned(i));
            }
        }
    }
    m_pLabelCombo->setCurrentIndex(0);
}

// Shows the label of a single selected scribble; several scribbles or none count as "no label".
// The first match in the label set wins. On a pad the list is emptied and rebuilt with one entry,
// and the update handlers rely on that to decide which label command is allowed.
void CFullPageFrame::RefreshLabelCombo() {
    if (m_pLabelCombo == nullptr) {
        return;
    }
    const bool pad = IsPad();
    if (pad) {
        m_pLabelCombo->clear();
    } else {
        m_pLabelCombo->setCurrentIndex(0);
    }
    if (m_selection.GetCount() == 1) {
        const CQVLabelProxyArray labels;
        for (int i = 0; i < labels.GetSize(); ++i) {
            CQVLabel* label = labels.GetLabel(i);
            if (label == nullptr || !m_selection.FindLabel(label)) {
                continue;
            }
            const QString name =
                QString::fromUtf8(label->GetName() != nullptr ? label->GetName() : "");
            if (pad) {
                m_pLabelCombo->addItem(name, kFirstLabel + unsigned(i));
            }
            // A name that is not in the list gives -1, which leaves the box without a choice; the
            // box's command handler ignores that state.
            m_pLabelCombo->setCurrentIndex(m_pLabelCombo->findText(name));
            return;
        }
    }
    // Reached when no label was found, because a match has already returned. The emptied pad list
    // needs this entry, or the box would have no data for the update handlers to read.
    if (pad) {
        m_pLabelCombo->addItem(
            QString::fromStdString(zoq::platform::resourceString(kNoLabelString)), kNoLabel);
        m_pLabelCombo->setCurrentIndex(0);
    }
}

// --- edit commands ----------------------------------------------------------------------

void CFullPageFrame::OnEditCopy() {
    if (m_selection.IsEmpty()) {
        return;
    }
    // Only a page view draws the bitmap; without one the ink goes alone.
    CInkPageView* view = GetPageView();
    // Both forms travel in one clipboard entry: the scribble data, which OnEditPaste can read back
    // as ink, and a picture for programs that know nothing of ink.
    ui::DataSource source;
    source.cacheData(CSelectionSet::kScribblesFormat, m_selection.CreateScribblesClipboardData());
    if (view != nullptr) {
        source.cacheImage(m_selection.CreateBitmap(view->GetPageDrawer()));
    }
    ui::setClipboard(source);
}

void CFullPageFrame::OnEditCut() {
    // Copying has to come first, while the ink is still selected.
    OnEditCopy();
    if (m_selection.DeleteSelection() != 0) {
        DocumentChanged();
    }
}

void CFullPageFrame::OnEditPaste() {
    m_selection.Clear();
    // Pasted ink ends up selected so that it can be moved at once, which calls for select mode.
    m_nMode = kSelecting;
    const std::optional<QByteArray> data = ui::clipboardData(CSelectionSet::kScribblesFormat);
    if (!data) {
        return;
    }
    // Any program can put these bytes there: unreadable ones change nothing.
    const PastedInk pasted = ReadPastedInk(*data);
    if (!pasted.readable) {
        ui::messageBox(zoq::platform::resourceString(kBadClipboardString), ui::MB_OK, {}, this);
        RefreshPage();
        return;
    }
    const Lumora::Handle<DataModelItem> item = GetDataModelItem();
    // Readable data without a page adds no ink. With a page, the scribbles go in as one command,
    // so the whole paste is undone in one step.
    if (pasted.page && item && item->getHistory() != nullptr) {
        item->getHistory()->submit(std::make_unique<ScribbleAddCommand>(
            nullptr, item, GetCurrentPage(), pasted.page->scribbles()));
    }
    DocumentChanged();
    if (pasted.page) {
        // The pasted data is const here, so a local copy is passed. It tells SelectScribbles which
        // scribbles to pick out on the current page, and it must run after the command has put
        // them there.
        Lumora::Page page = *pasted.page;
        m_selection.SelectScribbles(GetCurrentPage(), item, page);
    }
    OnSelectionChanged();
    RefreshPage();
}

void CFullPageFrame::OnEditClear() {
    if (m_selection.DeleteSelection() != 0) {
        DocumentChanged();
    }
}

void CFullPageFrame::OnEditSelectAll() {
    Lumora::Page page = GetCurrentPage();
    // The same page serves as the place to search and as the list of scribbles wanted, which
    // selects everything on it. On an empty page the result is 0 and nothing is redrawn.
    if (m_selection.SelectScribbles(page, GetDataModelItem(), page) != 0) {
        OnSelectionChanged();
        InvalidateAndUpdate();
    }
}

void CFullPageFrame::OnSelectNone() {
    m_selection.Clear();
    RefreshPage();
}

void CFullPageFrame::OnHighlight() {
    if (!m_selection.IsEmpty()) {
        // The selection gets one common state, the opposite of what HasHighlight reports, so the
        // command acts as a switch.
        m_selection.SetHighlight(!m_selection.HasHighlight());
        RefreshPage();
    }
}

void CFullPageFrame::OnInkColor() {
    if (m_selection.IsEmpty()) {
        return;
    }
    // The dialog opens with the colour the selection shares. For mixed ink, reported as -1, it
    // falls back to the picker's colour, or to the default ink colour if there is no picker.
    // Cancelling changes nothing.
    int color = m_selection.GetCommonColor();
    if (color == -1) {
        color = m_pColorPicker != nullptr
                    ? static_cast<int>(m_pColorPicker->GetColor())
                    : static_cast<int>(
                          CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().GetDefaultInkColor());
    }
    CInkColorDlg dialog(static_cast<unsigned long>(color), this);
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    m_selection.SetColor(static_cast<int>(dialog.GetColor()));
    if (m_pColorPicker != nullptr) {
        m_pColorPicker->SetColor(dialog.GetColor());
    }
    if (CScrivoDoc* doc = ScrivoDocument()) {
        doc->setModifiedFlag(true);
    }
    RefreshPage();
}

void CFullPageFrame::OnInkWidth() {
    if (m_selection.IsEmpty()) {
        return;
    }
    // Works like the colour command, except that mixed widths are reported as 0, not -1, because 0
    // is not a usable width.
    int width = m_selection.GetCommonWidth();
    if (width == 0) {
        width = m_pWidthPicker != nullptr
                    ? m_pWidthPicker->GetInkWidth()
                    : static_cast<int>(
                          CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().GetDefaultInkWidth());
    }
    CInkWidthDlg dialog(width, this);
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    m_selection.SetWidth(dialog.GetWidth());
    if (m_pWidthPicker != nullptr) {
        m_pWidthPicker->SetInkWidth(dialog.GetWidth());
    }
    if (CScrivoDoc* doc = ScrivoDocument()) {
        doc->setModifiedFlag(true);
    }
    RefreshPage();
}

// --- labels -------------------------------------------------------------------------------

int CFullPageFrame::RecognitionAlternatives(const char* attributeName) {
    if (attributeName == nullptr) {
        return 0;
    }
    const CScrivoPrefs::CLabelsPrefs& prefs = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    for (int i = 0; i < prefs.GetLabelTypeCount(); ++i) {
        const CScrivoPrefs::CLabelsPrefs::LabelType type = prefs.GetLabelType(i);
        if (type.attributeName == attributeName && type.hasMarrinText != 0 && type.recognize != 0) {
            return prefs.GetMarrinAltCount();
        }
    }
    return 0;
}

void CFullPageFrame::OnLabelCommand(unsigned id) {
    const CQVLabelProxyArray labels;
    if (id != kNoLabel) {
        // Reverses the numbering used when the entries were made: kFirstLabel + 2 gives 2. The
        // label set is read anew here, so the range test matters: an id may have outlived its
        // label, and one below kFirstLabel comes out negative.
        const int i = static_cast<int>(id - kFirstLabel);
        CQVLabel* label = i >= 0 && i < labels.GetSize() ? labels.GetLabel(i) : nullptr;
        // On a pad only a label the ink already carries can be edited.
        const bool allowed = label != nullptr && (!IsPad() || m_selection.FindLabel(label));
        if (allowed) {
            const int alternatives = RecognitionAlternatives(label->GetAttributeClassName());
            if (m_selection.ApplyLabel(label, alternatives) != 0) {
                CScrivoDoc* doc = ScrivoDocument();
                // Looked up again after the label was applied, because the text wanted is the one
                // now on the ink. New words are offered if recognition took part and the user's
                // setting allows it.
                const Lumora::Handle<Lumora::LabelAttribute> added(m_selection.FindLabel(label));
                if (doc != nullptr && added && alternatives > 0 &&
                    MarrinManager::instance().getAddWordsToDictionary()) {
                    doc->OfferNewWordsForDictionary(added->getText());
                }
                RefreshPage();
            }
        }
    } else if (m_selection.RemoveLabel(labels) != 0 && ScrivoDocument() != nullptr) {
        RefreshPage();
    }
    // The changed scribbles are new objects: select them again by place.
    const Lumora::BoundingBox bounds = m_selection.GetBounds();
    if (!(bounds == Lumora::BoundingBox())) {
        m_selection.SelectInBox(GetCurrentPage(), GetDataModelItem(), bounds);
    }
    RefreshLabelCombo();
}

// Adds a label submenu to the loaded context menu. Its entries use the same ids as the combo box,
// so the range handlers registered in RegisterEditHandlers serve both. With nothing selected no
// menu appears.
void CFullPageFrame::ShowContextMenu(QPoint screenPoint) {
    if (m_selection.IsEmpty()) {
        return;
    }
    std::optional<ui::Menu> menu = ui::Menu::load(kContextMenu);
    std::optional<ui::Menu> popup = menu ? menu->subMenu(0) : std::nullopt;
    if (!popup) {
        return;
    }
    ui::Menu labelMenu;
    labelMenu.appendItem(ui::MF_STRING, kNoLabel, zoq::platform::resourceString(kNoLabelString));
    const CQVLabelProxyArray labels;
    // A radio group shows one mark: if the selection carries several labels, the last one in the
    // set gets it, and with none "no label" does.
    unsigned checked = kNoLabel;
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label == nullptr || label->GetName() == nullptr) {
            continue;
        }
        const unsigned id = kFirstLabel + unsigned(i);
        labelMenu.appendItem(ui::MF_STRING, id, label->GetName());
        if (m_selection.FindLabel(label)) {
            checked = id;
        }
    }
    labelMenu.checkRadioItem(kNoLabel, kLastLabel, checked);
    popup->appendPopup(ui::MF_POPUP, labelMenu, zoq::platform::resourceString(kLabelMenuString));
    popup->track(ui::TPM_RIGHTBUTTON, screenPoint, this);
}

// --- page commands -------------------------------------------------------------------------

void CFullPageFrame::OnNewPage(unsigned id) {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    if (history == nullptr) {
        return;
    }
    // The position handed to the command is 0 for an empty page set, and the later std::max also
    // turns a current index of -1 into 0. With pages present and the third one showing, it is 2.
    const std::int32_t index = doc->GetPageSet().pageCount() == 0 ? 0 : doc->GetCurrentPageIndex();
    // The new page is shown without the old page's selection.
    m_selection.Clear();
    history->submit(std::make_unique<NewPageCommand>(id, doc->GetActiveItem(), std::max(index, 0)));
    InvalidateAndUpdate();
}

void CFullPageFrame::OnRotatePage(unsigned id) {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    if (history == nullptr) {
        return;
    }
    const std::int32_t index = doc->GetCurrentPageIndex();
    // Turning needs an existing page, unlike making a new one, so a missing or outdated index ends
    // the command here, before the selection is dropped.
    if (index < 0 || index >= doc->GetPageSet().pageCount()) {
        return;
    }
    m_selection.Clear();
    history->submit(std::make_unique<RotatePageCommand>(id, doc->GetActiveItem(), index));
    InvalidateAndUpdate();
}

void CFullPageFrame::OnDeletePage() {
    CScrivoDoc* doc = ScrivoDocument();
    CommandHistory* history = doc != nullptr ? doc->GetCommandHistory() : nullptr;
    if (history == nullptr) {
        return;
    }
    const std::int32_t index = doc->GetCurrentPageIndex();
    if (index < 0 || index >= doc->GetPageSet().pageCount()) {
        return;
    }
    // The selection refers to ink on the page about to go, so it is emptied before the command
    // runs.
    m_selection.Clear();
    history->submit(std::make_unique<DeletePageCommand>(doc->GetActiveItem(), index));
    InvalidateAndUpdate();
}

void CFullPageFrame::OnExportPage() {
    const PageSetHandler* handler = GetPageSetHandler();
    CScrivoDoc* doc = ScrivoDocument();
    if (handler == nullptr || !HasPages() || doc == nullptr) {
        return;
    }
    const Lumora::Handle<DataModelItem> item = GetDataModelItem();
    // Page and index both come from the handler, so they describe the page on show. An item that
    // cannot be had leaves the name empty and does not stop the export.
    doc->ExportPages(handler->GetCurrentPage(), item ? item->getName() : std::string(),
                     handler->GetCurrentIndex());
}

void CFullPageFrame::OnAllPagesMode() {
    CScrivoDoc* doc = ScrivoDocument();
    PageSetHandler* handler = GetPageSetHandler();
    PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr;
    if (!IsPad() || handler == nullptr || pads == nullptr) {
        return;
    }
    // The question is asked on the way into all-pages mode; leaving it needs no consent. Refusing
    // leaves the mode and the page as they were.
    if (!pads->getAllPagesMode() &&
        ui::messageBox(zoq::platform::resourceString(kAllPagesAskString), ui::MB_OKCANCEL, {},
                       this) != ui::IDOK) {
        return;
    }
    pads->setAllPagesMode(!pads->getAllPagesMode());
    // The page set is fetched again after the switch, as the mode decides which pages the document
    // offers. Index and locator are passed back in so that the reader keeps the place.
    handler->SetPageSet(doc->GetPageSet(), handler->GetCurrentIndex(), handler->GetPageLocator());
    m_selection.Clear();
    InvalidateAndUpdate();
}

// --- Clipslate --------------------------------------------------------------------------------

void CFullPageFrame::OnSendToClipslate() {
    if (m_selection.IsEmpty()) {
        return;
    }
    // The viewer opens the file after we return: it goes to the user's
    // hand-off folder, made there exclusively, and stays for the viewer.
    std::filesystem::path path;
    // The file object lives inside this block, so its descriptor is closed before the viewer is
    // started and the viewer finds complete contents.
    try {
        zoq::platform::ExclusiveFile file =
            zoq::platform::createExclusiveFile(zoq::platform::handOffFolder(), "INK", ".tmp");
        // Set once the file exists. If creating it fails, the path is still empty, and the handler
        // below knows there is nothing to remove.
        path = file.path;
        const QByteArray bytes = m_selection.CreateScribblesClipboardData();
        if (!zoq::platform::writeAll(file.fd.get(), bytes.constData(),
                                     static_cast<std::size_t>(bytes.size()))) {
            throw std::system_error(errno, std::generic_category(), file.path.string());
        }
    } catch (const std::exception&) {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        ui::messageBox(zoq::platform::resourceString(kNoTempFileString), ui::MB_OK, {}, this);
        return;
    }
    // The command is a Windows command line: split by its rules, the path
    // as an argument of its own, run without a shell.
    std::vector<std::string> argv = process::splitCommandLine(ClipslateCommand());
    // An empty command line and a program that cannot be found both leave this unset, so they end
    // in the same message as a failed start.
    std::optional<std::filesystem::path> program;
    if (!argv.empty()) {
        program = process::resolveProgram(argv.front());
    }
    bool started = false;
    if (program) {
        argv.front() = program->string();
        argv.push_back(path.string());
        started = process::spawnProcess(argv);
    }
    if (!started) {
        std::error_code ignored;
        // With no viewer running, nobody will pick the file up, so it is removed here. After a
        // successful start it must stay, because the viewer may open it later.
        std::filesystem::remove(path, ignored);
        ui::messageBox(zoq::platform::resourceString(kClipslateFailedString), ui::MB_OK, {}, this);
    }
}
