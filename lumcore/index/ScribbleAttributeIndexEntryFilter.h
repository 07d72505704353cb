#pragma once

#include "lumcore/base/Handle.h"

namespace Lumora {

class ScribbleAttributeIndexEntry;

// The predicate by which views and searches choose index entries.
class ScribbleAttributeIndexEntryFilter : public TakesHandle {
public:
    ~ScribbleAttributeIndexEntryFilter() override = 0;

    virtual bool accepts(const Handle<ScribbleAttributeIndexEntry>& entry) = 0;
    // By default only the very same filter; subclasses compare kind or content.
    virtual bool isSameAs(const Handle<ScribbleAttributeIndexEntryFilter>& other) {
        return other.get() == this;
    }

protected:
    ScribbleAttributeIndexEntryFilter() = default;
    ScribbleAttributeIndexEntryFilter(const ScribbleAttributeIndexEntryFilter&) = default;
    ScribbleAttributeIndexEntryFilter& operator=(const ScribbleAttributeIndexEntryFilter&) =
        default;
};

}  // namespace Lumora
