#pragma once

#include "lumcore/model/Attribute.h"

namespace Lumora {

class ScribbleAttributeIndexEntry;

// The factory of a label class that can also be rebuilt from its index
// entry, so a label list can show labels without reading their pages.
class IndexedAggregatableAttributeFactory : public AggregatableAttributeFactory {
public:
    ~IndexedAggregatableAttributeFactory() override = default;

    // Never empty: an entry of another class gives a default label.
    virtual Handle<AggregatableAttribute> createAttributeFromEntry(
        const Handle<ScribbleAttributeIndexEntry>& entry) = 0;

protected:
    constexpr IndexedAggregatableAttributeFactory() = default;
    IndexedAggregatableAttributeFactory(const IndexedAggregatableAttributeFactory&) = default;
    IndexedAggregatableAttributeFactory& operator=(const IndexedAggregatableAttributeFactory&) =
        default;
};

}  // namespace Lumora
