#pragma once

#include <cstdint>

// The pointer settings that belong to a notepad's saved settings: the
// double-click rectangle and time of the current user, and the tablet mouse
// speed. Shared with the notepad properties program.
namespace glyphon {

struct TabletMouseSettings {
    std::int32_t doubleClickHeight = 2;
    std::int32_t doubleClickWidth = 2;
    std::int32_t doubleClickSpeed = 500;  // milliseconds
    std::int32_t mouseSpeed = 4;

    bool operator==(const TabletMouseSettings&) const = default;
};

// Reads the four values, each falling back to its default alone; creates
// the keys that are missing.
TabletMouseSettings readTabletMouseSettings();

// Stores the four values as decimal text. There is no system-wide pointer
// setting to apply on Linux: the values stay in the registry, where our
// programs take the double-click time at start.
void writeTabletMouseSettings(const TabletMouseSettings& settings);

}  // namespace glyphon
