#include "lumcore/model/CoordinateTransform.h"

#include <cmath>
#include <limits>

namespace Lumora {

std::int32_t CoordinateTransform::cmToDevice(float cm) {
    // Widened before the multiplication: 0.005f is a little below 0.005 and
    // must give 0, not round up.
    const double a = static_cast<double>(cm) * static_cast<double>(_devicePointsPerCm);
    const double down = std::floor(a);
    const double rounded = a - down >= 0.5 ? std::ceil(a) : down;
    // Coordinates may come from damaged files: a value no int holds is clamped
    // rather than converted (which C++ leaves undefined).
    if (std::isnan(rounded)) {
        return 0;
    }
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (rounded <= lowest) {
        return lowest;
    }
    if (rounded >= highest) {
        return highest;
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace Lumora
