#pragma once

#include <initializer_list>
#include <utility>

#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"

namespace Lumora::test {

// A one-stroke scribble through the given points.
inline Scribble strokeOf(std::initializer_list<std::pair<float, float>> points) {
    InkArray<Point> ink;
    for (const auto& [x, y] : points) {
        ink.add(Point(x, y));
    }
    return Scribble(1, ink);
}

}  // namespace Lumora::test
