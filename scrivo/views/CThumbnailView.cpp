/*
 * Shows a controller's items as a scrolling grid of thumbnails and passes clicks, edit commands,
 * dragging and printing back to that controller. create puts the list control into the form, and
 * onInitialUpdate then fetches the controller. The list stores no content of its own: it asks
 * through OnGetDispInfo, which has RenderItem draw a picture or reuse one. Pictures sit in
 * m_images, described entry by entry by m_slots, so both vectors must be resized together.
 * RebuildList and resizeEvent do that, and both throw away the pictures held so far.
 */
#include "scrivo/views/CThumbnailView.h"

#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <exception>

#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/Print.h"
#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/shell/CBkgndDrawer.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/views/PrintPreview.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CThumbnailView, FormView)

const QColor CThumbnailView::kListColor(96, 96, 96);
const QColor CThumbnailView::kBackgroundColor(102, 102, 102);

namespace {

enum : unsigned {
    ID_EDIT_COPY = 0xE122,
    ID_EDIT_CUT = 0xE123,
    ID_EDIT_PASTE = 0xE125,
    ID_EDIT_SELECT_ALL = 0xE12A,
};

constexpr int kMaxIconGap = 43;  // a wider system icon spacing counts as this
constexpr const char* kPageSetFormat = "QVCF_PageSet";

}  // namespace

// The list control of the view: it hands what it asks and tells to the view.
class CThumbnailView::ThumbnailList : public ui::IconListCtrl {
public:
    // The view is only borrowed; it has to outlive the calls the list makes into it.
    explicit ThumbnailList(CThumbnailView* view) : view_(view) {}

    void onGetDispInfo(ui::IconDispInfo& info) override { view_->OnGetDispInfo(info); }
    void onSelectionChanged(int item) override { view_->OnItemChanged(item); }
    void onItemActivate(int item) override { view_->OnDblClk(item); }
    void onBeginDrag(int) override { view_->OnBeginDrag(); }
    void onRightClick(QPoint screenPoint) override { view_->OnRClick(screenPoint); }

private:
    CThumbnailView* view_;
};

CThumbnailView::CThumbnailView() : FormView(kTemplateId) {
    // Registers a handler and an update handler for one edit command. Cut and copy are offered
    // when something is selected, paste when the clipboard holds a page set, and in each case the
    // controller must agree too. The inner lambdas copy what they need, since `edit` itself is
    // gone once the constructor returns.
    const auto edit = [this](unsigned id, int command, bool needsSelection) {
        onCommand(id, [this, command] {
            if (m_pController != nullptr) {
                m_pController->DoEditCommand(command);
            }
        });
        // The qualification is needed because this class's own onUpdate(sender, hint, hintObject)
        // hides the base overload that registers update handlers.
        CmdTarget::onUpdate(id, [this, command, needsSelection](ui::CmdUI& cmd) {
            const bool offered =
                needsSelection ? HasSelection() : ui::isClipboardFormatAvailable(kPageSetFormat);
            cmd.enable(m_pController != nullptr && m_pController->CanDoEditCommand(command) &&
                       offered);
        });
    };
    edit(ID_EDIT_CUT, ITNController::kCut, true);
    edit(ID_EDIT_COPY, ITNController::kCopy, true);
    edit(ID_EDIT_PASTE, ITNController::kPaste, false);
    onCommand(ID_EDIT_SELECT_ALL, [this] { OnSelectAll(); });
    CmdTarget::onUpdate(ID_EDIT_SELECT_ALL, [this](ui::CmdUI& cmd) {
        cmd.enable(m_list != nullptr && m_list->getItemCount() > 0);
    });
    onCommand(kUnselectAllCommand, [this] { OnUnselectAll(); });
    CmdTarget::onUpdate(kUnselectAllCommand,
                        [this](ui::CmdUI& cmd) { cmd.enable(HasSelection()); });
    onCommand(kFilePrint, [this] { onFilePrint(); });
    onCommand(kFilePrintDirect, [this] { onFilePrint(); });
    onCommand(kFilePrintPreview, [this] { ShowPrintPreview(*this); });
}

CThumbnailView::~CThumbnailView() = default;

// Fails if the base cannot create the form or the template has no list control. In the second case
// m_list stays null, which is why many methods test it.
bool CThumbnailView::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!FormView::create(parent, controlId, context)) {
        return false;
    }
    QWidget* placeholder = control(kListId);
    if (placeholder == nullptr) {
        return false;
    }
    QWidget* form = placeholder->parentWidget();
    m_list = new ThumbnailList(this);  // owned by the form
    m_list->setParent(form);
    m_list->setObjectName(placeholder->objectName());
    if (QLayout* layout = form->layout()) {
        // replaceWidget hands back the old layout item, which the caller has to delete. The swap
        // must happen while the placeholder still exists, as it marks the place in the layout.
        delete layout->replaceWidget(placeholder, m_list, Qt::FindDirectChildrenOnly);
    }
    delete placeholder;
    // Owner data makes the list ask for text and images through onGetDispInfo instead of storing
    // them per item.
    m_list->setOwnerData(true);
    m_list->setDragEnabled(true);
    m_list->setFrameShape(QFrame::NoFrame);
    form->setGeometry(viewport()->rect());
    return true;
}

// Call this only after create has succeeded; the pointer is not checked.
ui::IconListCtrl& CThumbnailView::list() const {
    return *m_list;
}

// A slot outside the range, such as the -1 from RenderItem, gives a null image. The reference
// points into m_images and is good only until the slots are next rebuilt.
const QImage& CThumbnailView::slotImage(int slot) const {
    static const QImage none;
    return slot >= 0 && slot < static_cast<int>(m_images.size()) ? m_images[std::size_t(slot)]
                                                                 : none;
}

void CThumbnailView::onInitialUpdate() {
    // The cast checks nothing at run time, so the user data must really be an ITNController, set
    // before this call. Init runs ahead of the base method so that any update the base triggers
    // finds a ready controller.
    m_pController = static_cast<ITNController*>(userData());
    if (m_pController != nullptr) {
        m_pController->Init(this);
    }
    FormView::onInitialUpdate();
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, kListColor);
    m_list->setPalette(palette);
    ClearSelection();
    if (m_pController == nullptr) {
        return;
    }
    const int page = m_pController->GetCurrentPageIndex();
    const int item = page >= 0 ? m_pController->FindItem(page) : -1;
    if (item >= 0) {
        // The current page gets the focus and the selection anchor but is not selected, so the
        // view opens with an empty selection.
        m_list->setItemState(item, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
        m_list->ensureVisible(item);
        m_list->setSelectionAnchor(item);
    }
}

void CThumbnailView::onUpdate(ui::View* sender, long hint, ui::Object* hintObject) {
    if (m_pController != nullptr && m_list != nullptr) {
        // The order matters: the controller takes in the change first, RebuildList then reads the
        // new count and size from it, and the selection is restored last because the rebuild
        // removes all items.
        m_pController->OnUpdate(sender, hint, hintObject);
        RebuildList();
        m_pController->RestoreSelection(*this);
    }
    viewport()->update();
}

// Starts the list over from the controller's current size and count, then draws the first
// screenful ahead of time. Later items are drawn when the list asks for them.
void CThumbnailView::RebuildList() {
    if (m_pController == nullptr || m_list == nullptr) {
        return;
    }
    ui::WaitCursor wait;
    // With no slots RenderItem answers -1, so a request from the list during the rebuild draws
    // nothing.
    m_slots.clear();
    m_images.clear();
    const QSize cell = m_pController->GetThumbnailSize();
    m_list->deleteAllItems();
    m_list->setImageSize(cell);
    // The system's icon spacing counts only up to the limit: with a spacing of 75 and a cell 120
    // wide, columns are 43 + 120 = 163 apart.
    m_list->setIconSpacing(
        std::min(ui::systemMetrics(ui::SM_CXICONSPACING), kMaxIconGap) + cell.width(),
        std::min(ui::systemMetrics(ui::SM_CYICONSPACING), kMaxIconGap) + cell.height());
    m_list->setItemCountEx(m_pController->GetItemCount(),
                           ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    // Size, spacing and item count have to be set before this, since the visible count is worked
    // out from the rectangle of item 0.
    const int images = std::min(m_list->getItemCount(), GetVisibleItemCount());
    m_slots.assign(std::size_t(std::max(images, 0)), Slot{});
    m_images.assign(m_slots.size(), QImage());
    for (int i = 0; i < images; ++i) {
        RenderItem(i, m_pController->GetItemKey(i));
    }
}

// Item 0 stands for the size of every item. With items of 163 by 163 in a 500 by 400 viewport this
// gives (2 + 1) * (3 + 1) = 12. An empty list or an item without area gives 0, which also avoids
// dividing by zero.
int CThumbnailView::GetVisibleItemCount() const {
    if (m_list == nullptr || m_list->getItemCount() == 0) {
        return 0;
    }
    const ui::Rect item = m_list->getItemRect(0);
    const QRect client = m_list->viewport()->rect();
    if (item.width() <= 0 || item.height() <= 0) {
        return 0;
    }
    return (client.height() / item.height() + 1) * (client.width() / item.width() + 1);
}

bool CThumbnailView::IsItemShown(int item) const {
    if (m_list == nullptr || item < 0 || item >= m_list->getItemCount()) {
        return false;
    }
    const QRect client = m_list->viewport()->rect();
    // QRect's right and bottom are the last pixels inside, so 1 is added to get the exclusive
    // edges that ui::Rect uses.
    const ui::Rect sight{client.left(), client.top(), client.right() + 1, client.bottom() + 1};
    return sight.intersects(m_list->getItemRect(item));
}

// Expects an item of 0 or more. Answers -1 when there are no slots or no controller.
int CThumbnailView::RenderItem(int item, int key) {
    if (m_slots.empty() || m_pController == nullptr) {
        return -1;
    }
    const QPoint position = m_list->getItemPosition(item);
    // With 12 slots, item 14 lands in slot 2 and pushes out item 2, which is drawn again when it
    // is next asked for.
    const int slot = item % static_cast<int>(m_slots.size());
    Slot& held = m_slots[std::size_t(slot)];
    // The position compared here is the one before the scroll offset is taken off; the offset
    // matters only for the background below.
    if (held.item == item && held.position == position &&
        m_pController->IsThumbnailCurrent(item, key)) {
        return slot;
    }

    const QSize cell = m_pController->GetThumbnailSize();
    // A cell without width or height would give a null image that cannot be painted on, so at
    // least one pixel is used. The inner block ends its DC before a second one opens on the same
    // picture.
    QImage picture(cell.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    {
        ui::DC dc(picture);
        const QPoint scroll(m_list->horizontalScrollBar()->value(),
                            m_list->verticalScrollBar()->value());
        const QPoint at = position - scroll;
        CBkgndDrawer(m_list->viewport())
            .DrawRect(dc, ui::Rect{at.x(), at.y(), at.x() + cell.width(), at.y() + cell.height()},
                      m_pController->GetBackground(), kBackgroundColor);
    }
    QImage thumbnail;
    try {
        // The list's context: its background, against which pages are drawn, is white.
        QImage reference(1, 1, QImage::Format_RGB32);
        ui::DC dc(reference);
        thumbnail = m_pController->RenderThumbnail(dc, item, key);
    } catch (const std::exception&) {
        thumbnail = QImage();  // the slot shows only the background
    }
    if (!thumbnail.isNull()) {
        ui::DC dc(picture);
        // Centres the thumbnail: one of 120 by 90 in a cell of 120 by 160 goes to (0, 35). A
        // larger one gets negative offsets and loses its edges.
        dc.drawImage((cell.width() - thumbnail.width()) / 2,
                     (cell.height() - thumbnail.height()) / 2, thumbnail);
    }
    // The slot is marked only once the picture is finished. `held` refers into m_slots, so nothing
    // called since it was taken may resize that vector.
    held = Slot{item, position};
    m_images[std::size_t(slot)] = picture;
    return slot;
}

std::string CThumbnailView::GetItemLabel(int item, int key) const {
    const int number =
        m_pController != nullptr ? m_pController->GetPageNumber(item, key) : item + 1;
    return zoq::platform::formatMessage(zoq::platform::resourceString(kLabelString), {number});
}

// Fills in only what the mask asks for. The text is left untouched when the controller shows no
// labels.
void CThumbnailView::OnGetDispInfo(ui::IconDispInfo& info) {
    const int key = m_pController != nullptr ? m_pController->GetItemKey(info.item) : info.item;
    if ((info.mask & ui::LVIF_TEXT) != 0 && m_pController != nullptr &&
        m_pController->ShowsLabels()) {
        info.text = GetItemLabel(info.item, key);
    }
    if ((info.mask & ui::LVIF_IMAGE) != 0) {
        info.image = slotImage(RenderItem(info.item, key));
    }
}

// A negative item leaves the current page alone and only reports the selection. Rows the
// controller calls unselectable are left out of that report but stay selected in the list: rows 2,
// 3 and 5 with 3 unselectable are reported as 2 and 5.
void CThumbnailView::OnItemChanged(int item) {
    if (m_pController == nullptr) {
        return;
    }
    if (item >= 0) {
        m_pController->SetCurrentPage(item, m_pController->GetItemKey(item));
    }
    std::vector<int> selection;
    for (const int selected : m_list->selectedRows()) {
        if (m_pController->IsSelectable(selected, m_pController->GetItemKey(selected))) {
            selection.push_back(selected);
        }
    }
    m_pController->SetSelection(selection);
}

void CThumbnailView::OnDblClk(int item) {
    if (item >= 0 && m_pController != nullptr) {
        m_pController->OnItemActivate(item, m_pController->GetItemKey(item));
    }
}

void CThumbnailView::OnBeginDrag() {
    if (m_pController != nullptr) {
        m_pController->DoEditCommand(ITNController::kDrag);
    }
}

void CThumbnailView::OnRClick(QPoint screenPoint) {
    if (m_pController != nullptr) {
        m_pController->OnContextMenu(screenPoint);
    }
}

// Empties both sides: the list's selection and the one the controller keeps.
void CThumbnailView::ClearSelection() {
    if (m_list != nullptr) {
        m_list->clearSelectedItems();
    }
    if (m_pController != nullptr) {
        m_pController->SetSelection({});
    }
}

// Uses the list unchecked and relies on the update handler, which disables the command without a
// list. The controller is not told here; it learns of the change only through the list's
// onSelectionChanged.
void CThumbnailView::OnSelectAll() {
    m_list->selectAllItems();
    m_list->setFocus();
}

void CThumbnailView::OnUnselectAll() {
    m_list->clearSelectedItems();
    m_list->setFocus();
}

bool CThumbnailView::HasSelection() const {
    return m_list != nullptr && m_list->getSelectedCount() > 0;
}

// Prepares the page range, counted in list items. The dialog starts without a Selection choice,
// which is offered and preselected only for a real print job with something selected.
bool CThumbnailView::onPreparePrinting(ui::PrintInfo& info) {
    auto dialog = std::make_unique<CQVPrintDialog>(
        false, ui::PD_NOSELECTION | ui::PD_USEDEVMODECOPIESANDCOLLATE | ui::PD_HIDEPRINTTOFILE);
    dialog->setOptionsTemplate(CQVPrintDialog::kOptionsTemplate);
    info.dialog = std::move(dialog);
    info.dialog->minPage = 1;
    // An empty list still gets the range 1 to 1, so the maximum never falls below the minimum.
    info.dialog->maxPage = std::max(m_list != nullptr ? m_list->getItemCount() : 0, 1);
    const int selected = m_list != nullptr ? m_list->getSelectedCount() : 0;
    if (selected > 0) {
        if (m_pController != nullptr) {
            const int first = m_list->getNextItem(-1, ui::LVNI_SELECTED);
            info.currentPage =
                m_pController->GetPageNumber(first, m_pController->GetItemKey(first));
        }
        if (!info.preview) {
            info.dialog->flags &= ~ui::PD_NOSELECTION;
            info.dialog->flags |= ui::PD_SELECTION;
        }
    }
    // A preview shows every page without asking.
    if (info.preview) {
        info.dialog->fromPage = info.dialog->minPage;
        info.dialog->toPage = info.dialog->maxPage;
        return true;
    }
    if (!doPreparePrinting(info)) {
        return false;
    }
    // If the user kept Selection, the range counts positions within the selection, not page
    // numbers: 3 selected out of 40 print as 1 to 3.
    if ((info.dialog->flags & ui::PD_SELECTION) != 0) {
        info.dialog->fromPage = 1;
        info.dialog->toPage = selected;
    }
    return true;
}

void CThumbnailView::onPrint(ui::DC& dc, ui::PrintInfo& info) {
    if (m_pController != nullptr) {
        m_pController->Print(dc, info);
    }
}

void CThumbnailView::resizeEvent(QResizeEvent* event) {
    FormView::resizeEvent(event);
    if (m_list == nullptr) {
        return;
    }
    // The form is resized before the visible count is taken, so that the count can reflect the new
    // size.
    m_list->parentWidget()->setGeometry(viewport()->rect());
    // A window that grew since the rebuild shows more items than there are
    // slots: make room for them, so a screenful is still drawn once.
    const int images = std::min(m_list->getItemCount(), GetVisibleItemCount());
    // Slots are only added here, never given up when the window shrinks. A new count changes the
    // slot of an item, for example item 14 from slot 2 of 12 to slot 14 of 20, so all slots are
    // emptied and the list is asked to redraw.
    if (images > static_cast<int>(m_slots.size())) {
        m_slots.assign(std::size_t(images), Slot{});
        m_images.assign(m_slots.size(), QImage());
        m_list->redrawItems();
    }
}
