#include "scrivo/views/InkSepDrawer.h"

#include "scrivo/views/ExtractAttribute.h"

CPageDrawer::COLORREF InkSepDrawer::ColorOf(const Lumora::Scribble& scribble, COLORREF own) const {
    if (drawnCount == markIndex) {
        return kSplitMark;
    }
    const Lumora::Handle<ExtractAttribute> mark = ExtractAttribute::of(scribble);
    if (!mark) {
        return own;
    }
    if (byMark) {
        // Each part of a marking shows in one pane only: white ink vanishes
        // on the white page.
        if (paneIsLeft == markSide) {
            return mark->isLater() ? kHidden : kEarlierMark;
        }
        return mark->isLater() ? kLaterMark : kHidden;
    }
    if (showMoved && !paneIsLeft) {
        return kMoved;
    }
    return own;
}

void InkSepDrawer::DrawScribble(const Lumora::Scribble& scribble) {
    m_crPen = ColorOf(scribble, m_crPen);
    CPageDrawer::DrawScribble(scribble);
    ++drawnCount;
}
