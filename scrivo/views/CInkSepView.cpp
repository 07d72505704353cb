/*
 * Splits the ink of one notebook or pad page in two and shows both halves side by side before
 * anything is changed. The first split_ scribbles of a cloned source page make up the kept page,
 * and the rest are previewed on a new page or on another page. While the split stands at the end
 * of the ink, a rectangle dragged over the page marks scribbles to move instead. Commands, bar
 * events and the mouse change split_, marks_ and the preview pages, and onDraw paints the result.
 * The document's ink moves only in OnApply, which passes it counts and indexes taken from the
 * clone.
 */
#include "scrivo/views/CInkSepView.h"

#include <QImage>
#include <QMouseEvent>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Scribble.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/RuntimeClass.h"
#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/views/CSepDlgBar.h"
#include "scrivo/views/ExtractAttribute.h"

namespace ui = zoq::platform::ui;
using ui::Rect;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkSepView, zoq::platform::ui::ScrollView)

void RegisterSeparatorClasses() {
    ui::RuntimeClass::registerClass(CInkSepView::classObject);
}

namespace {

// Puts back the window's updates when an apply ends, however it ends.
class UpdatesLocked {
public:
    // The end of the lock switches updates on whatever their state was before, so two locks on one
    // widget must not nest, and the widget must outlive the lock.
    explicit UpdatesLocked(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
    ~UpdatesLocked() { widget_->setUpdatesEnabled(true); }
    UpdatesLocked(const UpdatesLocked&) = delete;
    UpdatesLocked& operator=(const UpdatesLocked&) = delete;

private:
    QWidget* widget_;
};

}  // namespace

CInkSepView::CInkSepView() : drawer_(std::make_unique<InkSepDrawer>()) {
    onCommand(kHelpCommand, [] {
        const auto page = ui::helpTopicPath(kHelpFile, kHelpTopic);
        if (!page.empty()) {
            ui::openHelpFile(page.string());
        }
    });
    onCommand(ID_HELP_FINDER, [this] { dispatchOwn(kHelpCommand, nullptr); });
    onCommand(kApplyCommand, [this] { OnApply(); });
    onCommand(kCloseCommand, [this] { OnClose(); });
    onCommand(kPreviousCommand, [this] { OnPrevious(); });
    onCommand(kNextCommand, [this] { OnNext(); });
    // The qualified name is needed because the view's own three-argument onUpdate hides the
    // overload that registers an enabling handler. OnApply repeats the CanApply test for itself.
    ui::CmdTarget::onUpdate(kApplyCommand, [this](ui::CmdUI& cmd) { cmd.enable(CanApply()); });
    ui::CmdTarget::onUpdate(kPreviousCommand, [this](ui::CmdUI& cmd) { cmd.enable(split_ > 0); });
    // A split equal to the scribble count means that nothing is split off, so there is no further
    // place to go to.
    ui::CmdTarget::onUpdate(kNextCommand,
                            [this](ui::CmdUI& cmd) { cmd.enable(split_ < ScribbleCount()); });
    ui::CmdTarget::onUpdate(unsigned{CSepDlgBar::kSwap}, [](ui::CmdUI& cmd) { cmd.enable(true); });
    ui::CmdTarget::onUpdate(unsigned{CSepDlgBar::kNewPage},
                            [this](ui::CmdUI& cmd) { cmd.enable(isNotebook_); });
}

CInkSepView::~CInkSepView() = default;

// Builds the window first and then the bar. Until release() the unique_ptr owns the bar, so a
// failed Create deletes it and leaves bar_ null, a state the other methods check for.
bool CInkSepView::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!ScrollView::create(parent, controlId, context)) {
        return false;
    }
    // The bar lives at the top of the view, so that it goes with it.
    auto bar = std::make_unique<CSepDlgBar>();
    bar->setParent(this);
    if (!bar->Create(this, kBarId)) {
        return false;
    }
    bar_ = bar.release();  // owned by the view as its child
    // Keeps the strip under the bar out of the viewport. Mouse points, Layout and onDraw all use
    // viewport coordinates, which therefore begin below the bar.
    setViewportMargins(0, bar_->sizeHint().height(), 0, 0);
    bar_->show();
    return true;
}

// Runs `use` on a throwaway one-pixel context that has the viewport's resolution and the drawer's
// mapping, so coordinates can be converted outside a paint. The context dies on return, so `use`
// must hand back a value and not something that points into it.
template <class Use>
auto CInkSepView::WithMapping(Use&& use) const {
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    drawer_->ApplyMapping(dc);
    return use(dc);
}

// Null when there is no document or it is of another class; callers have to test for that.
CInkAppDoc* CInkSepView::Doc() const {
    return dynamic_cast<CInkAppDoc*>(document());
}

// Takes its size from sourcePage_, which must therefore be set before the first call.
Lumora::Page CInkSepView::NewPage() const {
    return Lumora::Page(sourcePage_.getPageSize(), 0);
}

// --- opening ----------------------------------------------------------------------

void CInkSepView::onInitialUpdate() {
    ScrollView::onInitialUpdate();
    CInkAppDoc* doc = Doc();
    if (doc != nullptr) {
        pages_ = doc->GetPageSet();
        sourceIndex_ = doc->GetCurrentPageIndex();
    }
    // The clone lets the view put marks on scribbles while the page set keeps its own page. An
    // index outside the set gives an empty page, so the scribble count is zero and nothing can be
    // applied.
    sourcePage_ = sourceIndex_ >= 0 && sourceIndex_ < pages_.pageCount()
                      ? pages_.pageAt(sourceIndex_).deepclone()
                      : Lumora::Page();
    targetSize_ = sourcePage_.getPageSize();
    keptPage_ = NewPage();
    targetPage_ = NewPage();
    // Sets separations_ and split_, which the ticks, the bar and SetSplit below depend on.
    FindSeparations();

    const std::int32_t n = ScribbleCount();
    // Anything but an ArchivePad counts as a notebook, even a missing document. A notebook starts
    // in new page mode and can only target pages it has; a pad starts with a numbered target and
    // may name one past its last page, up to kPadTargetLimit.
    isNotebook_ = doc == nullptr || !Lumora::Handle<ArchivePad>(doc->GetActiveItem());
    newPageMode_ = isNotebook_;
    maxTarget_ = isNotebook_ ? pages_.pageCount() : kPadTargetLimit;
    if (bar_ != nullptr) {
        std::vector<int> ticks;
        for (const Lumora::Separation& separation : separations_) {
            ticks.push_back(separation.getIndex());
        }
        bar_->InitControls(maxTarget_, sourceIndex_, n, split_, ticks, isNotebook_);
        noSplit_ = split_ == n;
        bar_->SetNoSplitMode(noSplit_);
        // Listening starts only after the controls have their first values, so setting them up is
        // not taken for the user's input.
        bar_->AddListener(this);
    }
    // Set again outside the block so that it also holds when there is no bar.
    noSplit_ = split_ == n;
    SetSplit(split_);
    setScrollSizes(ui::MM_TEXT, QSize(100, 100));
    Layout();
}

// Chooses the pages the separator learns from. A set within the limit is returned whole, current
// page included. With a limit of ten, page 25 gives pages 15 to 24; page 3 gives 0 to 10 without
// 3, the end being moved up by one to make good the page left out.
Lumora::PageSet CInkSepView::TrainingSet(const Lumora::PageSet& pages, std::int32_t current) {
    const std::int32_t count = pages.pageCount();
    if (count <= kTrainingPages) {
        return pages;
    }
    // Ten pages near the page, the page itself left out.
    const std::int32_t first = std::max(0, current - kTrainingPages);
    std::int32_t end = first + kTrainingPages;
    if (end > current) {
        ++end;
    }
    Lumora::PageSet training;
    for (std::int32_t i = first; i < end && i < count; ++i) {
        if (i != current) {
            training.addPage(pages.pageAt(i));
        }
    }
    return training;
}

// Returns the index of the separation with the highest sigma; on a tie the earlier entry stays. It
// also trims the caller's list, which later supplies the ticks and the previous and next stops.
// The list is never left empty: with no usable place it gets one at `count`, which means no split.
std::int32_t CInkSepView::BestSplit(std::vector<Lumora::Separation>& separations,
                                    std::int32_t count) {
    // A place outside the page cannot be shown or applied.
    std::erase_if(separations, [count](const Lumora::Separation& separation) {
        return separation.getIndex() < 0 || separation.getIndex() > count;
    });
    if (separations.empty()) {
        separations.emplace_back(count, 1.0f);
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < separations.size(); ++i) {
        if (separations[i].getSigma() > separations[best].getSigma()) {
            best = i;
        }
    }
    return separations[best].getIndex();
}

void CInkSepView::FindSeparations() {
    const std::int32_t n = ScribbleCount();
    // The order matters: the separator is trained first, then visits the source page, and only
    // then are its separations read.
    Lumora::OverwrittenInkSeparator separator(n, nullptr);
    separator.trainOn(TrainingSet(pages_, sourceIndex_), nullptr);
    sourcePage_.visitScribbleSet(separator);
    separations_ = separator.getSeparations();
    split_ = BestSplit(separations_, n);
}

// --- the split --------------------------------------------------------------------

std::int32_t CInkSepView::TargetIndex() const {
    return bar_ != nullptr ? bar_->GetPageNumber() - 1 : sourceIndex_;
}

bool CInkSepView::TargetIsValid() const {
    const std::int32_t target = TargetIndex();
    return target != sourceIndex_ && target >= 0 && target < maxTarget_;
}

// Marked ink needs a valid existing target, even in new page mode. A split needs at least one
// scribble after it, and either a valid target or new page mode.
bool CInkSepView::CanApply() const {
    const std::int32_t n = ScribbleCount();
    return (!markRect_.isEmpty() && TargetIsValid()) ||
           (split_ >= 0 && split_ < n && (TargetIsValid() || newPageMode_));
}

// Rebuilds the kept page from the scribbles before the split and brings the target into line with
// the rest. A value out of range is clamped, so 0 moves everything and the scribble count moves
// nothing.
void CInkSepView::SetSplit(std::int32_t split) {
    const std::int32_t n = ScribbleCount();
    split = std::clamp(split, 0, n);
    keptPage_ = NewPage();
    for (std::int32_t i = 0; i < split; ++i) {
        keptPage_.addScribble(sourcePage_.scribbleAt(i));
    }
    if (newPageMode_) {
        targetPage_ = NewPage();
    } else {
        // Starts at the lower of the old and new split so that ink which changes sides is taken
        // off the target. Going from 5 to 6 of 8 removes scribbles 5 to 7 and then adds 6 and 7
        // again, so 5 returns to the kept page.
        for (std::int32_t i = std::min(split, split_); i < n; ++i) {
            Lumora::Scribble scribble = sourcePage_.scribbleAt(i);
            ExtractAttribute::remove(scribble);
            targetPage_.remove(scribble);
        }
    }
    if (newPageMode_) {
        for (std::int32_t i = split; i < n; ++i) {
            targetPage_.addScribble(sourcePage_.scribbleAt(i));
        }
        drawer_->showMoved = false;
    } else if (TargetIndex() != sourceIndex_) {
        const auto mark = Lumora::makeHandle<ExtractAttribute>(true);
        for (std::int32_t i = split; i < n; ++i) {
            Lumora::Scribble scribble = sourcePage_.scribbleAt(i);
            ExtractAttribute::set(scribble, mark);
            targetPage_.addScribble(scribble);
        }
        drawer_->showMoved = true;
        drawer_->byMark = false;
    }
    // Must come after the removal loop, which still needs the old split.
    split_ = split;
    viewport()->update();
}

// Moves the split and handles the change into or out of the no-split state at the end of the ink.
// Until the last line noSplit_ still tells the state before the move, and both the bar's mode and
// the clearing of a marking depend on that.
void CInkSepView::MoveSplit(std::int32_t value) {
    const std::int32_t n = ScribbleCount();
    value = std::clamp(value, 0, n);
    sliderActive_ = true;
    FocusSlider();
    if (bar_ != nullptr) {
        if (value == n) {
            bar_->SetNoSplitMode(true);
        } else if (noSplit_) {
            bar_->SetNoSplitMode(false);
            bar_->ShowModeControls();
        }
    }
    // Leaving the end, or being set there again, drops the marking, since marks only apply while
    // nothing is split. This runs before SetSplit so that marked scribbles are off the target when
    // the tail is added.
    if (noSplit_) {
        if (newPageMode_) {
            ResetTargetForNewPage();
        }
        ClearMarking();
    }
    SetSplit(value);
    if (value == n) {
        if (targetBuilt_) {
            Layout();
        } else {
            PreviewTarget(TargetIndex());
        }
    }
    noSplit_ = value == n;
}

// Goes to the nearest separation below the split, or to 0. With separations at 3, 7 and 12, a
// split of 7 goes to 3 and a split of 8 goes to 7. The binary search relies on separations_ being
// in ascending index order.
void CInkSepView::OnPrevious() {
    const auto found = std::lower_bound(
        separations_.begin(), separations_.end(), split_,
        [](const Lumora::Separation& s, std::int32_t v) { return s.getIndex() < v; });
    const std::int32_t value = found == separations_.begin() ? 0 : std::prev(found)->getIndex();
    if (bar_ != nullptr) {
        bar_->SetSliderPos(value);
    }
    MoveSplit(value);
}

void CInkSepView::OnNext() {
    auto found = std::lower_bound(
        separations_.begin(), separations_.end(), split_,
        [](const Lumora::Separation& s, std::int32_t v) { return s.getIndex() < v; });
    // The search stops on the current split if it is itself a separation, so one more step is
    // needed. With 3, 7 and 12, a split of 7 goes to 12, and 12 goes to the end of the ink.
    if (found != separations_.end() && found->getIndex() == split_) {
        ++found;
    }
    const std::int32_t value = found == separations_.end() ? ScribbleCount() : found->getIndex();
    if (bar_ != nullptr) {
        bar_->SetSliderPos(value);
    }
    MoveSplit(value);
}

// --- the target ---------------------------------------------------------------------

void CInkSepView::PreviewTarget(std::int32_t index) {
    // Starts the target afresh from a clone of the chosen page, then adds the moving ink. The
    // source page itself or a number out of range leaves it blank with no ink added. On a pad, a
    // page without ink or one not yet there is shown as a blank page of the source's size.
    targetPage_ = NewPage();
    targetCount_ = 0;
    if (index >= 0 && index != sourceIndex_) {
        if (index < pages_.pageCount()) {
            targetPage_ = pages_.pageAt(index).clone();
            if (!isNotebook_ && targetPage_.scribbleCount() == 0) {
                targetPage_ = NewPage();
            }
            // Counted before the moved ink goes in: onDraw uses it as the index of the first moved
            // scribble.
            targetCount_ = targetPage_.scribbleCount();
            AddMovedInk();
        } else if (!isNotebook_ && index < kPadTargetLimit) {
            AddMovedInk();
        }
    }
    Layout();
}

void CInkSepView::AddMovedInk() {
    if (noSplit_) {
        // Both sides of the marking are added, not just the one to be moved. A swap can then flip
        // the drawer's markSide and repaint without rebuilding the page.
        for (const Mark& mark : marks_) {
            targetPage_.addScribble(sourcePage_.scribbleAt(mark.index));
        }
    } else {
        const auto mark = Lumora::makeHandle<ExtractAttribute>(true);
        for (std::int32_t i = split_; i < ScribbleCount(); ++i) {
            Lumora::Scribble scribble = sourcePage_.scribbleAt(i);
            ExtractAttribute::set(scribble, mark);
            targetPage_.addScribble(scribble);
        }
        drawer_->showMoved = true;
    }
    // Tells MarkInk and MoveSplit that the target already shows the chosen page, so it need not be
    // fetched again.
    targetBuilt_ = true;
}

void CInkSepView::ResetTargetForNewPage() {
    targetPage_ = NewPage();
    targetCount_ = 0;
    for (std::int32_t i = split_; i < ScribbleCount(); ++i) {
        targetPage_.addScribble(sourcePage_.scribbleAt(i));
    }
    drawer_->showMoved = false;
    Layout();
    // The target now stands for a new page, so the next marking has to go through PreviewTarget to
    // load the numbered one.
    targetBuilt_ = false;
}

void CInkSepView::OnNewPageMode(bool set) {
    newPageMode_ = set;
    if (set) {
        if (TargetIndex() != sourceIndex_) {
            // The tail may still carry marks from a numbered target; they come off before the same
            // scribbles are put on the new page.
            for (std::int32_t i = split_; i < ScribbleCount(); ++i) {
                Lumora::Scribble scribble = sourcePage_.scribbleAt(i);
                ExtractAttribute::remove(scribble);
            }
        }
        drawer_->showMoved = false;
        ResetTargetForNewPage();
    } else {
        PreviewTarget(TargetIndex());
    }
    FocusSlider();
    sliderActive_ = true;
}

// --- manual marking ---------------------------------------------------------------

void CInkSepView::ClearMarking() {
    markRect_ = {};
    drawer_->byMark = false;
    // Takes the marks off the source scribbles and the scribbles off the target. marks_ holds
    // their only indexes, so it is emptied last.
    for (const Mark& mark : marks_) {
        Lumora::Scribble scribble = sourcePage_.scribbleAt(mark.index);
        ExtractAttribute::remove(scribble);
        targetPage_.remove(scribble);
    }
    marks_.clear();
    viewport()->update();
}

// Returns the position in the marked list, not in the page, where the later part begins. 0 means
// no division, as for fewer than three scribbles; otherwise both parts hold at least one.
std::int32_t CInkSepView::MarkingSplit(const std::vector<std::int32_t>& indexes,
                                       const std::vector<std::int64_t>& timestamps) {
    if (indexes.size() < 3 || timestamps.size() != indexes.size()) {
        return 0;
    }
    // The later part begins after the widest gap in writing order or in time;
    // a later gap wins as soon as either of its gaps is wider.
    std::size_t best = 1;
    std::int64_t bestIndexGap = indexes[1] - indexes[0];
    std::int64_t bestTimeGap = timestamps[1] - timestamps[0];
    for (std::size_t o = 2; o < indexes.size(); ++o) {
        const std::int64_t indexGap = indexes[o] - indexes[o - 1];
        const std::int64_t timeGap = timestamps[o] - timestamps[o - 1];
        if (bestIndexGap < indexGap || bestTimeGap < timeGap) {
            // Both gaps are replaced together, even if one of them is narrower than before.
            // Indexes 4, 5, 9, 10 at times 100, 110, 115, 400 first move to 2 for the index gap of
            // 4, which lowers the time gap to 5, and then to 3 for the time gap of 285.
            best = o;
            bestIndexGap = indexGap;
            bestTimeGap = timeGap;
        }
    }
    return static_cast<std::int32_t>(best);
}

// Turns a rubber band in viewport pixels into marked ink: it finds the scribbles in the rectangle,
// divides them with MarkingSplit, marks both parts and previews them on the target. Any earlier
// marking is cleared first, so a rectangle that yields nothing leaves none.
void CInkSepView::MarkInk(const Rect& deviceRect) {
    sliderActive_ = true;
    ClearMarking();
    // The drag may run in any direction, so the rectangle is normalized before and after mapping.
    // Taking off the pane's origin makes it relative to the page, as the bounding box below needs.
    const Rect logical = WithMapping([&](ui::DC& dc) { return dc.dpToLp(deviceRect.normalized()); })
                             .normalized()
                             .offset(-pane1Origin_.x(), -pane1Origin_.y());
    if (logical.isEmpty()) {
        return;
    }
    const float cm = CPageDrawer::s_fCmPerUnit;
    const Lumora::BoundingBox box(
        static_cast<float>(logical.left) * cm, static_cast<float>(logical.top) * cm,
        static_cast<float>(logical.right) * cm, static_cast<float>(logical.bottom) * cm);
    const ExtractionRegion region(sourcePage_, box);
    std::vector<std::int32_t> indexes;
    std::vector<std::int64_t> timestamps;
    for (std::int32_t r = 0; r < region.scribbleCount(); ++r) {
        const Lumora::Scribble scribble = region.scribbleAt(r);
        indexes.push_back(sourcePage_.indexOf(scribble));
        timestamps.push_back(scribble.getTimestamp());
    }
    const std::int32_t best = MarkingSplit(indexes, timestamps);
    if (best == 0) {
        return;
    }
    Lumora::BoundingBox bounds;
    const auto earlier = Lumora::makeHandle<ExtractAttribute>(false);
    const auto later = Lumora::makeHandle<ExtractAttribute>(true);
    for (std::int32_t r = 0; r < region.scribbleCount(); ++r) {
        Lumora::Scribble scribble = region.scribbleAt(r);
        ExtractAttribute::set(scribble, r >= best ? later : earlier);
        marks_.push_back({indexes[static_cast<std::size_t>(r)], r >= best});
        bounds = Lumora::unionOf(bounds, scribble.bound());
    }
    // The frame shown is the bound of the marked ink, not the rectangle dragged. If it cannot be
    // expressed in units, the marks just set are taken back.
    if (!CPageDrawer::ToUnits(bounds, 0, markRect_)) {
        ClearMarking();
        return;
    }
    // Puts the frame back into view coordinates. This has to precede PreviewTarget, whose Layout
    // shifts a non-empty markRect_ along with the pane.
    markRect_ = markRect_.offset(pane1Origin_.x(), pane1Origin_.y());
    if (targetBuilt_) {
        AddMovedInk();
    } else {
        PreviewTarget(TargetIndex());
    }
    drawer_->byMark = true;
    drawer_->showMoved = false;
    drawer_->markSide = extractSide_;
    viewport()->update();
}

// --- the bar's events -------------------------------------------------------------

void CInkSepView::adjustmentValueChanged(const AdjustmentEvent& event) {
    const int source = ui::controlIdOf(static_cast<QWidget*>(event.getSource()));
    const int value = event.getValue();
    switch (source) {
        case CSepDlgBar::kSlider:
            sliderActive_ = true;
            FocusSlider();
            // A report of the place the split already has is ignored; at the end of the ink,
            // MoveSplit would clear the marking.
            if (value != split_) {
                MoveSplit(value);
            }
            break;
        case CSepDlgBar::kPageNumber:
            sliderActive_ = false;
            PreviewTarget(value - 1);
            break;
        case CSepDlgBar::kSwap:
            // extractSide_ decides what OnApply moves and markSide what the drawer shows, so the
            // two are flipped together.
            extractSide_ = !extractSide_;
            drawer_->markSide = !drawer_->markSide;
            viewport()->update();
            FocusSlider();
            sliderActive_ = true;
            break;
        case CSepDlgBar::kBefore:
        case CSepDlgBar::kAfter:
            insertAfter_ = value > 0;
            FocusSlider();
            break;
        case CSepDlgBar::kNewPage:
            OnNewPageMode(value == 1);
            break;
        default:
            break;
    }
}

void CInkSepView::FocusSlider() {
    if (bar_ != nullptr && bar_->slider() != nullptr) {
        bar_->slider()->setFocus();
    }
}

// --- apply and close --------------------------------------------------------------

void CInkSepView::OnApply() {
    if (!CanApply()) {
        return;
    }
    if (CInkAppDoc* doc = Doc()) {
        const ui::WaitCursor wait;
        // Lives only to the end of this block, so updates are on again before OnClose may take the
        // window down.
        const UpdatesLocked locked(this);
        if (markRect_.isEmpty()) {
            // The number of scribbles kept is also the index of the first one to move.
            const std::int32_t kept = keptPage_.scribbleCount();
            if (newPageMode_) {
                doc->MoveTailToNewPage(kept, insertAfter_);
            } else {
                for (std::int32_t i = split_; i < ScribbleCount(); ++i) {
                    Lumora::Scribble scribble = sourcePage_.scribbleAt(i);
                    ExtractAttribute::remove(scribble);
                }
                doc->MoveTailToPage(kept, TargetIndex());
            }
        } else {
            std::vector<std::int32_t> moved;
            for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {
                Lumora::Scribble scribble = sourcePage_.scribbleAt(mark->index);
                ExtractAttribute::remove(scribble);
            }
            for (const Mark& mark : marks_) {
                // With scribble 4 marked earlier and 9 marked later, a true extractSide_ moves 9
                // and a false one moves 4.
                if (mark.later == extractSide_) {
                    moved.push_back(mark.index);
                }
            }
            doc->MoveScribblesToPage(moved, TargetIndex());
        }
    }
    OnClose();
}

void CInkSepView::OnClose() {
    // In the frame's preview mode the exit command ends only the separator.
    QWidget* frame = window();
    // A view that is its own window skips the command, and a command that nobody takes falls
    // through to closing the window.
    if (frame != this && ui::sendCommand(frame, ID_APP_EXIT)) {
        return;
    }
    frame->close();
}

// --- layout and drawing -----------------------------------------------------------

QPoint CInkSepView::LogicalToDevice(QPoint logical) const {
    return WithMapping([&](ui::DC& dc) { return dc.lpToDp(logical); });
}

void CInkSepView::resizeEvent(QResizeEvent* event) {
    ScrollView::resizeEvent(event);
    if (bar_ != nullptr) {
        bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    }
    Layout();
}

// Fits two pages of the source's size side by side and works out where each begins. Without a
// usable page size, area or zoom it only asks for a repaint and leaves the old zoom and origins in
// place.
void CInkSepView::Layout() {
    targetSize_ = targetPage_.getPageSize();
    const QRect client = viewport()->rect();
    // QRect's right and bottom are inclusive, hence the added ones. A viewport 830 pixels wide
    // leaves an area of 810 and, after the ten held back below, 400 for each page.
    const Rect area{client.left() + 10, client.top() + 5, client.right() + 1 - 10,
                    client.bottom() + 1 - 5};
    const float w = sourcePage_.getPageSize().width();
    const float h = sourcePage_.getPageSize().height();
    if (!(w > 0) || !(h > 0) || area.isEmpty()) {
        viewport()->update();
        return;
    }
    const int half = (area.width() - 10) / 2;
    const float zoom = std::min(static_cast<float>(area.height()) * CPageDrawer::s_fCmPerUnit / h,
                                CPageDrawer::s_fCmPerUnit * static_cast<float>(half) / w);
    if (!(zoom > 0)) {
        viewport()->update();
        return;
    }
    // The zoom must be set before the origins are worked out, because WithMapping takes its
    // mapping from the drawer.
    drawer_->SetZoom(zoom);
    const QPoint left(area.left, area.top);
    const QPoint right =
        left + QPoint(static_cast<int>(zoom * std::round(w * CPageDrawer::s_fUnitsPerCm)), 0);
    const QPoint oldPane1 = pane1Origin_;
    pane1Origin_ = WithMapping([&](ui::DC& dc) { return dc.dpToLp(left); });
    pane2Origin_ = WithMapping([&](ui::DC& dc) { return dc.dpToLp(right); });
    // A marking stays on its ink when the panes move.
    if (!markRect_.isEmpty()) {
        markRect_ =
            markRect_.offset(pane1Origin_.x() - oldPane1.x(), pane1Origin_.y() - oldPane1.y());
    }
    viewport()->update();
}

void CInkSepView::onDraw(ui::DC& dc) {
    {
        // The background is filled in plain pixels; restoring the context brings back the mapping
        // that the pages and frames below are drawn with.
        const int level = dc.saveDC();
        dc.setMapMode(ui::MM_TEXT);
        dc.setViewportOrg(0, 0);
        const QRect all = viewport()->rect();
        dc.fillSolidRect({all.left(), all.top(), all.right() + 1, all.bottom() + 1},
                         ui::sysColor(ui::COLOR_APPWORKSPACE));
        dc.restoreDC(level);
    }
    const std::int32_t n = ScribbleCount();
    const bool split = split_ < n;
    const bool swapped = split && newPageMode_;
    try {
        // The drawer's mark goes on the last kept scribble here and on the first moved one below.
        // That is 0 on a new page, or 12 on a target with 12 scribbles of its own; -1 stands for
        // no mark.
        drawer_->markIndex = split ? keptPage_.scribbleCount() - 1 : -1;
        drawer_->drawnCount = 0;
        drawer_->paneIsLeft = !swapped;
        drawer_->DrawPage(keptPage_, dc, pane1Origin_, true, nullptr, true);

        drawer_->markIndex = !split ? -1 : (newPageMode_ ? 0 : targetCount_);
        drawer_->drawnCount = 0;
        drawer_->paneIsLeft = swapped;
        drawer_->DrawPage(targetPage_, dc, pane2Origin_, true, nullptr, true);
    } catch (const std::exception&) {
        // A damaged page draws what it can; the separator stays usable.
    }
    if (!split && !markRect_.isEmpty()) {
        ui::RectTracker(dc.lpToDp(markRect_).normalized(), ui::RectTracker::dottedLine).draw(dc);
        if (targetPage_.scribbleCount() > 0) {
            // Shows the same frame on the target, shifted by the distance between the panes.
            const Rect moved = markRect_.offset(pane2Origin_.x() - pane1Origin_.x(),
                                                pane2Origin_.y() - pane1Origin_.y());
            ui::RectTracker(dc.lpToDp(moved).normalized(), ui::RectTracker::dottedLine).draw(dc);
        }
    }
    if (focusPending_) {
        // Cleared first, so that focus is taken once and not at each repaint.
        focusPending_ = false;
        FocusSlider();
    }
}

// --- the mouse ----------------------------------------------------------------------

void CInkSepView::mousePressEvent(QMouseEvent* event) {
    // Marking works only while nothing is split off; otherwise the press goes to the base class.
    if (event->button() != Qt::LeftButton || split_ != ScribbleCount()) {
        ScrollView::mousePressEvent(event);
        return;
    }
    sliderActive_ = true;
    ClearMarking();
    ui::RectTracker tracker;
    // A press that draws no rectangle still has an effect: the earlier marking is already gone.
    if (!tracker.trackRubberBand(viewport(), event->position().toPoint())) {
        FocusSlider();
        ScrollView::mousePressEvent(event);
        return;
    }
    MarkInk(tracker.m_rect);
}

// Returns the focus to the control last in use, the slider or the page number, as sliderActive_
// records it.
void CInkSepView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (sliderActive_) {
        FocusSlider();
    } else if (bar_ != nullptr && bar_->pageNumber() != nullptr) {
        bar_->pageNumber()->setFocus();
    }
    ScrollView::mouseDoubleClickEvent(event);
}
