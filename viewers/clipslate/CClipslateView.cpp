/*
 * Shows the document's page in a scrolling window and lets the user select, move, draw, recolour,
 * highlight, copy, save and launch its ink. Three coordinate systems meet here: ink in
 * centimetres, document pixels at the current zoom (selection and band), and client pixels, which
 * are document pixels less the scroll position. Mouse and command handlers change the page's ink
 * directly, mark the document modified and ask for a repaint; paintEvent then draws the page off
 * screen, presents it and lays frame, band and unfinished stroke on top. selection_ decides
 * whether selRect_ and selScribbles_ count, and the walker's m_scale ties pixels to centimetres.
 */
#include "viewers/clipslate/CClipslateView.h"

#include <QAction>
#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "export/lumcoreexp/JPEG.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/model/Color.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Stroke.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/TempFolders.h"
#include "platform/process/Process.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/gdi/SystemLook.h"
#include "viewers/clipslate/BitmapFile.h"
#include "viewers/clipslate/CClipslateApp.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/LaunchList.h"
#include "viewers/clipslate/ScribbleClipboard.h"

namespace ui = zoq::platform::ui;
using Lumora::BoundingBox;
using Lumora::InkArray;
using Lumora::Scribble;

ZOQ_UI_IMPLEMENT_CREATABLE(CClipslateView, zoq::platform::ui::ScrollView)

const std::array<std::array<unsigned char, 8>, 3> CClipslateView::kAntRows = {{
    {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},
    {0x66, 0x99, 0x99, 0x66, 0x66, 0x99, 0x99, 0x66},
    {0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC},
}};

namespace {

constexpr Canvas::COLORREF kWhite = 0xFFFFFF;
// The two factors are reciprocals, so one step out undoes one step in up to float rounding, and
// two steps in come to about twice the size.
constexpr float kZoomIn = 1.414f;
constexpr float kZoomOut = 0.70721358f;
// White pixels around the ink of a picture, and the widest pen a picture
// makes room for.
constexpr int kImageMargin = 4;
constexpr double kMaxImagePen = 512.0;

// One hook serves all views of the process. Unless it is replaced it moves the real cursor, which
// TrackBand and ContinueStroke use to hold it at the window's edge.
std::function<void(QPoint)>& cursorHook() {
    static std::function<void(QPoint)> hook = [](QPoint global) { QCursor::setPos(global); };
    return hook;
}

// Red goes into the lowest byte: red 0x11, green 0x22 and blue 0x33 give 0x332211. paintEvent and
// ChangeScribbleColor take the value apart in the same order.
Canvas::COLORREF toColorRef(QColor c) {
    return static_cast<Canvas::COLORREF>(c.red()) | static_cast<Canvas::COLORREF>(c.green()) << 8 |
           static_cast<Canvas::COLORREF>(c.blue()) << 16;
}

Canvas::COLORREF toColorRef(const Lumora::Color& c) {
    return static_cast<Canvas::COLORREF>(c.getRedValue()) |
           static_cast<Canvas::COLORREF>(c.getGreenValue()) << 8 |
           static_cast<Canvas::COLORREF>(c.getBlueValue()) << 16;
}

// Casting a double that does not fit an int is undefined, so the value is clamped first: 3e9
// becomes INT_MAX. NaN would pass through the clamp and is turned into 0 before it. The cast cuts
// fractions towards zero.
int saturate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

// 2 × 2 checks, one pixel further on per brush; set bits are drawn dark.
QBrush antBrush(const std::array<unsigned char, 8>& rows) {
    QImage image(8, 8, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The highest bit of a row is its leftmost pixel, hence the shift by 7 - x.
            image.setPixel(x, y, (rows[static_cast<std::size_t>(y)] >> (7 - x)) & 1U);
        }
    }
    return QBrush(QPixmap::fromImage(image));
}

// The page's scribbles as a list of shared handles.
InkArray<Scribble> scribblesOf(const Lumora::Page& page) {
    InkArray<Scribble> list;
    for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
        list.add(page.scribbleAt(i));
    }
    return list;
}

// Whether `inner` lies wholly inside `outer`.
bool within(const ui::Rect& inner, const ui::Rect& outer) {
    // Shared edges count as inside: 10 to 20 lies within 10 to 30, since the intersection is again
    // 10 to 20.
    return inner.intersected(outer) == inner;
}

}  // namespace

CClipslateView::CClipslateView() {
    onCommand(ID_SELECT_TOOL, [this] { OnSelectTool(); });
    onCommand(ID_PEN_TOOL, [this] { OnPenTool(); });
    onCommand(ID_ZOOM_IN, [this] { OnZoomIn(); });
    onCommand(ID_ZOOM_OUT, [this] { OnZoomOut(); });
    onCommand(ID_INK_COLOR, [this] { OnInkColor(); });
    onCommand(ID_INK_WIDTH, [this] { OnInkWidth(); });
    onCommand(ID_INK_HIGHLIGHT, [this] { OnInkHighlight(); });
    for (const unsigned id : {ID_EDIT_COPY, ID_EDIT_COPY_ALT}) {
        onCommand(id, [this] { OnEditCopy(); });
    }
    for (const unsigned id : {ID_EDIT_CUT, ID_EDIT_CUT_ALT}) {
        onCommand(id, [this] { OnEditCut(); });
    }
    for (const unsigned id : {ID_EDIT_PASTE, ID_EDIT_PASTE_ALT}) {
        onCommand(id, [this] { OnEditPaste(); });
    }
    onCommand(ID_LAUNCH_REMINDER, [this] { OnLaunchReminder(); });
    for (const unsigned id : {ID_FILE_SAVE_AS, ID_FILE_SAVE_AS_ALT}) {
        onCommand(id, [this] { OnFileSaveAs(); });
    }
    // These commands get their enabled state from CommandEnabled through one shared handler. Save
    // As is not in the list, so the view gives it no update handler.
    for (const unsigned id :
         {ID_SELECT_TOOL, ID_PEN_TOOL, ID_INK_COLOR, ID_INK_WIDTH, ID_INK_HIGHLIGHT, ID_ZOOM_IN,
          ID_ZOOM_OUT, ID_LAUNCH_REMINDER, ID_EDIT_COPY, ID_EDIT_COPY_ALT, ID_EDIT_CUT,
          ID_EDIT_CUT_ALT, ID_EDIT_PASTE, ID_EDIT_PASTE_ALT}) {
        CmdTarget::onUpdate(id, [this](ui::CmdUI& cmd) { OnUpdateCommands(cmd); });
    }
    for (std::size_t i = 0; i < antBrushes_.size(); ++i) {
        antBrushes_[i] = antBrush(kAntRows[i]);
    }
}

CClipslateView::~CClipslateView() {
    // The timer's callback holds this pointer, so it has to stop before the view is gone.
    ui::killTimer(this, kSelectionTimer);
    walker_.Detach();
    if (ui::App* app = ui::App::instance(); app != nullptr && app->mainWindow() != nullptr) {
        // The message is posted and not sent, so the main window handles it later and must not
        // expect this view to exist still.
        ui::postMessage(app->mainWindow(), ui::registerMessage(kSlCloseChildMessage));
    }
}

void CClipslateView::setCursorHook(std::function<void(QPoint)> hook) {
    cursorHook() = std::move(hook);
}

bool CClipslateView::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!ScrollView::create(parent, controlId, context)) {
        return false;
    }
    // The viewport exists once the base class has succeeded, so the walker can be attached to it
    // and sized only now. resizeEvent keeps the size in step afterwards.
    walker_.Attach(viewport());
    walker_.SetSize(viewport()->width(), viewport()->height());
    // Without tracking, Qt reports moves only while a button is held, and UpdateCursor could not
    // change the cursor's shape as it passes over the selection.
    viewport()->setMouseTracking(true);
    return true;
}

void CClipslateView::onInitialUpdate() {
    ScrollView::onInitialUpdate();
    antPhase_ = 0;
    timer_ = false;
    selection_ = false;
    dragging_ = false;
    stroking_ = false;
    selHighlighted_ = false;
    zoomLevel_ = kStartZoom;
    // The scroll range comes from the page and the walker's scale, so it is set once the document
    // is there; the zoom handlers repeat it after each step.
    SetScrollSizesFromPage();
    OnSelectTool();
    // Opening a document leaves its whole ink on the clipboard: that is
    // what the program is for. No selection is shown.
    CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    const InkArray<Scribble> all = scribblesOf(doc->GetCurrentPage());
    // selRect_ is filled while selection_ stays false, so no frame is drawn and the commands that
    // need a selection stay disabled.
    selRect_ = BoxToPixelRect(UnionBound(all));
    CopyScribblesToClipboard(all);
}

CClipslateDoc* CClipslateView::GetDocument() const {
    return dynamic_cast<CClipslateDoc*>(document());
}

// Null when there is no application, no main window, or one of another class. Callers then fall
// back to pen width 1 and colour 0, which is black.
CMainFrame* CClipslateView::mainFrame() const {
    ui::App* app = ui::App::instance();
    return app != nullptr ? dynamic_cast<CMainFrame*>(app->mainWindow()) : nullptr;
}

void CClipslateView::PressButton(unsigned id, bool pressed) const {
    const CMainFrame* frame = mainFrame();
    if (frame == nullptr || frame->toolBar() == nullptr) {
        return;
    }
    if (QAction* action = frame->toolBar()->buttonAction(id); action != nullptr) {
        // An action has to be checkable before a checked state can show on it, so this comes
        // first.
        action->setCheckable(true);
        action->setChecked(pressed);
    }
}

// --- Conversions -----------------------------------------------------------

int CClipslateView::CmToPixels(float cm) const {
    // m_scale is pixels per hundredth of a centimetre. At scale 0.5, 1.25 cm is 62.5 pixels;
    // adding 0.5 and cutting the fraction gives 63. Going back with PixelsToCm, 63 pixels are 1.26
    // cm, so a round trip may differ by up to half a pixel.
    return saturate(static_cast<double>(cm) * 100 * static_cast<double>(walker_.m_scale) + 0.5);
}

double CClipslateView::PixelsToCm(int pixels) const {
    return pixels / static_cast<double>(walker_.m_scale) * 0.01;
}

ui::Rect CClipslateView::BoxToPixelRect(const BoundingBox& box) const {
    if (!box) {
        return {};
    }
    return {CmToPixels(box.lx()), CmToPixels(box.ly()), CmToPixels(box.ux()), CmToPixels(box.uy())};
}

// Brings a pixel rectangle into the unit InsideRule compares in. Fractions are cut towards zero,
// and the sides are not sorted here, so callers normalize the result.
ui::Rect CClipslateView::PixelRectToCm100(const Rect& rect) const {
    const auto cm100 = [this](int side) { return saturate(PixelsToCm(side) * 100); };
    return {cm100(rect.left), cm100(rect.top), cm100(rect.right), cm100(rect.bottom)};
}

// Scrolled down by 40, a document rectangle with its top at 100 is painted at 60.
ui::Rect CClipslateView::DocToClientRect(const Rect& rect) const {
    const QPoint origin = scrollPosition();
    return rect.offset(-origin.x(), -origin.y());
}

// Scribbles without a bound are passed over. The result tests as false when none has one, and
// callers check for that before they use its corners.
BoundingBox CClipslateView::UnionBound(const InkArray<Scribble>& scribbles) {
    BoundingBox box;
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        const BoundingBox bound = scribbles.at(i).bound();
        box = !box ? bound : (!bound ? box : Lumora::unionOf(box, bound));
    }
    return box;
}

// Never less than 1; a scribble without a display attribute counts as width 1.
int CClipslateView::MaxInkWidth(const InkArray<Scribble>& scribbles) {
    int widest = 1;
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        const auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribbles.at(i));
        if (look && look->getWidth() > widest) {
            widest = look->getWidth();
        }
    }
    return widest;
}

ui::Rect CClipslateView::GrowByInk(const Rect& rect, const InkArray<Scribble>& scribbles) const {
    // Half the pen is rounded up: width 1 grows the rectangle by 1 on each side, width 5 by 3. The
    // width is used as pixels at any zoom, unlike in InkImageRect, which scales it.
    const int half = (MaxInkWidth(scribbles) + 1) / 2;
    return rect.inflated(half, half);
}

// --- Painting --------------------------------------------------------------

void CClipslateView::DrawPage(const QRect& rect) {
    const QPoint origin = scrollPosition();
    // QRect's right and bottom are the last pixels inside, while ui::Rect ends one past them: a
    // QRect of width 10 at 0 has right 9 and becomes 0 to 10.
    const ui::Rect window{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    // Origin and clip must be set before anything is drawn. The clip is in document pixels,
    // whereas the rectangles given to FillRect below are in client pixels.
    walker_.SetOrigin(origin);
    walker_.SetClip(window.offset(origin.x(), origin.y()));
    // Around a page smaller than the window lies the dialog colour; the page is white.
    walker_.FillRect(window, toColorRef(ui::sysColor(ui::COLOR_3DFACE)));
    const QSize page = totalSize();
    walker_.FillRect(ui::Rect{0, 0, page.width(), page.height()}.offset(-origin.x(), -origin.y()),
                     kWhite);
    CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    Lumora::Page current = doc->GetCurrentPage();
    // Highlights are filled before the scribbles are visited, so that the ink lies on top of them.
    if (const auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(current)) {
        for (std::int32_t i = 0; i < highlights->highlightCount(); ++i) {
            const auto region = highlights->highlightAt(i);
            if (!region.isNull()) {
                walker_.FillBox(toColorRef(region->getColor()), region->bound());
            }
        }
    }
    current.visitScribbleSet(walker_);
}

void CClipslateView::paintEvent(QPaintEvent* event) {
    const QRect rect = event->rect();
    if (walker_.windowCanvas() == nullptr || rect.isEmpty()) {
        return;
    }
    DrawPage(rect);
    QPainter painter(viewport());
    // The canvas only borrows this local painter. It is handed over for Present and taken away
    // again below, so that no pointer to it is left when the function ends.
    walker_.windowCanvas()->setPainter(&painter);
    const QPoint origin = scrollPosition();
    walker_.Present(ui::Rect{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}.offset(
        origin.x(), origin.y()));
    walker_.windowCanvas()->setPainter(nullptr);

    // The overlays never enter the off-screen image, the clipboard or a file.
    if (selection_) {
        const Rect r = DocToClientRect(selRect_);
        const QBrush& brush = antBrushes_[static_cast<std::size_t>(shownPhase_)];
        // A fixed origin makes the four sides cut their dashes from one common pattern, so the
        // movement comes from the change of brush alone. The lower and right strips sit at minus 1
        // because the rectangle's end lies just outside it.
        painter.setBrushOrigin(0, 0);
        painter.fillRect(QRect(r.left, r.top, r.width(), 1), brush);
        painter.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), brush);
        painter.fillRect(QRect(r.left, r.top, 1, r.height()), brush);
        painter.fillRect(QRect(r.right - 1, r.top, 1, r.height()), brush);
    }
    if (banding_) {
        // Both ends are kept in document pixels and moved to the window only here. Normalizing
        // allows for a band pulled up or to the left.
        const QPoint a = bandAnchor_ - origin;
        const QPoint b = bandCorner_ - origin;
        QPen pen(Qt::black, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(a, b).normalized());
    }
    if (!strokeSegments_.empty()) {
        // The unfinished stroke is not on the page yet; its segments are client pixels drawn with
        // the frame's current pen. EndStroke clears them when the ink itself takes over.
        const CMainFrame* frame = mainFrame();
        const COLORREF c = frame != nullptr ? frame->inkColor() : 0;
        const int width = frame != nullptr ? frame->inkWidth() : 1;
        painter.setPen(QPen(QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                   static_cast<int>((c >> 16) & 0xFF)),
                            width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const auto& [from, to] : strokeSegments_) {
            painter.drawLine(from, to);
        }
    }
}

void CClipslateView::resizeEvent(QResizeEvent* event) {
    walker_.SetSize(viewport()->width(), viewport()->height());
    ScrollView::resizeEvent(event);
}

// --- Zoom and tools --------------------------------------------------------

void CClipslateView::SetScrollSizesFromPage() {
    const CClipslateDoc* doc = GetDocument();
    const double scale = walker_.m_scale;
    const int width = doc != nullptr ? doc->GetPageWidth() : 0;
    const int height = doc != nullptr ? doc->GetPageHeight() : 0;
    // Page sizes are hundredths of a centimetre, so multiplying by the scale gives pixels: 2159 at
    // scale 0.5 is 1079.5, cut to 1079. Without a document the range is empty. DrawPage paints the
    // white page in this same size.
    setScrollSizes(ui::MM_TEXT, QSize(saturate(std::trunc(width * scale)),
                                      saturate(std::trunc(height * scale))));
}

// Does nothing at the top level, so zoomLevel_ and the scale always change together.
void CClipslateView::OnZoomIn() {
    if (zoomLevel_ >= kMaxZoom) {
        return;
    }
    ++zoomLevel_;
    const float old = walker_.m_scale;
    walker_.m_scale = old * kZoomIn;
    // The ratio comes from the two stored scales, so the frame follows the scale really in use
    // after float rounding. A left edge at 100 moves to 141.
    const double ratio = static_cast<double>(walker_.m_scale) / old;
    selRect_ = {saturate(std::trunc(selRect_.left * ratio)),
                saturate(std::trunc(selRect_.top * ratio)),
                saturate(std::trunc(selRect_.right * ratio)),
                saturate(std::trunc(selRect_.bottom * ratio))};
    // update() only queues the repaint, so the new scroll sizes set next are in place when
    // painting happens.
    viewport()->update();
    SetScrollSizesFromPage();
}

// Mirrors OnZoomIn and stops at level 0. The selected scribbles need no change, since they are
// kept in centimetres; just the pixel frame is rescaled.
void CClipslateView::OnZoomOut() {
    if (zoomLevel_ <= 0) {
        return;
    }
    --zoomLevel_;
    const float old = walker_.m_scale;
    walker_.m_scale = old * kZoomOut;
    const double ratio = static_cast<double>(walker_.m_scale) / old;
    selRect_ = {saturate(std::trunc(selRect_.left * ratio)),
                saturate(std::trunc(selRect_.top * ratio)),
                saturate(std::trunc(selRect_.right * ratio)),
                saturate(std::trunc(selRect_.bottom * ratio))};
    viewport()->update();
    SetScrollSizesFromPage();
}

void CClipslateView::OnSelectTool() {
    penTool_ = false;
    PressButton(ID_SELECT_TOOL, true);
    PressButton(ID_PEN_TOOL, false);
}

// The pen works without a selection, so the frame goes; going back to the select tool leaves the
// selection state as it is. The two buttons are switched by hand to show one pressed at a time.
void CClipslateView::OnPenTool() {
    penTool_ = true;
    ClearSelection();
    PressButton(ID_SELECT_TOOL, false);
    PressButton(ID_PEN_TOOL, true);
}

// Serves the toolbar and menu state and is asked again by the copy, cut, paste and highlight
// handlers, so a command that arrives by another way still finds its precondition checked. Paste
// also needs the select tool, because it leaves the pasted ink selected.
bool CClipslateView::CommandEnabled(unsigned id) const {
    switch (id) {
        case ID_INK_HIGHLIGHT:
        case ID_LAUNCH_REMINDER:
        case ID_EDIT_COPY:
        case ID_EDIT_COPY_ALT:
        case ID_EDIT_CUT:
        case ID_EDIT_CUT_ALT:
            return selection_;
        case ID_EDIT_PASTE:
        case ID_EDIT_PASTE_ALT:
            return !penTool_ && ui::isClipboardFormatAvailable(clipslate::kScribblesFormat);
        default:
            return true;
    }
}

void CClipslateView::OnUpdateCommands(ui::CmdUI& cmd) const {
    cmd.enable(CommandEnabled(cmd.id()));
}

void CClipslateView::UpdateCursor(QPoint client) {
    const auto* app = dynamic_cast<CClipslateApp*>(ui::App::instance());
    if (app == nullptr) {
        return;
    }
    if (penTool_) {
        viewport()->setCursor(app->penCursor());
    } else if (selection_ && selRect_.contains(client + scrollPosition())) {
        viewport()->setCursor(app->moveCursor());
    } else {
        viewport()->setCursor(app->arrowCursor());
    }
}

// --- Selection -------------------------------------------------------------

bool CClipslateView::InsideRule(const BoundingBox& box, const Rect& cm100) const {
    if (!box) {
        return false;
    }
    const auto hundredths = [](float v) {
        return saturate(std::trunc(static_cast<double>(v) * 100));
    };
    // A box from 2.00 to 3.50 cm becomes 200 to 350 and then 199 to 351, so the rectangle must
    // reach a hundredth past the ink on each side. Growing it also gives a dot or a straight line
    // an area of its own.
    const Rect inner =
        Rect{hundredths(box.lx()), hundredths(box.ly()), hundredths(box.ux()), hundredths(box.uy())}
            .normalized()
            .inflated(1, 1);
    return within(inner, cm100);
}

void CClipslateView::FindScribblesInRect(const Rect& rect, InkArray<Scribble>& found) const {
    const Rect cm100 = PixelRectToCm100(rect).normalized();
    // The list is emptied before the document is checked, so a caller that reuses it never sees an
    // earlier result. A scribble that is only partly covered is not found.
    found = InkArray<Scribble>();
    const CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    const Lumora::Page page = doc->GetCurrentPage();
    for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
        const Scribble scribble = page.scribbleAt(i);
        if (InsideRule(scribble.bound(), cm100)) {
            found.add(scribble);
        }
    }
}

bool CClipslateView::SelectionHasHighlight(const Rect& rect) const {
    const CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return false;
    }
    const auto highlights =
        Lumora::HighlightAttribute::getHighlightAttribute(doc->GetCurrentPage());
    if (!highlights) {
        return false;
    }
    for (std::int32_t i = 0; i < highlights->highlightCount(); ++i) {
        const auto region = highlights->highlightAt(i);
        if (!region.isNull() && within(BoxToPixelRect(region->bound()), rect)) {
            return true;
        }
    }
    return false;
}

// The caller puts the matching ink into selScribbles_ first and passes a frame in document pixels.
// Resetting both phases lets the first paint, before the timer fires, start with the first brush.
void CClipslateView::SetSelection(const Rect& rect) {
    selRect_ = rect;
    ui::setTimer(this, kSelectionTimer, kSelectionPeriodMs,
                 [this](unsigned) { DrawSelectionFrame(); });
    timer_ = true;
    selection_ = true;
    antPhase_ = 0;
    shownPhase_ = 0;
    // The flag is only ever raised here; ClearSelection lowers it. A new selection must therefore
    // follow a ClearSelection, as it does after a press on the page and in OnEditPaste.
    if (SelectionHasHighlight(rect)) {
        selHighlighted_ = true;
        PressButton(ID_INK_HIGHLIGHT, true);
    }
}

// May be called without a selection. selRect_ and selScribbles_ keep their values, which
// OnEditCopy and OnEditCut rely on; selection_ alone says that they no longer count.
void CClipslateView::ClearSelection() {
    if (timer_) {
        ui::killTimer(this, kSelectionTimer);
        timer_ = false;
    }
    if (selection_) {
        viewport()->update();
        selection_ = false;
    }
    selHighlighted_ = false;
    PressButton(ID_INK_HIGHLIGHT, false);
}

int CClipslateView::DrawSelectionFrame() {
    if (!selection_) {
        return -1;
    }
    // antPhase_ is the phase of the next tick and shownPhase_ the one paintEvent uses, so a
    // repaint between two ticks shows the same frame again. The phases run 0, 1, 2, 0; the result
    // is the one shown, or -1 without a selection.
    const int shown = antPhase_;
    shownPhase_ = shown;
    // Qt draws only in a paint event: the frame is an overlay of the next repaint.
    const Rect r = DocToClientRect(selRect_);
    viewport()->update(QRect(r.left, r.top, r.width(), r.height()));
    antPhase_ = (antPhase_ + 1) % 3;
    return shown;
}

void CClipslateView::MoveScribbles(QPoint delta) {
    const double s = static_cast<double>(walker_.m_scale);
    // delta is the old mouse point minus the new one, and a shift moves ink by its negative. A
    // move of 10 pixels to the right gives -10; at scale 0.5 that is -0.2 cm, so the ink goes 0.2
    // cm right.
    const Lumora::Point shift(static_cast<float>(delta.x() * (1 / s) * 0.01),
                              static_cast<float>(delta.y() * (1 / s) * 0.01));
    CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    Lumora::Page page = doc->GetCurrentPage();
    InkArray<Scribble> moved;
    for (std::int32_t i = 0; i < selScribbles_.size(); ++i) {
        const Scribble old = selScribbles_.at(i);
        Scribble copy = old.shift(shift);
        // The attributes are carried over from the old scribble explicitly, so that the copy keeps
        // its pen.
        copy.setAttributes(old.getAttributes());
        page.addScribble(copy);  // at the end: moved ink lies on top
        page.remove(old);
        moved.add(copy);
    }
    if (selScribbles_.size() > 0 && !delta.isNull()) {
        doc->setModifiedFlag();
    }
    // The page now holds the copies. The selection has to name them, or the next move would look
    // for scribbles that have already been removed.
    selScribbles_ = moved;
}

void CClipslateView::MoveHighlights(QPoint delta) {
    CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    const auto highlights =
        Lumora::HighlightAttribute::getHighlightAttribute(doc->GetCurrentPage());
    if (!highlights) {
        return;
    }
    for (std::int32_t i = 0; i < highlights->highlightCount(); ++i) {
        const auto region = highlights->highlightAt(i);
        if (region.isNull()) {
            continue;
        }
        const Rect r = BoxToPixelRect(region->bound());
        // Only regions wholly inside the frame travel with the ink. The test uses the frame's old
        // place, so this must run before the caller moves selRect_.
        if (!within(r, selRect_)) {
            continue;
        }
        const Rect to = r.offset(-delta.x(), -delta.y());
        // The region is changed in place through its handle, with a bound computed from whole
        // pixels. The sign is turned as for the ink: the rectangle moves by minus delta.
        region->setBound(BoundingBox(
            static_cast<float>(PixelsToCm(to.left)), static_cast<float>(PixelsToCm(to.top)),
            static_cast<float>(PixelsToCm(to.right)), static_cast<float>(PixelsToCm(to.bottom))));
    }
}

// --- Mouse -----------------------------------------------------------------

void CClipslateView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        ScrollView::mousePressEvent(event);
        return;
    }
    const QPoint client = event->position().toPoint();
    if (penTool_) {
        BeginStroke(client);
        return;
    }
    // A press inside the frame starts a move and keeps the selection. A press anywhere else drops
    // it and starts a band.
    if (selection_ && selRect_.contains(client + scrollPosition())) {
        dragPoint_ = client;
        dragging_ = true;
        return;
    }
    ClearSelection();
    BeginBand(client);
}

void CClipslateView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint client = event->position().toPoint();
    UpdateCursor(client);
    if (stroking_) {
        ContinueStroke(client);
    } else if (banding_) {
        TrackBand(client);
    } else if (!penTool_ && dragging_) {
        // The difference is taken from the last handled point, and dragPoint_ moves along below,
        // so each event shifts the ink by its own small step and not by the whole way since the
        // press.
        const QPoint delta = dragPoint_ - client;
        if (delta.isNull()) {
            return;
        }
        MoveScribbles(delta);
        MoveHighlights(delta);
        // The frame moves last, because MoveHighlights still compares the regions with its former
        // place.
        selRect_ = selRect_.offset(-delta.x(), -delta.y());
        viewport()->update();
        dragPoint_ = client;
    }
}

void CClipslateView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        ScrollView::mouseReleaseEvent(event);
        return;
    }
    if (stroking_) {
        EndStroke();
    } else if (banding_) {
        EndBand();
    } else {
        dragging_ = false;
    }
}

void CClipslateView::BeginBand(QPoint client) {
    banding_ = true;
    // The anchor is in document pixels, so scrolling during the drag leaves it on the same spot of
    // the page. As both corners start equal, a release without a move is seen as a plain click.
    bandAnchor_ = client + scrollPosition();
    bandCorner_ = bandAnchor_;
    lastInside_ = client;
}

// Past the window's edge the view scrolls by the cursor's overshoot and the
// cursor is held at the edge; the anchor stays on the page.
void CClipslateView::TrackBand(QPoint client) {
    const QRect area = viewport()->rect();
    if (area.contains(client)) {
        lastInside_ = client;
    } else {
        const QPoint step = client - lastInside_;
        // With the last inside point on the right edge at 399 and the cursor at 410, the view
        // scrolls by 11 and the cursor returns to 399, so the next event measures a fresh step.
        // QRect's right and bottom are still inside, so clamping to them keeps the point in the
        // area.
        lastInside_ = QPoint(std::clamp(client.x(), area.left(), area.right()),
                             std::clamp(client.y(), area.top(), area.bottom()));
        cursorHook()(viewport()->mapToGlobal(lastInside_));
        scrollToPosition(scrollPosition() + step);
        client = lastInside_;
    }
    // The scroll position is read again after scrolling, so the corner fits where the view really
    // stands.
    bandCorner_ = client + scrollPosition();
    viewport()->update();
}

void CClipslateView::EndBand() {
    banding_ = false;
    viewport()->update();
    if (bandCorner_ == bandAnchor_) {
        return;
    }
    // The band may have been pulled in any direction, so its sides are sorted before the search.
    const Rect band =
        Rect{bandAnchor_.x(), bandAnchor_.y(), bandCorner_.x(), bandCorner_.y()}.normalized();
    FindScribblesInRect(band, selScribbles_);
    if (selScribbles_.size() == 0) {
        return;
    }
    // The frame is fitted to the ink that was found and not to the band the user drew. When
    // nothing is found there is no selection, since the press has already cleared the old one.
    SetSelection(GrowByInk(BoxToPixelRect(UnionBound(selScribbles_)), selScribbles_));
}

// --- Pen -------------------------------------------------------------------

void CClipslateView::BeginStroke(QPoint client) {
    stroking_ = true;
    const QPoint doc = client + scrollPosition();
    strokePoints_ = InkArray<Lumora::Point>();
    // The stroke is recorded twice: its points in centimetres for the page, and its segments in
    // client pixels for painting while the button is down.
    strokePoints_.add(Lumora::Point(static_cast<float>(PixelsToCm(doc.x())),
                                    static_cast<float>(PixelsToCm(doc.y()))));
    lastStrokePoint_ = doc;
    lastClientStrokePoint_ = client;
    // A first segment from the point to itself, drawn with a round cap, shows a dot as soon as the
    // pen touches.
    strokeSegments_.assign(1, {client, client});
    // Capturing the mouse brings the moves and the release here even when they happen outside the
    // window; EndStroke gives it back.
    ui::setCapture(viewport());
    viewport()->update();
}

void CClipslateView::ContinueStroke(QPoint client) {
    const QRect area = viewport()->rect();
    const QPoint clamped(std::clamp(client.x(), area.left(), area.right()),
                         std::clamp(client.y(), area.top(), area.bottom()));
    if (clamped != client) {
        cursorHook()(viewport()->mapToGlobal(clamped));
    }
    const QPoint doc = clamped + scrollPosition();
    // A move that stays on the same document pixel adds nothing, so neither list collects repeated
    // points. This also absorbs events from the cursor being put back at the edge.
    if (doc == lastStrokePoint_) {
        return;
    }
    strokePoints_.add(Lumora::Point(static_cast<float>(PixelsToCm(doc.x())),
                                    static_cast<float>(PixelsToCm(doc.y()))));
    strokeSegments_.emplace_back(lastClientStrokePoint_, clamped);
    lastStrokePoint_ = doc;
    lastClientStrokePoint_ = clamped;
    viewport()->update();
}

void CClipslateView::EndStroke() {
    ui::releaseCapture();
    stroking_ = false;
    strokeSegments_.clear();
    const CMainFrame* frame = mainFrame();
    // The scribble carries the time of the release in seconds, the value ExpandLaunchCode later
    // compares for the code C.
    Scribble scribble(static_cast<std::int64_t>(std::time(nullptr)), Lumora::Stroke(strokePoints_));
    // Width and colour are set before the scribble joins the page. The first call creates the
    // display attribute when there is none, and the second one finds it and changes it.
    ChangeScribbleWidth(scribble, frame != nullptr ? frame->inkWidth() : 1);
    ChangeScribbleColor(scribble, frame != nullptr ? frame->inkColor() : 0);
    strokePoints_ = InkArray<Lumora::Point>();
    if (CClipslateDoc* doc = GetDocument();
        doc != nullptr && doc->currentPage() < doc->pageSet().pageCount()) {
        doc->GetCurrentPage().addScribble(scribble);
        doc->setModifiedFlag();
    }
    viewport()->update();
}

// --- Editing ---------------------------------------------------------------

void CClipslateView::ChangeScribbleWidth(Scribble& scribble, int width) {
    if (auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble)) {
        look->setWidth(width);
        return;
    }
    auto look = Lumora::makeHandle<Lumora::InkDisplayAttribute>();
    look->setWidth(width);
    // The set is fetched, extended and stored back, because adding to the fetched set is not
    // relied on to reach the scribble. An existing attribute is changed in place above, so a
    // second one is not added.
    Lumora::AttributeSet attributes = scribble.getAttributes();
    attributes.addAttribute(look);
    scribble.setAttributes(attributes);
}

void CClipslateView::ChangeScribbleColor(Scribble& scribble, COLORREF color) {
    const auto r = static_cast<std::uint8_t>(color & 0xFF);
    const auto g = static_cast<std::uint8_t>((color >> 8) & 0xFF);
    const auto b = static_cast<std::uint8_t>((color >> 16) & 0xFF);
    // Same path as ChangeScribbleWidth: change the attribute that is there, else add one that has
    // only its colour set.
    if (auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble)) {
        look->setColor(r, g, b);
        return;
    }
    auto look = Lumora::makeHandle<Lumora::InkDisplayAttribute>();
    look->setColor(r, g, b);
    Lumora::AttributeSet attributes = scribble.getAttributes();
    attributes.addAttribute(look);
    scribble.setAttributes(attributes);
}

void CClipslateView::ChangeAttribute(const std::function<void(Scribble&)>& change) {
    // With the pen tool a new colour or width touches no ink on the page; EndStroke reads it from
    // the frame for the next stroke.
    if (penTool_) {
        return;
    }
    if (!selection_) {
        CClipslateDoc* doc = GetDocument();
        if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
            return;
        }
        // Without a selection the change goes to the whole page. The list holds handles, so a
        // change made to s reaches the scribble on the page.
        InkArray<Scribble> all = scribblesOf(doc->GetCurrentPage());
        for (std::int32_t i = 0; i < all.size(); ++i) {
            Scribble s = all.at(i);
            change(s);
        }
        MarkModified();
        viewport()->update();
        return;
    }
    for (std::int32_t i = 0; i < selScribbles_.size(); ++i) {
        Scribble s = selScribbles_.at(i);
        change(s);
    }
    MarkModified();
    // A wider pen widens the frame.
    selRect_ = GrowByInk(BoxToPixelRect(UnionBound(selScribbles_)), selScribbles_);
    viewport()->update();
}

void CClipslateView::MarkModified() const {
    if (CClipslateDoc* doc = GetDocument()) {
        doc->setModifiedFlag();
    }
}

void CClipslateView::OnInkColor() {
    const CMainFrame* frame = mainFrame();
    const COLORREF color = frame != nullptr ? frame->inkColor() : 0;
    ChangeAttribute([color](Scribble& s) { ChangeScribbleColor(s, color); });
}

void CClipslateView::OnInkWidth() {
    const CMainFrame* frame = mainFrame();
    const int width = frame != nullptr ? frame->inkWidth() : 1;
    ChangeAttribute([width](Scribble& s) { ChangeScribbleWidth(s, width); });
}

void CClipslateView::OnInkHighlight() {
    CClipslateDoc* doc = GetDocument();
    if (!CommandEnabled(ID_INK_HIGHLIGHT) || doc == nullptr ||
        doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    Lumora::Page page = doc->GetCurrentPage();
    auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page);
    if (!selHighlighted_) {
        auto region = Lumora::makeHandle<Lumora::HighlightRegion>();
        // The region takes the bound of the ink, which is smaller than the frame because the frame
        // is grown by the pen. That lets the removal below and SelectionHasHighlight find the
        // region inside selRect_.
        region->setBound(UnionBound(selScribbles_));
        region->setColor(Lumora::HighlightAttribute::defaultColor);
        if (!highlights) {
            highlights = Lumora::makeHandle<Lumora::HighlightAttribute>();
        }
        highlights->addHighlight(region);
        // The attribute may be newly made, so it is put into the page's set and the set is stored
        // back. It goes in by its class, as the page keeps one highlight attribute with many
        // regions.
        Lumora::AttributeSet attributes = page.getAttributes();
        attributes.setAttributeOfClass(highlights);
        page.setAttributes(attributes);
        selHighlighted_ = true;
        PressButton(ID_INK_HIGHLIGHT, true);
    } else {
        // By index: a removal moves the next region into the same place.
        if (highlights) {
            // Takes away each region within the frame, not just one added for this selection.
            for (std::int32_t i = 0; i < highlights->highlightCount();) {
                const auto region = highlights->highlightAt(i);
                if (!region.isNull() && within(BoxToPixelRect(region->bound()), selRect_)) {
                    highlights->deleteHighlightAt(i);
                } else {
                    ++i;
                }
            }
        }
        selHighlighted_ = false;
        PressButton(ID_INK_HIGHLIGHT, false);
    }
    MarkModified();
    viewport()->update();
}

// --- Clipboard -------------------------------------------------------------

QImage CClipslateView::RenderScribbles(const InkArray<Scribble>& scribbles, const Rect& rect) {
    const Rect r = rect.normalized();
    // A walker of its own draws only the given scribbles, so neither the window's image nor
    // highlights and overlays get into the picture. It takes over the view's scale, so the picture
    // has the size seen on screen.
    InkDrawWalker painter;
    painter.m_scale = walker_.m_scale;
    painter.Attach(viewport());
    const int w = std::max(r.width(), 1);
    const int h = std::max(r.height(), 1);
    painter.SetSize(w, h);
    // The rectangle's corner becomes pixel (0, 0) of the image. The clip stays in document pixels,
    // while the white fill below is given in image pixels.
    painter.SetOrigin(QPoint(r.left, r.top));
    painter.SetClip(r);
    painter.FillRect(Rect{0, 0, w, h}, kWhite);
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        Scribble s = scribbles.at(i);
        painter.thruScribble(s);
    }
    // The image belongs to the walker, so a copy is taken before Detach. Without an off-screen
    // image the result is a null QImage.
    QImage image = painter.offscreen() != nullptr && painter.offscreen()->image() != nullptr
                       ? painter.offscreen()->image()->copy()
                       : QImage();
    painter.Detach();
    return image;
}

ui::Rect CClipslateView::InkImageRect(const InkArray<Scribble>& scribbles) const {
    const BoundingBox bound = UnionBound(scribbles);
    if (!bound) {
        return GrowByInk(Rect{}, scribbles);  // a blank two by two
    }
    const Rect box = BoxToPixelRect(bound).normalized();
    // The width is scaled with the zoom: width 8 at half of kScale100 is 4 pixels. Half of that
    // plus the margin grows the box by 2 + 4 = 6 on each side.
    const double pen = MaxInkWidth(scribbles) * static_cast<double>(walker_.m_scale) /
                       static_cast<double>(InkDrawWalker::kScale100);
    // A width from a damaged file must not make a huge picture.
    const int grow = static_cast<int>(std::ceil(std::min(pen, kMaxImagePen) / 2)) + kImageMargin;
    // The sums are made in double, so a box already at the limits of int saturates instead of
    // overflowing. The extra 1 on the right and bottom takes in the last pixel: a right side of 50
    // grown by 6 ends at 57.
    return {saturate(static_cast<double>(box.left) - grow),
            saturate(static_cast<double>(box.top) - grow), saturate(box.right + 1.0 + grow),
            saturate(box.bottom + 1.0 + grow)};
}

void CClipslateView::CopyScribblesToClipboard(const InkArray<Scribble>& scribbles) {
    const CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    ui::DataSource source;
    try {
        // The ink format comes first, because its encoder may throw; the clipboard is set once, at
        // the end, with the ink and the picture together. Until then its former content stays.
        source.cacheData(
            clipslate::kScribblesFormat,
            clipslate::EncodeScribbles(scribbles, doc->GetCurrentPage().getPageSize()));
    } catch (const std::exception&) {
        return;  // nothing half-made reaches the clipboard
    }
    source.cacheImage(RenderScribbles(scribbles, InkImageRect(scribbles)));
    ui::setClipboard(source);
}

void CClipslateView::OnEditCopy() {
    if (!CommandEnabled(ID_EDIT_COPY)) {
        return;
    }
    // The list is taken before the selection is dropped. After a copy the frame is gone, so a
    // second copy needs a new selection.
    const InkArray<Scribble> copied = selScribbles_;
    ClearSelection();
    CopyScribblesToClipboard(copied);
}

void CClipslateView::OnEditCut() {
    if (!CommandEnabled(ID_EDIT_CUT)) {
        return;
    }
    // OnEditCopy ends the selection, so the frame is remembered first.
    const Rect saved = selRect_;
    OnEditCopy();
    const Rect cm100 = PixelRectToCm100(saved).normalized();
    CClipslateDoc* doc = GetDocument();
    if (doc != nullptr && doc->currentPage() < doc->pageSet().pageCount()) {
        Lumora::Page page = doc->GetCurrentPage();
        // The loop runs over its own list of handles, so removing scribbles from the page does not
        // disturb the index. What goes is decided by the frame through InsideRule, the rule that
        // selected the ink, and not by selScribbles_.
        const InkArray<Scribble> all = scribblesOf(page);
        for (std::int32_t i = 0; i < all.size(); ++i) {
            if (InsideRule(all.at(i).bound(), cm100)) {
                page.remove(all.at(i));
                doc->setModifiedFlag();
            }
        }
    }
    viewport()->update();
}

// Another program's bytes: anything the reader refuses pastes nothing.
void CClipslateView::OnEditPaste() {
    if (!CommandEnabled(ID_EDIT_PASTE)) {
        return;
    }
    CClipslateDoc* doc = GetDocument();
    const auto bytes = ui::clipboardData(clipslate::kScribblesFormat);
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount() || !bytes) {
        return;
    }
    const auto scribbles = clipslate::DecodeScribbles(*bytes);
    if (!scribbles || scribbles->size() == 0) {
        return;
    }
    const BoundingBox box = UnionBound(*scribbles);
    // Ink without any bound has no corner to place it by, so nothing is pasted.
    if (!box) {
        return;
    }
    // A 1 cm margin from the page's corner; one shift keeps shared strokes shared.
    const Lumora::Point corner(box.lx() - 1.0f, box.ly() - 1.0f);
    const InkArray<Scribble> moved = Scribble::shift(*scribbles, corner);
    Lumora::Page page = doc->GetCurrentPage();
    InkArray<Scribble> pasted;
    for (std::int32_t i = 0; i < moved.size(); ++i) {
        Scribble s = moved.at(i);
        s.setAttributes(scribbles->at(i).getAttributes());
        page.addScribble(s);
        pasted.add(s);
    }
    doc->setModifiedFlag();
    // The old selection must end before the new one starts: this stops its timer and lowers the
    // highlight flag, which SetSelection would not do. The pasted ink is then selected, ready to
    // be dragged into place.
    ClearSelection();
    selScribbles_ = pasted;
    SetSelection(GrowByInk(BoxToPixelRect(UnionBound(pasted)), pasted));
    viewport()->update();
}

// --- Saving ----------------------------------------------------------------

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        // tolower is undefined for negative values other than EOF, and a char may be negative,
        // hence the cast. SaveAs can then compare with lower-case names: ".JPG" gives ".jpg".
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

void writeAtomically(const std::filesystem::path& path, const std::string& bytes) {
    zoq::platform::AtomicFile file(path);
    file.write(bytes);
    // commit comes last and is not reached when write throws.
    file.commit();
}

}  // namespace

void CClipslateView::OnFileSaveAs() {
    SaveWithDialog();
}

// True means the ink was saved, and saveModified lets the document close on it. Giving up the
// dialog and a failed write both return false, and the modified flag is left alone.
bool CClipslateView::SaveWithDialog() {
    using zoq::platform::resourceString;
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = resourceString(IDS_FILTER_NOTEBOOK) + "(*.nbk);;" +
                     resourceString(IDS_FILTER_BITMAP) + "(*.bmp);;" +
                     resourceString(IDS_FILTER_JPEG) + "(*.jpg);;" +
                     resourceString(IDS_FILTER_ALL) + "(*)";
    const auto chosen = ui::fileDialog(request);
    if (!chosen || chosen->empty()) {
        return false;
    }
    std::filesystem::path path(*chosen);
    // The chosen filter does not come back with the name, so the extension alone decides the
    // format: "notes" becomes "notes.NBK", while a name that has some extension keeps it.
    if (!path.has_extension()) {
        path += ".NBK";
    }
    // A writer's failure is the user's to see; the program goes on.
    try {
        SaveAs(path.string());
    } catch (const std::exception& e) {
        ui::messageBox(e.what(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    if (CClipslateDoc* doc = GetDocument()) {
        doc->setModifiedFlag(false);
    }
    return true;
}

// Picks the format by extension: .bmp and .jpg give a picture, and any other one, .jpeg included,
// gives a notebook. Writers throw on failure, and SaveWithDialog shows the text.
void CClipslateView::SaveAs(const std::string& file) {
    const std::filesystem::path path(file);
    CClipslateDoc* doc = GetDocument();
    if (doc == nullptr || doc->currentPage() >= doc->pageSet().pageCount()) {
        return;
    }
    const std::string ext = lowerExtension(path);
    if (ext == ".bmp" || ext == ".jpg") {
        const Lumora::Page page = doc->GetCurrentPage();
        const InkArray<Scribble> all = scribblesOf(page);
        // These pixel sizes depend on the current zoom and serve the JPEG; the bitmap measures its
        // own rectangle with room for the scaled pen.
        Rect rect = GrowByInk(BoxToPixelRect(UnionBound(all)).normalized(), all);
        if (ext == ".bmp") {
            clipslate::WriteBitmapFile(RenderScribbles(all, InkImageRect(all)), path);
            return;
        }
        std::ostringstream out(std::ios::binary);
        {
            // The inner block ends the JPEG object before the stream's bytes are taken, so
            // anything it still writes at its end is included.
            Lumora::JPEG jpeg(out, nullptr, rect.width(), rect.height());
            jpeg.pageToRaster(page);
        }
        writeAtomically(path, std::move(out).str());
        return;
    }
    // The notebook is built in memory first, so a writer that throws does so before the target
    // file is touched. It contains the whole page set and not just the page on show.
    std::ostringstream out(std::ios::binary);
    Lumora::WriterV10 writer(out, nullptr);
    Lumora::AttributesAggregator aggregator;
    writer.writePageSet(doc->pageSet(), &aggregator);
    writeAtomically(path, std::move(out).str());
}

// --- Launch list -----------------------------------------------------------

namespace {

void writeLaunchFile(const clipslate::LaunchFile& file, const QByteArray& bytes) {
    if (!zoq::platform::writeAll(file.fd.get(), bytes.constData(),
                                 static_cast<std::size_t>(bytes.size()))) {
        // Thrown while errno still belongs to the failed write. OnLaunchReminder catches it and
        // starts nothing.
        throw std::system_error(errno, std::generic_category(), file.path.string());
    }
}

}  // namespace

// Returns the text for one code of the template, in either case of the letter; unknown codes
// vanish. Codes that stand for a file create it in the folder and yield its quoted path. The file
// is not removed here, as the started program is to read it.
std::string CClipslateView::ExpandLaunchCode(char code, const std::filesystem::path& folder) {
    namespace process = zoq::platform::process;
    const auto quoted = [](const std::filesystem::path& path) {
        return process::quoteArgument(path.string());
    };
    switch (std::toupper(static_cast<unsigned char>(code))) {
        case 'B': {
            const auto bytes = clipslate::BitmapFileBytes(
                RenderScribbles(selScribbles_, InkImageRect(selScribbles_)));
            if (!bytes) {
                return {};
            }
            const clipslate::LaunchFile file = clipslate::CreateLaunchFile(folder, ".bmp");
            writeLaunchFile(file, *bytes);
            return quoted(file.path);
        }
        case 'C': {
            InkArray<Scribble> inside;
            FindScribblesInRect(selRect_, inside);
            std::int64_t earliest = 0;
            for (std::int32_t i = 0; i < inside.size(); ++i) {
                const std::int64_t t = inside.at(i).getTimestamp();
                // Zero means that no time has been taken yet. Times 50, 20 and 30 give 20; without
                // ink inside the frame the text is "0".
                if (earliest == 0 || t < earliest) {
                    earliest = t;
                }
            }
            return std::to_string(earliest);
        }
        case 'I': {
            InkArray<Scribble> inside;
            FindScribblesInRect(selRect_, inside);
            const BoundingBox box = UnionBound(inside);
            // The same 1 cm margin as in the document's own temporary file: ink from 5 to 8 cm has
            // its corner at 4, and the page below is 8 + 1 - 4 = 5 cm wide.
            const Lumora::Point ul(box.lx() - 1.0f, box.ly() - 1.0f);
            const InkArray<Scribble> shifted = Scribble::shift(inside, ul);
            InkArray<Scribble> moved;
            for (std::int32_t i = 0; i < shifted.size(); ++i) {
                Scribble s = shifted.at(i);
                // Both lists run in the same order, so index i finds the original whose attributes
                // the shifted scribble needs.
                s.setAttributes(inside.at(i).getAttributes());
                moved.add(s);
            }
            const QByteArray bytes = clipslate::EncodeScribbles(
                moved, Lumora::PageSize(box.ux() + 1.0f - ul.x(), box.uy() + 1.0f - ul.y()));
            const clipslate::LaunchFile file = clipslate::CreateLaunchFile(folder, ".ink");
            writeLaunchFile(file, bytes);
            return quoted(file.path);
        }
        case 'T':
            // The file is created but nothing is written to it; only its path is passed on.
            return quoted(clipslate::CreateLaunchFile(folder, ".txt").path);
        case 'L':
        case 'Y':
            return "\"\"";
        case 'A':
        case 'D':
        case 'P':
        case 'R':
        case 'S':
            return "0";
        case '%':
            return "%";
        default:
            return {};
    }
}

// The template is split into an argument vector and started without a shell;
// whether the program starts is not looked at.
void CClipslateView::OnLaunchReminder() {
    // ExpandLaunchCode works from selRect_ and selScribbles_, which count only while there is a
    // selection.
    if (!selection_) {
        return;
    }
    const std::string text = clipslate::GetLaunchTemplate();
    if (text.empty()) {
        return;
    }
    try {
        const std::filesystem::path folder = zoq::platform::handOffFolder();
        // Codes are expanded before the command is split, so a path must come back quoted to
        // remain one argument even when it has spaces. The lambda refers to the local folder and
        // is used only during this call.
        const std::string command = clipslate::ExpandLaunchTemplate(
            text, [this, &folder](char code) { return ExpandLaunchCode(code, folder); });
        const std::vector<std::string> argv = zoq::platform::process::splitCommandLine(command);
        if (!argv.empty()) {
            zoq::platform::process::spawnProcess(argv);
        }
    } catch (const std::exception&) {
        // A file that cannot be made means no launch, as a failed start would.
    }
}
