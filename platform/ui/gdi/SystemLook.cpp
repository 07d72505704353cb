/*
 * Answers colour and metric requests made with Windows indexes, from one of two sources: constant
 * tables, or the running Qt application's palette, style and primary screen. The two public
 * lookups make the same choice on each call, from the pin flag and from whether an application
 * object exists. Nothing is cached, so a theme change or a new pin shows at the next call, while
 * values a caller has kept stay as they were. The metric path falls back to its constant table
 * index by index; the colour path does not.
 */
#include "platform/ui/gdi/SystemLook.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>

namespace zoq::platform::ui {

namespace {

// Shared by both lookups and written by fixSystemLook() alone. It is a plain bool without locking,
// so pin and look up from the same thread.
bool fixed_ = false;

// The 3D alias names share their numbers with the button names, so COLOR_3DFACE (15) lands in
// COLOR_BTNFACE; a case label of its own would be a duplicate and not compile.
QColor fixedColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
        case COLOR_BTNHIGHLIGHT:
        case COLOR_HIGHLIGHTTEXT:
            return {255, 255, 255};
        case COLOR_HIGHLIGHT:
            return {0, 0, 128};
        case COLOR_BTNFACE:
        case COLOR_3DLIGHT:
            return {192, 192, 192};
        case COLOR_BTNSHADOW:
        case COLOR_GRAYTEXT:
            return {128, 128, 128};
        case COLOR_APPWORKSPACE:
            return {171, 171, 171};
        case COLOR_3DDKSHADOW:
        case COLOR_MENUTEXT:
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
        default:
            return {0, 0, 0};
    }
}

QColor paletteColor(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
        case COLOR_WINDOW:
            return palette.color(QPalette::Base);
        case COLOR_MENUTEXT:
            return palette.color(QPalette::WindowText);
        case COLOR_WINDOWTEXT:
            return palette.color(QPalette::Text);
        case COLOR_HIGHLIGHT:
            return palette.color(QPalette::Highlight);
        case COLOR_HIGHLIGHTTEXT:
            return palette.color(QPalette::HighlightedText);
        case COLOR_BTNFACE:
            return palette.color(QPalette::Button);
        case COLOR_BTNSHADOW:
            return palette.color(QPalette::Dark);
        case COLOR_APPWORKSPACE:
            return palette.color(QPalette::Mid);
        case COLOR_GRAYTEXT:
            // Grey text has no role of its own in a palette; it is the text role taken from the
            // disabled group.
            return palette.color(QPalette::Disabled, QPalette::Text);
        case COLOR_BTNTEXT:
            return palette.color(QPalette::ButtonText);
        case COLOR_BTNHIGHLIGHT:
            return palette.color(QPalette::Light);
        case COLOR_3DDKSHADOW:
            return palette.color(QPalette::Shadow);
        case COLOR_3DLIGHT:
            return palette.color(QPalette::Midlight);
        default:
            return {0, 0, 0};
    }
}

int fixedMetric(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return 1024;
        case SM_CYSCREEN:
            return 768;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 16;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CYCAPTION:
            return 19;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return 75;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}

// Indexes without a case here keep their constant even when unpinned: SM_CYCAPTION answers 19
// either way.
int styleMetric(int index) {
    const QStyle* style = QApplication::style();
    const QScreen* screen = QApplication::primaryScreen();
    switch (index) {
        case SM_CXSCREEN:
            // Qt reports no primary screen when none is connected; the constant 1024 then stands
            // in for the width.
            return screen != nullptr ? screen->geometry().width() : fixedMetric(index);
        case SM_CYSCREEN:
            return screen != nullptr ? screen->geometry().height() : fixedMetric(index);
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return style != nullptr ? style->pixelMetric(QStyle::PM_ScrollBarExtent)
                                    : fixedMetric(index);
        case SM_CXICON:
        case SM_CYICON:
            return style != nullptr ? style->pixelMetric(QStyle::PM_LargeIconSize)
                                    : fixedMetric(index);
        case SM_CXSMICON:
        case SM_CYSMICON:
            return style != nullptr ? style->pixelMetric(QStyle::PM_SmallIconSize)
                                    : fixedMetric(index);
        default:
            return fixedMetric(index);
    }
}

}  // namespace

QColor sysColor(int index) {
    // The condition groups as (fixed_ || no application). Without an application there is no
    // palette to follow, so early calls get the constants.
    return fixed_ || qApp == nullptr ? fixedColor(index) : paletteColor(index);
}

int systemMetrics(int index) {
    return fixed_ || qApp == nullptr ? fixedMetric(index) : styleMetric(index);
}

void fixSystemLook(bool fixed) {
    fixed_ = fixed;
}

}  // namespace zoq::platform::ui
