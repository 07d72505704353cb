/*
 * Defines the destructors of the set interfaces and steps a walk forward, stopping at the set's
 * current count.
 */
#include "lumcore/model/ScribbleSet.h"

namespace Lumora {

ScribbleSetWalker::~ScribbleSetWalker() = default;
ScribbleSet::~ScribbleSet() = default;

void ScribbleEnumeration::advance() {
    if (index_ < set_->scribbleCount()) {
        ++index_;
    }
}

}  // namespace Lumora
