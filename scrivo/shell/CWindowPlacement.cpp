/*
 * Carries a window's placement between a live window and ten stored integers. Restore runs Load,
 * tests the rectangle with PlacementIsOnScreen and applies the fields to the window; Store copies
 * the window's placement into the fields and runs Save. Load and Save are virtual and walk the
 * same field list, so both directions agree on the names. PresetWindowPlacement supplies values
 * for a start with nothing stored.
 */
#include "scrivo/shell/CWindowPlacement.h"

#include <QPoint>
#include <algorithm>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Placement.h"

namespace ui = zoq::platform::ui;

void CWindowPlacement::Load(std::string_view section) {
    const ui::App* app = ui::App::instance();
    if (app == nullptr) {
        return;
    }
    ForEachField([&](const char* name, std::int32_t& field) {
        field = app->getProfileInt(section, name, field);
    });
}

void CWindowPlacement::Save(std::string_view section) {
    ui::App* app = ui::App::instance();
    if (app == nullptr) {
        return;
    }
    ForEachField(
        [&](const char* name, std::int32_t& field) { app->writeProfileInt(section, name, field); });
}

bool CWindowPlacement::Restore(std::string_view section, QWidget* window) {
    Load(section);
    const QSize screen = ui::screenSize();
    // On false the fields still hold what Load read, off-screen rectangle included, so a caller
    // that wants other values must set them again.
    if (!PlacementIsOnScreen(rcNormalPosition, screen.width(), screen.height())) {
        return false;
    }
    ui::WindowPlacement placement;
    placement.showCmd = showCmd;
    placement.flags = flags;
    placement.minPosition = QPoint(ptMinPosition.x, ptMinPosition.y);
    placement.maxPosition = QPoint(ptMaxPosition.x, ptMaxPosition.y);
    placement.normal = rcNormalPosition;
    ui::setWindowPlacement(window, placement);
    return true;
}

void CWindowPlacement::Store(std::string_view section, const QWidget* window) {
    const ui::WindowPlacement placement = ui::getWindowPlacement(window);
    showCmd = placement.showCmd;
    flags = placement.flags;
    ptMinPosition = {placement.minPosition.x(), placement.minPosition.y()};
    ptMaxPosition = {placement.maxPosition.x(), placement.maxPosition.y()};
    rcNormalPosition = placement.normal;
    Save(section);
}

void PresetWindowPlacement(CWindowPlacement& placement, const ui::Rect& workArea) {
    placement.showCmd = ui::SW_SHOWNORMAL;
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-1, -1};
    const int workWidth = workArea.width();
    const int workHeight = workArea.height();
    if (workWidth > 800 && workHeight > 600) {
        // Four fifths of a larger screen, so that the search bar and the
        // list's columns fit; never below 800 × 600.
        const int width = std::max(800, workWidth * 4 / 5);
        // A 1920 × 1040 work area gives 1536 × 832 at left 192, top 104. At 900 × 700 four fifths
        // would be 720 × 560, so the minimum of 800 × 600 applies, at 50, 50.
        const int height = std::max(600, workHeight * 4 / 5);
        const int left = (workWidth - width) / 2;
        const int top = (workHeight - height) / 2;
        placement.rcNormalPosition =
            ui::Rect{left, top, left + width, top + height}.offset(workArea.left, workArea.top);
        return;
    }
    placement.rcNormalPosition = workArea;
    placement.showCmd = ui::SW_SHOWMAXIMIZED;
}

bool PlacementIsOnScreen(const ui::Rect& normal, int screenWidth, int screenHeight) {
    // An overlap is enough; the window may hang partly off the screen.
    return normal.normalized().intersects(ui::Rect{0, 0, screenWidth, screenHeight});
}
