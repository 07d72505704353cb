/*
 * Builds the undoable commands that add, remove and move ink and highlights on a page. A
 * constructor takes what the command needs and holds the notebook item by link; perform() then
 * turns it into operations handed to add(), with the change count last, or sets an error where it
 * finds nothing to do. Removing or moving ink also reshapes the highlights that the selection
 * touches, and this comes before the ink itself is changed. ScrollBarChange supplies the extra
 * operations of a move that scrolls the window.
 */
#include "scrivo/commands/InkCommands.h"

#include <utility>

#include "lumcore/model/AttributeSet.h"
#include "scrivo/commands/ChangeCountOperation.h"
#include "scrivo/commands/InkOperations.h"
#include "scrivo/notebook/TextHelpers.h"

namespace {

constexpr unsigned kHighlightAddName = 2510;
constexpr unsigned kHighlightsRemoveName = 2511;
constexpr unsigned kMoveInkName = 2512;
constexpr unsigned kScribbleAddName = 2516;
constexpr unsigned kScribbleRemoveName = 2517;

CommandName nameOf(unsigned id) {
    return CommandName(LoadResourceString(id));
}

// Pairs the caller's final operation with a page notification in one object, because the base
// constructor takes a single one. The two highlight commands use it; the ink commands pass theirs
// on as it is.
std::unique_ptr<FinalOperation> withPageNotify(const Lumora::Page& page,
                                               std::unique_ptr<FinalOperation> final) {
    return std::make_unique<CompoundFinalOperation>(std::make_unique<PageNotifyOperation>(page),
                                                    std::move(final));
}

bool hasArea(const Lumora::BoundingBox& box) {
    return box.height() > 0 && box.width() > 0;
}

bool sameBox(const Lumora::BoundingBox& a, const Lumora::BoundingBox& b) {
    return a.isWithin(b) && b.isWithin(a);
}

Lumora::Handle<Lumora::HighlightRegion> regionOf(const Lumora::BoundingBox& box) {
    return Lumora::makeHandle<Lumora::HighlightRegion>(box, Lumora::HighlightRegion::defaultColor);
}

}  // namespace

// This state is the later one. Null means that position and range are all unchanged, and the
// caller must test for it before adding.
std::unique_ptr<Operation> ScrollBarState::makeChangeOperation(const ScrollBarState& earlier,
                                                               std::int32_t bar,
                                                               ScrollBarWindow& window) const {
    if (position == earlier.position && minimum == earlier.minimum && maximum == earlier.maximum) {
        return nullptr;
    }
    return std::make_unique<ChangeScrollBarStateOperation>(earlier, *this, bar, window);
}

std::vector<std::unique_ptr<Operation>> ScrollBarChange::makeOperations() const {
    std::vector<std::unique_ptr<Operation>> operations;
    // Without a window the list stays empty, so the caller can loop over it without a special
    // case.
    if (!window) {
        return operations;
    }
    if (auto h = laterHorizontal.makeChangeOperation(earlierHorizontal, 0, *window)) {
        operations.push_back(std::move(h));
    }
    if (auto v = laterVertical.makeChangeOperation(earlierVertical, 1, *window)) {
        operations.push_back(std::move(v));
    }
    return operations;
}

ScribbleAddCommand::ScribbleAddCommand(std::unique_ptr<FinalOperation> final,
                                       const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::Page& page,
                                       const Lumora::InkArray<Lumora::Scribble>& scribbles)
    : SimpleCommand(nameOf(kScribbleAddName), std::move(final)),
      item_(linkTo(item)),
      page_(page),
      scribbles_(scribbles) {}

void ScribbleAddCommand::perform() {
    // Leaving before the first add() keeps the change count out as well, so an empty command does
    // not mark the notebook as changed.
    if (scribbles_.size() == 0) {
        setError(1);
        return;
    }
    for (std::int32_t i = 0; i < scribbles_.size(); ++i) {
        add(std::make_unique<AddScribbleOperation>(page_, scribbles_.at(i)));
    }
    add(std::make_unique<ChangeCountOperation>(item_));
}

ScribbleRemoveCommand::ScribbleRemoveCommand(std::unique_ptr<FinalOperation> final,
                                             const Lumora::Handle<DataModelItem>& item,
                                             const Lumora::Page& page,
                                             const Lumora::InkArray<Lumora::Scribble>& scribbles,
                                             const Lumora::BoundingBox& selection)
    : SimpleCommand(nameOf(kScribbleRemoveName), std::move(final)),
      item_(linkTo(item)),
      page_(page),
      scribbles_(scribbles),
      selection_(selection) {}

void ScribbleRemoveCommand::perform() {
    if (scribbles_.size() == 0) {
        setError(1);
        return;
    }
    if (const auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page_)) {
        const Lumora::InkArray<Lumora::Scribble>& ink = page_.scribbles();
        // Runs from the last region down, as removing number n shifts only those above it.
        // Replacements go to the end, past the indexes still to come, and are not visited again.
        for (std::int32_t n = highlights->highlightCount() - 1; n >= 0; --n) {
            const Lumora::BoundingBox region = highlights->highlightAt(n)->bound();
            if (!Lumora::intersect(selection_, region)) {
                continue;
            }
            Lumora::BoundingBox keep;
            for (std::int32_t i = 0; i < ink.size(); ++i) {
                const Lumora::BoundingBox b = ink.at(i).bound();
                // Ink of this region that the selection does not wholly enclose stays, including a
                // stroke only partly covered.
                if (b.isWithin(region) && !b.isWithin(selection_)) {
                    keep = Lumora::unionOf(b, keep);
                }
            }
            // If the region spans x 0 to 100 around strokes at 0 to 40 and 60 to 100, selecting
            // the second leaves a keep box of 0 to 40, and the region shrinks to that. An
            // unchanged box needs no operation.
            if (sameBox(region, keep)) {
                continue;
            }
            add(std::make_unique<RemoveRegionOperation>(highlights, n));
            // A box without area gets no region, so a highlight that loses all its ink just goes.
            if (hasArea(keep)) {
                add(std::make_unique<InsertRegionOperation>(highlights, regionOf(keep),
                                                            highlights->highlightCount()));
            }
        }
    }
    for (std::int32_t k = 0; k < scribbles_.size(); ++k) {
        // Looked up one at a time, since a deletion moves the scribbles behind it.
        const std::int32_t i = page_.indexOf(scribbles_.at(k));
        // An index equal to the count means the page does not hold the scribble. Highlights and
        // earlier scribbles may have been changed by then, so undo() takes those steps back before
        // the command gives up.
        if (i == page_.scribbleCount()) {
            setError(2);
            undo();
            return;
        }
        add(std::make_unique<DeleteScribbleOperation>(page_, i));
    }
    add(std::make_unique<ChangeCountOperation>(item_));
}

MoveInkCommand::MoveInkCommand(std::unique_ptr<FinalOperation> final,
                               const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                               std::vector<std::int32_t> positions, const Lumora::Point& offset,
                               const Lumora::BoundingBox& selection,
                               std::unique_ptr<ScrollBarChange> scrollBars)
    : SimpleCommand(nameOf(kMoveInkName), std::move(final)),
      item_(linkTo(item)),
      page_(page),
      positions_(std::move(positions)),
      offset_(offset),
      selection_(selection),
      scrollBars_(std::move(scrollBars)) {}

MoveInkCommand::MoveInkCommand(const MoveInkCommand& other)
    : SimpleCommand(other),
      item_(other.item_),
      page_(other.page_),
      positions_(other.positions_),
      offset_(other.offset_),
      selection_(other.selection_),
      scrollBars_(std::move(other.scrollBars_)) {}

void MoveInkCommand::perform() {
    if (positions_.empty()) {
        setError(1);
        return;
    }
    if (scrollBars_) {
        for (auto& operation : scrollBars_->makeOperations()) {
            add(std::move(operation));
        }
    }
    // Highlights come first, because their boxes are measured from the ink where it lay before the
    // move.
    if (const auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page_)) {
        const Lumora::InkArray<Lumora::Scribble>& ink = page_.scribbles();
        for (std::int32_t n = highlights->highlightCount() - 1; n >= 0; --n) {
            const Lumora::BoundingBox region = highlights->highlightAt(n)->bound();
            if (!Lumora::intersect(selection_, region)) {
                continue;
            }
            Lumora::BoundingBox inside;
            Lumora::BoundingBox outside;
            for (std::int32_t i = 0; i < ink.size(); ++i) {
                const Lumora::BoundingBox b = ink.at(i).bound();
                if (!b.isWithin(region)) {
                    continue;
                }
                if (b.isWithin(selection_)) {
                    inside = Lumora::unionOf(b, inside);
                } else {
                    outside = Lumora::unionOf(b, outside);
                }
            }
            // With a region of x 0 to 100, strokes at 0 to 40 and 60 to 100, the second selected
            // and a shift of 200, outside is 0 to 40 and replaces the region, and inside becomes a
            // new region at 260 to 300.
            if (!sameBox(region, outside)) {
                add(std::make_unique<RemoveRegionOperation>(highlights, n));
                if (hasArea(outside)) {
                    add(std::make_unique<InsertRegionOperation>(highlights, regionOf(outside),
                                                                highlights->highlightCount()));
                }
            }
            // Done even when the old region stays, as when the moved stroke lay between others
            // that still span the whole region.
            if (hasArea(inside)) {
                add(std::make_unique<InsertRegionOperation>(
                    highlights, regionOf(inside.shift(offset_)), highlights->highlightCount()));
            }
        }
    }
    for (const std::int32_t i : positions_) {
        const Lumora::Scribble old = page_.scribbleAt(i);
        Lumora::Scribble moved = old.shift(offset_);
        // Set explicitly, so the moved scribble keeps its attributes whatever shift() carries
        // over.
        moved.setAttributes(old.getAttributes());
        // Deleting and inserting at the same index keeps the order of the ink, and the positions
        // still to come stay right.
        add(std::make_unique<DeleteScribbleOperation>(page_, i));
        add(std::make_unique<InsertScribbleOperation>(page_, moved, i));
    }
    add(std::make_unique<ChangeCountOperation>(item_));
}

HighlightRegionAddCommand::HighlightRegionAddCommand(std::unique_ptr<FinalOperation> final,
                                                     const Lumora::Handle<DataModelItem>& item,
                                                     const Lumora::Page& page,
                                                     Lumora::Handle<Lumora::HighlightRegion> region)
    : SimpleCommand(nameOf(kHighlightAddName), withPageNotify(page, std::move(final))),
      item_(linkTo(item)),
      page_(page),
      region_(std::move(region)) {}

void HighlightRegionAddCommand::perform() {
    auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page_);
    if (!highlights) {
        // A page without highlights first gets an attribute to hold them. It is added to the
        // page's present attribute set, so those of other classes are kept.
        highlights = Lumora::makeHandle<Lumora::HighlightAttribute>();
        Lumora::AttributeSet attributes = page_.getAttributes();
        attributes.setAttributeOfClass(highlights);
        add(std::make_unique<SetPageAttributesOperation>(page_, attributes));
    }
    add(std::make_unique<InsertRegionOperation>(highlights, region_, highlights->highlightCount()));
    add(std::make_unique<ChangeCountOperation>(item_));
}

HighlightRegionsRemoveCommand::HighlightRegionsRemoveCommand(
    std::unique_ptr<FinalOperation> final, const Lumora::Handle<DataModelItem>& item,
    const Lumora::Page& page, const Lumora::BoundingBox& box)
    : SimpleCommand(nameOf(kHighlightsRemoveName), withPageNotify(page, std::move(final))),
      item_(linkTo(item)),
      page_(page),
      box_(box) {}

void HighlightRegionsRemoveCommand::perform() {
    const auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page_);
    if (!highlights || highlights->highlightCount() == 0) {
        setError(1);
        return;
    }
    bool removed = false;
    for (std::int32_t n = highlights->highlightCount() - 1; n >= 0; --n) {
        // A region must lie wholly in the box: one from x 0 to 100 stays when the box ends at 80.
        if (highlights->highlightAt(n)->bound().isWithin(box_)) {
            add(std::make_unique<RemoveRegionOperation>(highlights, n));
            removed = true;
        }
    }
    // Highlights that all lie outside or across the box count as nothing to do, with the same
    // error as a page that has none.
    if (!removed) {
        setError(1);
        return;
    }
    add(std::make_unique<ChangeCountOperation>(item_));
}
