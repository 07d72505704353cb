#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/gdi/DC.h"

class QWidget;

// The main frame's size, position and show state between runs, kept as ten
// integers ("wp.showCmd" … "wp.bottom") under a section. The base keeps them
// as the application's profile integers; a program may store them elsewhere
// by overriding Load and Save.
class CWindowPlacement {
public:
    struct Point {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    CWindowPlacement() = default;
    virtual ~CWindowPlacement() = default;

    // A value that is not stored leaves its field as it is.
    virtual void Load(std::string_view section);
    virtual void Save(std::string_view section);

    // Load, then apply to the window when the normal rectangle meets the
    // primary screen; false (window untouched) when it does not.
    bool Restore(std::string_view section, QWidget* window);
    // Takes the window's placement now, then Save.
    void Store(std::string_view section, const QWidget* window);

    std::uint32_t length = 44;
    std::int32_t flags = 0;
    std::int32_t showCmd = 0;
    Point ptMinPosition;
    Point ptMaxPosition;
    zoq::platform::ui::Rect rcNormalPosition;

protected:
    // The value of each stored field, in storing order.
    template <class Fn>
    void ForEachField(Fn&& fn);
};

// The placement a first run starts from, given the desktop's work area:
// normal state, minimised and maximised positions (-1, -1); a work area of at
// least 801 × 601 gets a rectangle of four fifths of it (at least 800 × 600)
// centred in it, any smaller one is used whole and the window starts
// maximised. The rectangle is measured
// from the work area's corner, so a panel on the top or left is kept clear.
void PresetWindowPlacement(CWindowPlacement& placement, const zoq::platform::ui::Rect& workArea);

// Whether a normal rectangle meets the primary screen (0, 0, width, height).
bool PlacementIsOnScreen(const zoq::platform::ui::Rect& normal, int screenWidth, int screenHeight);

template <class Fn>
void CWindowPlacement::ForEachField(Fn&& fn) {
    fn("wp.showCmd", showCmd);
    fn("wp.flags", flags);
    fn("wp.ptMinPosition.x", ptMinPosition.x);
    fn("wp.ptMinPosition.y", ptMinPosition.y);
    fn("wp.ptMaxPosition.x", ptMaxPosition.x);
    fn("wp.ptMaxPosition.y", ptMaxPosition.y);
    fn("wp.left", rcNormalPosition.left);
    fn("wp.right", rcNormalPosition.right);
    fn("wp.top", rcNormalPosition.top);
    fn("wp.bottom", rcNormalPosition.bottom);
}
