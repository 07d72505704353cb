#pragma once

#include <array>
#include <cstdint>

// The 216 colours of the web-safe colour cube: entry 36r + 6g + b holds
// (51r, 51g, 51b) for r, g, b from 0 to 5. Linux screens are not palette
// devices, so the palette only answers which of its colours is nearest.
class CWebPalette {
public:
    // A Windows colour reference: red in the low byte.
    using COLORREF = std::uint32_t;
    static constexpr int kEntries = 216;

    CWebPalette();

    COLORREF entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    // The entry nearest to `color` by Euclidean distance in RGB, the lowest
    // index on ties.
    int nearestIndex(COLORREF color) const;

private:
    std::array<COLORREF, kEntries> entries_{};
};
