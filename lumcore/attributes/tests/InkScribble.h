#pragma once

#include <cstdint>

#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora::test {

// A scribble with one short stroke, both stamped `time`.
inline Scribble inkScribble(std::int64_t time) {
    InkArray<Point> points;
    points.add(Point(1.0f, 1.0f));
    points.add(Point(2.0f, 2.0f));
    return Scribble(time, Stroke(time, points));
}

}  // namespace Lumora::test
