/*
 * Gives the scribble walker interface its one out-of-line destructor definition.
 */
#include "lumcore/model/ScribbleWalker.h"

namespace Lumora {

ScribbleWalker::~ScribbleWalker() = default;

}  // namespace Lumora
