#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lumcore/base/Handle.h"
#include "platform/com/HResult.h"
#include "scrivo/notebook/DataModelItem.h"

class ArchiveMirror;

// Moving ink from the current page to another page: in a notebook as undoable
// commands, in a pad by asking the transfer program, which owns pad files.

// Which scribbles of the current page move (positions on it, in the order
// they move) and where to: a page of the notebook, or a new page next to the
// current one.
struct InkMove {
    static constexpr std::int32_t kNewPage = -1;
    std::vector<std::int32_t> scribbles;
    std::int32_t target = kNewPage;
    bool after = true;  // a new page goes after the current page, else before it
};

// The positions from `first` to the end of a page of `count` scribbles.
std::vector<std::int32_t> TailOf(std::int32_t count, std::int32_t first);

// Moves the ink in `item` (its page `current`) as one undo step named by
// string 2566. Nothing happens when nothing moves, a position is not on the
// page, the target is not a page of the item, or the item keeps no history.
void MoveNotebookInk(const Lumora::Handle<DataModelItem>& item, std::int32_t current,
                     const InkMove& move);

// What the transfer program is asked: MoveInk's arguments in the pad
// numbered `padNumber`. A count of 0 moves every scribble from `first` on.
struct PadInkRequest {
    std::int32_t padNumber = 0;
    std::int32_t pageIndex = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::int32_t newPageIndex = 0;
};

// Sends a request to the pad of its number in the archive; answers MoveInk's
// result or the failure on the way, and nothing when the archive has no such
// pad.
using PadInkMover = std::function<std::optional<zoq::platform::com::HRESULT>(const PadInkRequest&)>;
std::optional<zoq::platform::com::HRESULT> MoveInkInTransferProgram(const PadInkRequest& request);

// Asks for the move, then has `mirror` read the archive again. Any failure,
// and a success other than S_OK, shows message 2567 once.
void MovePadInk(const PadInkRequest& request, const PadInkMover& mover, ArchiveMirror* mirror);
