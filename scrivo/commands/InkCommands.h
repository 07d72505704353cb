#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "scrivo/commands/ChangeScrollBarStateOperation.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/undo/Command.h"

// One scroll bar's position and range.
struct ScrollBarState : ScrollBarValues {
    // The operation that takes bar `bar` of the window from `earlier` to this
    // state; null when the two are the same.
    std::unique_ptr<Operation> makeChangeOperation(const ScrollBarState& earlier, std::int32_t bar,
                                                   ScrollBarWindow& window) const;
};

// A window's two scroll bars before and after a change.
struct ScrollBarChange {
    ScrollBarState earlierHorizontal;
    ScrollBarState earlierVertical;
    ScrollBarWindow* window = nullptr;  // not owned
    ScrollBarState laterHorizontal;
    ScrollBarState laterVertical;

    // The horizontal bar's operation (bar 0), then the vertical one's (bar 1).
    std::vector<std::unique_ptr<Operation>> makeOperations() const;
};

// Appends scribbles the user wrote to a page.
class ScribbleAddCommand : public SimpleCommand {
public:
    ScribbleAddCommand(std::unique_ptr<FinalOperation> final,
                       const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                       const Lumora::InkArray<Lumora::Scribble>& scribbles);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<ScribbleAddCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::InkArray<Lumora::Scribble> scribbles_;
};

// Removes a selection of scribbles, shrinking the highlights to the ink that
// stays. A scribble no longer on the page undoes the whole command (error 2).
class ScribbleRemoveCommand : public SimpleCommand {
public:
    ScribbleRemoveCommand(std::unique_ptr<FinalOperation> final,
                          const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                          const Lumora::InkArray<Lumora::Scribble>& scribbles,
                          const Lumora::BoundingBox& selection);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<ScribbleRemoveCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::InkArray<Lumora::Scribble> scribbles_;
    Lumora::BoundingBox selection_;
};

// Moves scribbles by an offset (subtracted from every point); highlights over
// the moved ink follow it.
class MoveInkCommand : public SimpleCommand {
public:
    MoveInkCommand(std::unique_ptr<FinalOperation> final, const Lumora::Handle<DataModelItem>& item,
                   const Lumora::Page& page, std::vector<std::int32_t> positions,
                   const Lumora::Point& offset, const Lumora::BoundingBox& selection,
                   std::unique_ptr<ScrollBarChange> scrollBars);
    // The copy takes over the scroll-bar change: only one command restores the
    // window's scroll bars.
    MoveInkCommand(const MoveInkCommand& other);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<MoveInkCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    std::vector<std::int32_t> positions_;
    Lumora::Point offset_;
    Lumora::BoundingBox selection_;
    mutable std::unique_ptr<ScrollBarChange> scrollBars_;
};

// Adds a highlight region to a page, and the page's highlight attribute when
// it has none.
class HighlightRegionAddCommand : public SimpleCommand {
public:
    HighlightRegionAddCommand(std::unique_ptr<FinalOperation> final,
                              const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                              Lumora::Handle<Lumora::HighlightRegion> region);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<HighlightRegionAddCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::Handle<Lumora::HighlightRegion> region_;
};

// Removes the highlight regions lying within a box; error 1 when there are none.
class HighlightRegionsRemoveCommand : public SimpleCommand {
public:
    HighlightRegionsRemoveCommand(std::unique_ptr<FinalOperation> final,
                                  const Lumora::Handle<DataModelItem>& item,
                                  const Lumora::Page& page, const Lumora::BoundingBox& box);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<HighlightRegionsRemoveCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::BoundingBox box_;
};
