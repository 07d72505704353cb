#include "lumcore/device/AttributeHandler.h"

namespace Lumora {

// Out of line so the interfaces' type information lives in the library.
AttributeHandler::~AttributeHandler() = default;
DeviceFormatAttributeHandler::~DeviceFormatAttributeHandler() = default;
Device20FormatAttributeHandler::~Device20FormatAttributeHandler() = default;
PadAttributeHandler::~PadAttributeHandler() = default;

}  // namespace Lumora
