// The main document's moves of ink between the pages of a folder.
#include "lumcore/model/Page.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/InkMoves.h"

// Moves ink from the current page, through MoveNotebookInk when the active item is a folder and
// through the base class otherwise. The handle conversion picks the branch: it comes out empty for
// another kind of item. The two tail moves first turn a starting index into a list of scribbles,
// using the page's count from before the move.
void CScrivoDoc::MoveTailToNewPage(std::int32_t firstScribble, bool afterCurrent) {
    const Lumora::Handle<ScrivelloFolder> folder(GetActiveItem());
    if (!folder) {
        CInkAppDoc::MoveTailToNewPage(firstScribble, afterCurrent);
        return;
    }
    const std::int32_t current = GetCurrentPageIndex();
    const std::int32_t count = GetCurrentPage().scribbleCount();
    MoveNotebookInk(folder, current,
                    {TailOf(count, firstScribble), InkMove::kNewPage, afterCurrent});
}

void CScrivoDoc::MoveTailToPage(std::int32_t firstScribble, std::int32_t targetPage) {
    const Lumora::Handle<ScrivelloFolder> folder(GetActiveItem());
    if (!folder) {
        CInkAppDoc::MoveTailToPage(firstScribble, targetPage);
        return;
    }
    const std::int32_t current = GetCurrentPageIndex();
    const std::int32_t count = GetCurrentPage().scribbleCount();
    // The last value sits where MoveTailToNewPage passes afterCurrent; with a given target page it
    // is fixed.
    MoveNotebookInk(folder, current, {TailOf(count, firstScribble), targetPage, true});
}

void CScrivoDoc::MoveScribblesToPage(const std::vector<std::int32_t>& scribbles,
                                     std::int32_t targetPage) {
    const Lumora::Handle<ScrivelloFolder> folder(GetActiveItem());
    if (!folder) {
        CInkAppDoc::MoveScribblesToPage(scribbles, targetPage);
        return;
    }
    MoveNotebookInk(folder, GetCurrentPageIndex(), {scribbles, targetPage, true});
}
