#pragma once

#include "lumcore/base/Listener.h"

namespace Lumora {

class Scribble;

// Told after a scribble's attributes changed.
class ScribbleListener : public Listener {
public:
    virtual void updateAttributeChanged(const Scribble& scribble) = 0;

protected:
    ScribbleListener() = default;
    // A copy starts with a count of 0, like every counted object.
    ScribbleListener(const ScribbleListener&) = default;
    ScribbleListener& operator=(const ScribbleListener&) = default;
    ~ScribbleListener() override;
};

}  // namespace Lumora
