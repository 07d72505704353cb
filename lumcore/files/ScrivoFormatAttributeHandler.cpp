/*
 * Supplies the handler destructors and a factory for the handler that ignores all labels; the
 * caller owns the object it returns.
 */
#include "lumcore/files/ScrivoFormatAttributeHandler.h"

#include "lumcore/model/Scribble.h"

namespace Lumora {

ScrivoFormatAttributeHandler::~ScrivoFormatAttributeHandler() = default;

TrivialScrivoFormatAttributeHandler::~TrivialScrivoFormatAttributeHandler() = default;

ScrivoFormatAttributeHandler* TrivialScrivoFormatAttributeHandler::create() {
    return new TrivialScrivoFormatAttributeHandler();
}

}  // namespace Lumora
