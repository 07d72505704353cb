/*
 * Carries out ink moves in two separate ways. For a notebook it checks the whole request first,
 * then submits a removal and an insertion to the item's own history. For a pad it hands the
 * request to a mover, such as the one here that finds the pad through the transfer program's
 * archive, then refreshes the mirror and reports failure to the user.
 */
#include "scrivo/shell/InkMoves.h"

#include <exception>
#include <vector>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/client/QuenbyClient.h"
#include "scrivo/commands/InkCommands.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"

namespace com = zoq::platform::com;
namespace client = quenby::client;
namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kMoveInkGroupName = 2566;
constexpr unsigned kPadMoveFailed = 2567;

}  // namespace

// A negative `first` counts as 0, and one at or past `count` gives an empty list: TailOf(5, 3)
// gives 3 and 4, TailOf(5, -2) gives 0 to 4.
std::vector<std::int32_t> TailOf(std::int32_t count, std::int32_t first) {
    std::vector<std::int32_t> tail;
    for (std::int32_t i = std::max(first, 0); i < count; ++i) {
        tail.push_back(i);
    }
    return tail;
}

void MoveNotebookInk(const Lumora::Handle<DataModelItem>& item, std::int32_t current,
                     const InkMove& move) {
    if (!item || item->getHistory() == nullptr || move.scribbles.empty()) {
        return;
    }
    const Lumora::PageSet pages = item->getPageSet();
    if (current < 0 || current >= pages.pageCount()) {
        return;
    }
    const bool toNewPage = move.target == InkMove::kNewPage;
    if (!toNewPage && (move.target < 0 || move.target >= pages.pageCount())) {
        return;
    }
    const Lumora::Page page = pages.pageAt(current);
    Lumora::InkArray<Lumora::Scribble> moved;
    // Every position is checked before the first command is submitted, so one bad position leaves
    // the notebook as it was.
    for (const std::int32_t position : move.scribbles) {
        if (position < 0 || position >= page.scribbleCount()) {
            return;
        }
        moved.add(page.scribbleAt(position));
    }

    CommandHistory& history = *item->getHistory();
    // The group must stay alive across both submits, so that removal and insertion are undone
    // together.
    const CommandGroup group(zoq::platform::resourceString(kMoveInkGroupName));
    history.submit(
        std::make_unique<ScribbleRemoveCommand>(nullptr, item, page, moved, Lumora::BoundingBox()));
    if (toNewPage) {
        Lumora::InkArray<Lumora::Page> added;
        // moved.at(0) exists because an empty move was turned away at the top. The new page takes
        // the current page's size and the first moved scribble's timestamp.
        added.add(Lumora::Page(moved, page.getPageSize(), moved.at(0).getTimestamp()));
        // With current page 2, the new page is inserted at index 3 when it goes after and at index
        // 2 when it goes before.
        history.submit(
            std::make_unique<InsertPagesCommand>(item, added, move.after ? current + 1 : current));
        return;
    }
    // The page set is fetched again because `pages` was taken before the removal was submitted.
    const Lumora::Page target = item->getPageSet().pageAt(move.target);
    history.submit(std::make_unique<ScribbleAddCommand>(nullptr, item, target, moved));
}

std::optional<com::HRESULT> MoveInkInTransferProgram(const PadInkRequest& request) {
    std::shared_ptr<client::Application> application;
    com::HRESULT hr = client::Application::Create(&application);
    if (com::FAILED(hr) || !application) {
        // A success code that comes without an object is turned into E_FAIL, so the caller never
        // takes it for a finished move.
        return com::FAILED(hr) ? hr : com::E_FAIL;
    }
    std::shared_ptr<client::Archive> archive;
    hr = application->get_Archive(&archive);
    if (com::FAILED(hr) || !archive) {
        return com::FAILED(hr) ? hr : com::E_FAIL;
    }
    std::vector<client::PadEntry> pads;
    if (hr = archive->ListPads(&pads); com::FAILED(hr)) {
        return hr;
    }
    for (const client::PadEntry& entry : pads) {
        if (entry.padNo == request.padNumber) {
            return entry.pad->MoveInk(request.pageIndex, request.first, request.count,
                                      request.newPageIndex);
        }
    }
    // An absent pad is kept apart from a failure: MovePadInk returns on it without a message or a
    // mirror update.
    return std::nullopt;
}

void MovePadInk(const PadInkRequest& request, const PadInkMover& mover, ArchiveMirror* mirror) {
    bool failed = false;
    try {
        const std::optional<com::HRESULT> result = mover ? mover(request) : std::nullopt;
        if (!result) {
            return;
        }
        failed = com::FAILED(*result);
        // The mirror is read again after any success code, S_FALSE included, before the code is
        // compared with S_OK. An exception from the mover or the mirror ends in the same single
        // message below.
        if (!failed) {
            if (mirror != nullptr) {
                mirror->updateFromArchive();
            }
            failed = *result != com::S_OK;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        ui::messageBox(zoq::platform::resourceString(kPadMoveFailed), ui::MB_OK);
    }
}
