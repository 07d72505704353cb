/*
 * Gives the scribble listener interface its one out-of-line destructor definition.
 */
#include "lumcore/model/ScribbleListener.h"

namespace Lumora {

ScribbleListener::~ScribbleListener() = default;

}  // namespace Lumora
