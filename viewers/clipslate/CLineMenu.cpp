/*
 * Fills the width menu and paints its rows. Build gives the menu nine items whose item data is the
 * width, and that number comes back to DrawItem as the height of the bar.
 */
#include "viewers/clipslate/CLineMenu.h"

#include <algorithm>

#include "platform/ui/controls/OwnerDrawButton.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/SystemLook.h"
#include "viewers/clipslate/ClipslateIds.h"

namespace ui = zoq::platform::ui;

void CLineMenu::Build() {
    clear();
    for (unsigned k = 1; k <= 9; ++k) {
        appendOwnerDrawItem(ID_LINE_WIDTH_FIRST + k - 1, k,
                            ui::OwnerDrawItem{&CLineMenu::MeasureItem, &CLineMenu::DrawItem});
    }
}

QSize CLineMenu::MeasureItem(std::uintptr_t) {
    return {45, 16};
}

void CLineMenu::DrawItem(ui::DC& dc, const ui::Rect& rect, unsigned state, std::uintptr_t data) {
    // Capped at 16, the row height MeasureItem reports.
    const int k = static_cast<int>(std::min<std::uintptr_t>(data, 16));
    ui::Rect bar = rect;
    bar.left += 4;
    bar.right -= 4;
    // In a row from 0 to 16, width 5 gives a bar from 6 to 11.
    bar.top = rect.top + rect.height() / 2 - k / 2;
    bar.bottom = bar.top + k;
    if ((state & ui::ODS_SELECTED) != 0) {
        dc.fillSolidRect(rect, ui::sysColor(ui::COLOR_HIGHLIGHT));
        dc.fillSolidRect(bar, Qt::white);
    } else {
        dc.fillSolidRect(rect, ui::sysColor(ui::COLOR_3DFACE));
        dc.fillSolidRect(bar, Qt::black);
    }
}
