#pragma once

#include "scrivo/views/CPageDrawer.h"

// The page drawer of the ink separator: it colours the ink that stays, the
// ink that moves and the two parts of a manual marking, and draws the first
// scribble of the moved ink (or the last one that stays) in magenta.
class InkSepDrawer : public CPageDrawer {
public:
    // Windows colour references (0x00BBGGRR), as the page drawer takes them.
    static constexpr COLORREF kEarlierMark = 0x3BB000;
    static constexpr COLORREF kLaterMark = 0xFF7F55;
    static constexpr COLORREF kMoved = 0x00CCFF;
    static constexpr COLORREF kHidden = 0xFFFFFF;
    static constexpr COLORREF kSplitMark = 0xFF00FF;

    // The position, among the scribbles drawn in this pass, drawn magenta; -1 none.
    int markIndex = -1;
    int drawnCount = 0;
    // Colour by the scribbles' marks (a manual marking).
    bool byMark = false;
    // Which pane shows the marking's earlier part in colour.
    bool markSide = true;
    bool paneIsLeft = true;
    // Colour marked ink in the right pane as moved ink.
    bool showMoved = false;

    // The colour of `scribble` in this pass; `own` is its pen colour.
    COLORREF ColorOf(const Lumora::Scribble& scribble, COLORREF own) const;
    // Sets the drawer's mapping on `dc`, as drawing a page does.
    void ApplyMapping(zoq::platform::ui::DC& dc) { SetMapping(dc); }

protected:
    void DrawScribble(const Lumora::Scribble& scribble) override;
};
