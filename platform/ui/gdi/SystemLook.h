#pragma once

#include <QColor>

// The system colours and metrics the drawing code asks for by their Windows
// indexes. Colours come from the application palette, so they follow the
// desktop's theme; metrics from the style. fixSystemLook() pins both to the
// classic values, so that pixel tests do not depend on the theme.
namespace zoq::platform::ui {

enum : int {
    COLOR_WINDOW = 5,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_3DFACE = COLOR_BTNFACE,
    COLOR_3DSHADOW = COLOR_BTNSHADOW,
    COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
};

enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXICONSPACING = 38,
    SM_CYICONSPACING = 39,
    SM_CXEDGE = 45,
    SM_CYEDGE = 46,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
};

// GetSysColor: an unknown index answers black.
QColor sysColor(int index);
// GetSystemMetrics: an unknown index answers 0.
int systemMetrics(int index);

// Pins colours and metrics to the classic grey look (button face 192, 192,
// 192; 32-pixel icons; 1024 × 768 screen) until unpinned.
void fixSystemLook(bool fixed = true);

}  // namespace zoq::platform::ui
