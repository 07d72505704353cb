/*
 * Defines the block's virtual destructor out of line, in one translation unit.
 */
#include "lumcore/pad/IndexedDeviceFileBlock.h"

namespace Lumora {

IndexedDeviceFileBlock::~IndexedDeviceFileBlock() = default;

}  // namespace Lumora
