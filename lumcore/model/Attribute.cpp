/*
 * Defines the virtual destructors of the attribute base classes out of line.
 */
#include "lumcore/model/Attribute.h"

namespace Lumora {

Attribute::~Attribute() = default;
AggregatableAttribute::~AggregatableAttribute() = default;
AggregatableAttributeFactory::~AggregatableAttributeFactory() = default;

}  // namespace Lumora
