#pragma once

#include <cstdint>

namespace Lumora {

// Receives a scribble's points stroke by stroke: startStroke with the point
// count, thruPoint for each point in order, endStroke once at the end.
class ScribbleWalker {
public:
    ScribbleWalker() = default;
    ScribbleWalker(const ScribbleWalker&) = default;
    ScribbleWalker& operator=(const ScribbleWalker&) = default;
    virtual ~ScribbleWalker();

    virtual void startStroke(std::int32_t pointCount) = 0;
    virtual void thruPoint(float x, float y) = 0;
    virtual void endStroke() = 0;
};

}  // namespace Lumora
