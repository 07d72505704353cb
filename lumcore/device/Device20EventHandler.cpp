/*
 * Anchors the vtables of both handler classes by defining their destructors here.
 */
#include "lumcore/device/Device20EventHandler.h"

namespace Lumora {

Device20EventHandler::~Device20EventHandler() = default;
Device20EventHandlerBase::~Device20EventHandlerBase() = default;

}  // namespace Lumora
