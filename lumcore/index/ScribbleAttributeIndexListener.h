#pragma once

#include <cstdint>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Listener.h"

namespace Lumora {

class ScribbleAttributeIndexEntry;

// Told by an index value of its added, deleted and renumbered entries. The
// page ID is that of the entry's page, or empty where the page is gone.
class ScribbleAttributeIndexListener : public Listener {
public:
    virtual void updateEntryAdded(Handle<ScribbleAttributeIndexEntry>& entry,
                                  const Bytes& pageID) = 0;
    virtual void updateEntryDeleted(Handle<ScribbleAttributeIndexEntry>& entry,
                                    std::int32_t position, const Bytes& pageID) = 0;
    virtual void updateEntryModified(Handle<ScribbleAttributeIndexEntry>& entry,
                                     const Bytes& pageID) = 0;

protected:
    ~ScribbleAttributeIndexListener() override;
};

}  // namespace Lumora
