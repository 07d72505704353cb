#pragma once

#include "lumcore/index/ScribbleAttributeIndexListener.h"

namespace Lumora {

// Keeps an index outside the file it indexes: one type map block and one
// block of entry records per page, rewritten as it hears of entry changes.
class ScribbleAttributeIndexStorage : public ScribbleAttributeIndexListener {
public:
    virtual Bytes getStoredHeader() = 0;
    virtual bool hasMoreStoredEntries() = 0;
    virtual Bytes getStoredEntries() = 0;
    virtual void advanceStoredEntries() = 0;
    virtual void restartStoredEntries() = 0;

protected:
    ScribbleAttributeIndexStorage() = default;
    ScribbleAttributeIndexStorage(const ScribbleAttributeIndexStorage&) = default;
    ScribbleAttributeIndexStorage& operator=(const ScribbleAttributeIndexStorage&) = default;
    ~ScribbleAttributeIndexStorage() override = default;
};

}  // namespace Lumora
