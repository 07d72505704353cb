/*
 * Keeps one page of a page set on show and holds the tool bar's boxes, the view's zoom, the
 * selection and the document in step with it. Page moves go through
 * PageSetHandler::SetCurrentIndex, which refuses a bad index and empties the selection;
 * RefreshPage then carries the new index to the document and the page box and repaints. In the
 * other direction, PageSetChanged copies the document's pages and index into the handler. The
 * current row of the zoom box doubles as the fit mode: FitZoom reads it, so a fixed zoom holds
 * only once the box has left the two fit rows.
 */
#include "scrivo/views/CInkPageFrame.h"

#include <QComboBox>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumcore/files/CachedPage.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/pad/PadPage.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"
#include "platform/log/Log.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/ToolBar.h"
#include "quenby/client/QuenbyClient.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/views/CPageDrawer.h"

namespace ui = zoq::platform::ui;
namespace com = zoq::platform::com;
namespace client = quenby::client;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkPageFrame, CChildFrame)

namespace {

constexpr zoq::platform::log::Category kPageLog{"zoq.scrivo.page"};

constexpr int kPageBoxWidth = 50;
constexpr int kZoomBoxWidth = 100;
constexpr int kDropHeight = 150;

// Gives 0 when the conversion refuses the length; GetPageExtent takes a 0 as the sign to use its
// fallback size.
int Round(float cm) {
    int units = 0;
    return CPageDrawer::ToUnits(cm, units) ? units : 0;
}

std::string ZoomText(float zoom) {
    // The percent is cut, not rounded: a zoom of 1.414 shows as 141. ShowZoom searches the rows
    // for this exact text, so the presets must be written by this same function.
    return zoq::platform::formatMessage(
        zoq::platform::resourceString(CInkPageFrame::kZoomFormatString),
        {static_cast<int>(zoom * 100)});
}

bool SameText(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

QComboBox* MakeBox(int width) {
    auto* box = new QComboBox;  // the tool bar takes it
    box->setEditable(true);
    // Without NoInsert, Qt would add typed text as a new row, and row n - 1 of the page box would
    // no longer stand for page n.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(width);
    // Turns a drop height in pixels into rows: with a 16 pixel font, 150 / 16 gives 9. The inner
    // max guards the division, the outer one keeps at least one row.
    box->setMaxVisibleItems(std::max(1, kDropHeight / std::max(1, box->fontMetrics().height())));
    return box;
}

}  // namespace

void RegisterPageFrameClasses() {
    ui::RuntimeClass::registerClass(CInkPageFrame::classObject);
    ui::RuntimeClass::registerClass(CInkPageView::classObject);
}

// --- PageSetHandler -------------------------------------------------------------

CInkPageFrame::PageSetHandler::PageSetHandler(CSelectionSet* selection) : m_pSelection(selection) {
    // One empty letter page stands in until SetPageSet is called, so the page count starts at 1
    // and index 0 is valid.
    m_pageSet.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 0));
}

CInkPageFrame::PageSetHandler::~PageSetHandler() = default;

void CInkPageFrame::PageSetHandler::SetPageSet(const Lumora::PageSet& pageSet, int index,
                                               const PageLocator& locator) {
    // The index is stored as it comes. GetCurrentItem and GetCurrentPage test it at each call and
    // fall back to a null handle or an empty page.
    m_pageSet = pageSet;
    m_nCurrent = index;
    m_locator = locator;
}

Lumora::Handle<DataModelItem> CInkPageFrame::PageSetHandler::GetCurrentItem() const {
    return IsValidIndex(m_nCurrent) ? m_locator.getItem(m_nCurrent)
                                    : Lumora::Handle<DataModelItem>();
}

bool CInkPageFrame::PageSetHandler::IsValidIndex(int index) const {
    return index >= 0 && index < m_pageSet.pageCount();
}

Lumora::Page CInkPageFrame::PageSetHandler::GetCurrentPage() const {
    return IsValidIndex(m_nCurrent) ? m_pageSet.pageAt(m_nCurrent)
                                    : Lumora::Page(Lumora::PageSize::_letterSize, 0);
}

bool CInkPageFrame::PageSetHandler::SetCurrentIndex(int index) {
    if (index == m_nCurrent || !IsValidIndex(index)) {
        return false;
    }
    if (m_pSelection != nullptr) {
        // The selection holds stroke indices of the old page, which would mean other strokes on
        // the new one, so it is emptied before the index moves.
        m_pSelection->Clear();
    }
    m_nCurrent = index;
    return true;
}

// --- CInkPageFrame --------------------------------------------------------------

CInkPageFrame::CInkPageFrame() : m_pPageSetHandler(std::make_unique<PageSetHandler>(&m_selection)) {
    // m_selection is declared after the handler and is not built yet when the handler gets its
    // address; the handler's constructor may store that pointer but not use it.
    RegisterHandlers();
}

CInkPageFrame::~CInkPageFrame() = default;

void CInkPageFrame::SetPageSetHandler(std::unique_ptr<PageSetHandler> handler) {
    // Destroys the old handler, so a pointer taken earlier from GetPageSetHandler() is dead after
    // this. The boxes are not synced here; that waits for the next SyncPageControls.
    m_pPageSetHandler = std::move(handler);
}

void CInkPageFrame::RegisterHandlers() {
    // These helpers look the handler up at each call, so the commands keep working after
    // SetPageSetHandler replaces it. The page commands need no range test of their own: previous
    // on the first page asks for -1, which SetCurrentIndex refuses.
    auto hasPages = [this] { return m_pPageSetHandler && m_pPageSetHandler->GetPageCount() > 0; };
    auto current = [this] { return m_pPageSetHandler ? m_pPageSetHandler->GetCurrentIndex() : 0; };
    auto count = [this] { return m_pPageSetHandler ? m_pPageSetHandler->GetPageCount() : 0; };
    onCommand(kFirstPage, [this] { GoToIndex(0); });
    onCommand(kPrevPage, [this, current] { GoToIndex(current() - 1); });
    onCommand(kNextPage, [this, current] { GoToIndex(current() + 1); });
    onCommand(kLastPage, [this, count] { GoToIndex(count() - 1); });
    onUpdate(kFirstPage, [=](ui::CmdUI& cmd) { cmd.enable(hasPages() && current() > 0); });
    onUpdate(kPrevPage, [=](ui::CmdUI& cmd) { cmd.enable(hasPages() && current() > 0); });
    onUpdate(kNextPage, [=](ui::CmdUI& cmd) { cmd.enable(hasPages() && current() < count() - 1); });
    onUpdate(kLastPage, [=](ui::CmdUI& cmd) { cmd.enable(hasPages() && current() < count() - 1); });
    onCommand(kZoomIn, [this] { OnZoomIn(); });
    onCommand(kZoomOut, [this] { OnZoomOut(); });
    onUpdate(kZoomIn, [this](ui::CmdUI& cmd) {
        const CInkPageView* view = GetPageView();
        cmd.enable(view != nullptr && view->GetZoom() < kMaxZoom);
    });
    onUpdate(kZoomOut, [this](ui::CmdUI& cmd) {
        const CInkPageView* view = GetPageView();
        cmd.enable(view != nullptr && view->GetZoom() > kMinZoom);
    });
    onCommand(kGoToPage, [this] {
        if (!m_pPageSetHandler) {
            return;
        }
        CGoToPageDlg dialog(m_pPageSetHandler->GetPageCount(), m_pPageSetHandler->GetCurrentIndex(),
                            this);
        if (dialog.doModal() == ui::IDOK) {
            GoToIndex(dialog.GetPageIndex());
        }
    });
    onUpdate(kGoToPage, [count](ui::CmdUI& cmd) { cmd.enable(count() > 1); });
    onCommand(kZoomBox, [this] {
        if (m_pZoomBox != nullptr) {
            m_pZoomBox->setFocus();
        }
    });
    onUpdate(kZoomBox, [](ui::CmdUI& cmd) { cmd.enable(true); });
    onUpdate(kSplitInk,
             [this](ui::CmdUI& cmd) { cmd.enable(GetCurrentPage().scribbleCount() > 1); });
    onCommand(kHideInk, [this] { OnHideInk(); });
    onUpdate(kHideInk, [this](ui::CmdUI& cmd) { cmd.enable(!GetSelection().IsEmpty()); });
}

void CInkPageFrame::SetupToolbarButtons() {
    // Runs from create(), not from the constructor, so an override in a subclass takes effect and
    // can put its own windows in the map.
    m_buttonWindows = {{kGoToPage, MakeBox(kPageBoxWidth)}, {kZoomBox, MakeBox(kZoomBoxWidth)}};
}

bool CInkPageFrame::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    SetupToolbarButtons();
    auto toolBar = std::make_unique<ui::ToolBar>(this);
    for (const auto& [id, window] : m_buttonWindows) {
        toolBar->setButtonWindow(id, window);
        auto* box = qobject_cast<QComboBox*>(window);
        // Other windows in the map still go into the tool bar; only the two boxes get the
        // selection handling below.
        if (box == nullptr || (id != kGoToPage && id != kZoomBox)) {
            continue;
        }
        // A choice in a box goes to the frame as its command does.
        const unsigned boxId = id;
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so ShowZoom
        // and SyncPageControls can move the boxes without coming back here.
        QObject::connect(box, qOverload<int>(&QComboBox::activated), this, [this, boxId] {
            boxId == kGoToPage ? OnPageBoxSelected() : OnZoomBoxSelected();
        });
    }
    // Set before the tool bar loads, so that a notice about a created box raised during the load
    // already finds its handler, which is where the boxes get their rows.
    toolBar->setWindowNotify([this](unsigned id, int code, QWidget* window) {
        OnToolbarControlNotify(window, code, id);
    });
    if (!toolBar->loadToolBar(kToolBar)) {
        return false;
    }
    // Until here the unique_ptr destroys the tool bar if loading fails; from now on it belongs to
    // the frame as its Qt parent.
    m_wndToolBar = toolBar.release();
    addTopBar(m_wndToolBar);
    return CChildFrame::create(parent, controlId, context);
}

bool CInkPageFrame::onCreateClient(ui::CreateContext* context) {
    if (!CChildFrame::onCreateClient(context)) {
        return false;
    }
    if (ui::View* view = activeView()) {
        // The view casts its user data straight back to IInkPageController*. That is a virtual
        // base, whose address can differ from `this`, so exactly this pointer type has to be
        // stored.
        view->setUserData(static_cast<CInkPageView::IInkPageController*>(this));
    }
    return true;
}

CInkPageView* CInkPageFrame::GetPageView() const {
    // Null while there is no active view or when it is of another class; callers have to test for
    // it.
    return dynamic_cast<CInkPageView*>(activeView());
}

bool CInkPageFrame::OnToolbarControlNotify(QWidget* control, int code, unsigned id) {
    if (id != kGoToPage && id != kZoomBox) {
        return false;
    }
    auto* box = qobject_cast<QComboBox*>(control);
    if (code == kBoxCreated) {
        if (id == kGoToPage) {
            m_pPageBox = box;
            SyncPageControls();
        } else {
            m_pZoomBox = box;
            m_pZoomBox->addItem(
                QString::fromStdString(zoq::platform::resourceString(kFitWidthString)));
            // The row numbers are noted as the rows go in: in an empty box, fit width is 0, fit
            // height is 1 and the presets follow from 2.
            m_nFitWidthItem = m_pZoomBox->count() - 1;
            m_pZoomBox->addItem(
                QString::fromStdString(zoq::platform::resourceString(kFitHeightString)));
            m_nFitHeightItem = m_pZoomBox->count() - 1;
            for (const int preset : kPresets) {
                // The percent also travels as item data, so OnZoomBoxSelected need not parse the
                // translated text.
                m_pZoomBox->addItem(QString::fromStdString(ZoomText(float(preset) / 100)), preset);
            }
            if (const CInkPageView* view = GetPageView()) {
                ShowZoom(view->GetZoom());
            }
        }
        return true;
    }
    if (code == kBoxEnter && box != nullptr && !box->currentText().isEmpty()) {
        id == kGoToPage ? OnPageBoxEnter() : OnZoomBoxEnter();
    }
    return true;
}

void CInkPageFrame::OnPageBoxEnter() {
    // Page numbers are typed from 1 and indices count from 0: "3" asks for index 2. Text that is
    // no number gives 0, so index -1, which is refused.
    const int n = std::atoi(m_pPageBox->currentText().toStdString().c_str());
    if (m_pPageSetHandler && m_pPageSetHandler->SetCurrentIndex(n - 1)) {
        m_pPageBox->setCurrentIndex(n - 1);
        RefreshPage();
        return;
    }
    // A refused entry, the current page's own number included, is replaced by the number of the
    // page on show.
    m_pPageBox->setCurrentIndex(m_pPageSetHandler ? m_pPageSetHandler->GetCurrentIndex() : 0);
}

void CInkPageFrame::OnZoomBoxEnter() {
    CInkPageView* view = GetPageView();
    if (view == nullptr) {
        return;
    }
    const std::string text = m_pZoomBox->currentText().toStdString();
    if (SameText(text, zoq::platform::resourceString(kFitWidthString))) {
        // The row has to be current before ApplyFit, because FitZoom takes the fit mode from it.
        m_pZoomBox->setCurrentIndex(m_nFitWidthItem);
        ApplyFit();
        return;
    }
    if (SameText(text, zoq::platform::resourceString(kFitHeightString))) {
        m_pZoomBox->setCurrentIndex(m_nFitHeightItem);
        ApplyFit();
        return;
    }
    float zoom = view->GetZoom();
    const int v = std::atoi(text.c_str());
    // The limits are the first and last preset, 25 and 1000, so kPresets has to stay in rising
    // order. Text that is no number reads as 0 and is refused too.
    if (v < kPresets[0] || v > kPresets[std::size(kPresets) - 1]) {
        ui::messageBox(zoq::platform::resourceString(kBadZoomString), ui::MB_OK, {}, this);
        m_pZoomBox->setFocus();
    } else {
        zoom = float(v) * 0.01f;
    }
    // After a refused entry `zoom` is still the view's own, so this only writes the true value
    // back into the box.
    ApplyZoom(zoom);
}

void CInkPageFrame::OnPageBoxSelected() {
    GoToIndex(m_pPageBox->currentIndex());
}

void CInkPageFrame::OnZoomBoxSelected() {
    const int index = m_pZoomBox->currentIndex();
    if (index == m_nFitWidthItem || index == m_nFitHeightItem) {
        ApplyFit();
        return;
    }
    if (CInkPageView* view = GetPageView()) {
        // The box already shows the chosen row, so only the view is told. The data is a percent:
        // 200 becomes a zoom of 2.
        view->SetZoom(float(m_pZoomBox->itemData(index).toInt()) * 0.01f);
    }
}

void CInkPageFrame::GoToIndex(int index) {
    if (m_pPageSetHandler && m_pPageSetHandler->SetCurrentIndex(index)) {
        RefreshPage();
    }
}

void CInkPageFrame::ShowZoom(float zoom) {
    if (m_pZoomBox == nullptr) {
        return;
    }
    const QString text = QString::fromStdString(ZoomText(zoom));
    const int index = m_pZoomBox->findText(text);
    if (index >= 0) {
        m_pZoomBox->setCurrentIndex(index);
        return;
    }
    // Leaving every row ends a fit, since FitZoom acts only on the two fit rows. The text comes
    // second because clearing the row also clears the edit field.
    m_pZoomBox->setCurrentIndex(-1);
    m_pZoomBox->setEditText(text);
}

void CInkPageFrame::ApplyZoom(float zoom) {
    // The box goes first: SetZoom changes the scroll sizes, and a resize that followed with a fit
    // row still current would put the fitted zoom back.
    ShowZoom(zoom);
    if (CInkPageView* view = GetPageView()) {
        view->SetZoom(zoom);
    }
}

void CInkPageFrame::OnZoomIn() {
    if (const CInkPageView* view = GetPageView()) {
        // Two steps about double the zoom: 1 goes to 1.414 and then to 1.999. Near the end the
        // limit cuts the step, so 8 goes to 10 and not to 11.3.
        ApplyZoom(std::min(view->GetZoom() * 1.414f, kMaxZoom));
    }
}

void CInkPageFrame::OnZoomOut() {
    if (const CInkPageView* view = GetPageView()) {
        ApplyZoom(std::max(view->GetZoom() * 0.707f, kMinZoom));
    }
}

void CInkPageFrame::ApplyFit() {
    CInkPageView* view = GetPageView();
    QSize extent;
    if (view != nullptr && view->GetClientExtent(extent)) {
        FitZoom(extent);
    }
}

void CInkPageFrame::FitZoom(QSize clientExtent) {
    if (m_pZoomBox == nullptr || !m_pPageSetHandler) {
        return;
    }
    const QSize page = GetPageExtent();
    // With a preset or no row current nothing is done, so a fixed zoom survives resizes and page
    // changes.
    const int selected = m_pZoomBox->currentIndex();
    float zoom = 0;
    if (selected == m_nFitWidthItem && page.width() > 0) {
        // Both widths are in page units, the client's measured at zoom 1, so the quotient is the
        // zoom itself: a client 1700 units wide over a page of 850 gives 2.
        zoom = float(clientExtent.width()) / float(page.width());
    } else if (selected == m_nFitHeightItem && page.height() > 0) {
        zoom = float(clientExtent.height()) / float(page.height());
    } else {
        return;
    }
    if (CInkPageView* view = GetPageView(); view != nullptr && zoom > 0) {
        // Calls the view directly, because ApplyZoom would move the box to a preset or to plain
        // text and so end the fit.
        view->SetZoom(zoom);
    }
}

void CInkPageFrame::SyncPageControls() {
    if (m_pPageBox != nullptr) {
        const int count = m_pPageSetHandler ? m_pPageSetHandler->GetPageCount() : 0;
        const int current = m_pPageSetHandler ? m_pPageSetHandler->GetCurrentIndex() : -1;
        auto* doc =
            activeView() != nullptr ? dynamic_cast<CInkAppDoc*>(activeView()->document()) : nullptr;
        // After a page move the document learns the index here, before RefreshPage tells the other
        // views. After PageSetChanged both already agree and nothing is written.
        if (m_pPageSetHandler && doc != nullptr && doc->GetCurrentPageIndex() != current) {
            doc->SetCurrentPageIndex(current);
        }
        // Grow or shrink at the end: a long list is never filled again.
        while (m_pPageBox->count() > count) {
            m_pPageBox->removeItem(m_pPageBox->count() - 1);
        }
        // Row n - 1 holds the number n, so only the missing tail is added: going from 5 pages to 7
        // appends 6 and 7.
        for (int n = m_pPageBox->count() + 1; n <= count; ++n) {
            m_pPageBox->addItem(QString::number(n));
        }
        if (current >= 0 && current < count) {
            m_pPageBox->setCurrentIndex(current);
        } else {
            m_pPageBox->setCurrentIndex(-1);
            m_pPageBox->setEditText(QString());
        }
    }
    // Pages of one set can differ in size, so a fit is worked out again for the page that is now
    // current.
    ApplyFit();
}

void CInkPageFrame::RefreshPage() {
    SyncPageControls();
    CInkPageView* view = GetPageView();
    if (view != nullptr) {
        view->viewport()->update();
    }
    if (auto* doc = view != nullptr ? dynamic_cast<CInkAppDoc*>(view->document()) : nullptr) {
        // This view goes along as the sender, having been repainted directly above.
        doc->updateAllViews(view, 0, nullptr);
    }
}

bool CInkPageFrame::ViewInitialized(CInkPageView*) {
    if (m_pZoomBox != nullptr) {
        // Only chooses the row; the zoom itself follows with the next FitZoom, from a page sync or
        // a resize.
        m_pZoomBox->setCurrentIndex(m_nFitWidthItem);
    }
    return true;
}

void CInkPageFrame::PageSetChanged(ui::View*, long, ui::Object*) {
    if (!m_pPageSetHandler) {
        return;
    }
    if (auto* doc = activeView() != nullptr ? dynamic_cast<CInkAppDoc*>(activeView()->document())
                                            : nullptr) {
        // Pages, index and locator are replaced in one call, as the index has a meaning only for
        // the set and locator it came with.
        m_pPageSetHandler->SetPageSet(doc->GetPageSet(), doc->GetCurrentPageIndex(),
                                      doc->GetPageLocator());
    }
    SyncPageControls();
}

Lumora::Page CInkPageFrame::GetCurrentPage() {
    return m_pPageSetHandler ? m_pPageSetHandler->GetCurrentPage()
                             : Lumora::Page(Lumora::PageSize::_letterSize, 0);
}

QSize CInkPageFrame::GetPageExtent() {
    if (!m_pPageSetHandler || m_pPageSetHandler->GetPageCount() == 0) {
        return {100, 100};
    }
    const Lumora::PageSize size = GetCurrentPage().getPageSize();
    const int cx = Round(size.width());
    const int cy = Round(size.height());
    // A zero side would leave the view a mapping with no extent and FitZoom nothing to divide by,
    // so both sides fall back together.
    return cx == 0 || cy == 0 ? QSize(100, 100) : QSize(cx, cy);
}

bool CInkPageFrame::HasPages() {
    return m_pPageSetHandler &&
           m_pPageSetHandler->IsValidIndex(m_pPageSetHandler->GetCurrentIndex());
}

bool CInkPageFrame::SelectInRect(const ui::Rect& rect) {
    // The view passes page units, while the strokes are matched in centimetres.
    const float k = CPageDrawer::s_fCmPerUnit;
    const Lumora::BoundingBox box(float(rect.left) * k, float(rect.top) * k, float(rect.right) * k,
                                  float(rect.bottom) * k);
    CSelectionSet& selection = GetSelection();
    // A copy, not a reference, as SelectInBox changes the list; a drag that leaves the same
    // strokes selected then costs no refresh.
    const std::vector<int> before = selection.GetSelectedIndices();
    const int result = selection.SelectInBox(GetCurrentPage(), box);
    if (selection.GetSelectedIndices() != before) {
        OnSelectionChanged();
        RefreshPage();
    }
    return result != 0;
}

ui::Rect CInkPageFrame::GetSelectionRect() {
    ui::Rect rect;
    CPageDrawer::ToUnits(GetSelection().GetBounds(), 0, rect);
    return rect;
}

std::string CInkPageFrame::GetPageDamage() {
    if (!HasPages()) {
        return {};
    }
    const std::string why = Lumora::pageDamage(GetCurrentPage());
    if (why.empty()) {
        return {};
    }
    const int current = m_pPageSetHandler->GetCurrentIndex();
    const PageLocator locator = m_pPageSetHandler->GetPageLocator();
    const Lumora::Handle<DataModelItem> item = locator.getItem(current);
    const std::string name = item ? item->getName() : std::string();
    const std::int32_t number = locator.getPageNumber(current) + 1;
    // The view asks on each repaint. The set lets a name and page number through once, so the log
    // gets one line per damaged page of this frame.
    if (m_reportedDamage.insert({name, number}).second) {
        zoq::platform::log::warning(kPageLog, "notebook \"", name, "\" page ", number,
                                    " cannot be read: ", why);
    }
    // Should the formatted message come out empty, the bare reason is returned, because an empty
    // text would tell the view that the page can be drawn.
    std::string text = zoq::platform::formatMessage(
        zoq::platform::resourceString(kDamagedPageString), {number, name, why});
    return text.empty() ? why : text;
}

const QImage* CInkPageFrame::GetPageBitmap() {
    auto* doc =
        activeView() != nullptr ? dynamic_cast<CInkAppDoc*>(activeView()->document()) : nullptr;
    return doc != nullptr ? doc->GetBackgroundBitmap() : nullptr;
}

void CInkPageFrame::OnHideInk() {
    if (ui::messageBox(zoq::platform::resourceString(kHideAskString), ui::MB_OKCANCEL, {}, this) ==
        ui::IDOK) {
        HideSelectedInk();
    }
}

void CInkPageFrame::HideSelectedInk() {
    if (!m_pPageSetHandler) {
        return;
    }
    const Lumora::Handle<ArchivePad> pad(m_pPageSetHandler->GetCurrentItem());
    const std::int32_t pageIndex = Lumora::PadPage(GetCurrentPage()).getPageIndex();
    // The current item may be a notebook instead of a pad, and a page index of -1 also means there
    // is nothing to hide; both end without a message.
    if (!pad || pageIndex == -1) {
        return;
    }
    auto fail = [this] {
        ui::messageBox(zoq::platform::resourceString(kHideFailedString), ui::MB_OK, {}, this);
    };
    std::shared_ptr<client::Application> application;
    std::shared_ptr<client::Archive> archive;
    std::vector<client::PadEntry> pads;
    // Evaluation stops at the first failed step, so each call runs only on an object that the step
    // before it has delivered.
    if (com::FAILED(client::Application::Create(&application)) || !application ||
        com::FAILED(application->get_Archive(&archive)) || !archive ||
        com::FAILED(archive->ListPads(&pads))) {
        fail();
        return;
    }
    for (const client::PadEntry& entry : pads) {
        if (entry.padNo != pad->getPadNumber()) {
            continue;
        }
        const std::vector<int> indices = GetSelection().GetSelectedIndices();
        const com::HRESULT hidden = entry.pad->HideInk(
            pageIndex,
            com::Variant::fromI4Array(std::vector<std::int32_t>(indices.begin(), indices.end())));
        // Stricter than FAILED(): another success code such as S_FALSE also counts as a failure,
        // and the selection then stays for another try.
        if (hidden != com::S_OK) {
            fail();
        } else {
            GetSelection().Clear();
            RefreshPage();
        }
        return;
    }
}
