#pragma once

#include <cstdint>

#include "lumcore/base/Handle.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/PageLocator.h"

class CommandHistory;
namespace Lumora {
class PageSet;
class ScribbleAttributeIndex;
}  // namespace Lumora

// A list of notebooks with one active item and a current page: the folder
// list, the pad list and the search list. Owned by the document.
class DataModelType {
public:
    virtual ~DataModelType() = default;

    // Empty when there is none.
    virtual Lumora::Handle<DataModelItem> getActiveItem() const { return {}; }
    // The active item's pages.
    virtual Lumora::PageSet getPageSet() const = 0;
    virtual PageLocator getPageLocator() const = 0;
    // The active item's label index; an empty index when there is none.
    virtual Lumora::ScribbleAttributeIndex getIndex() const = 0;
    // -1 when there is none.
    virtual std::int32_t getCurrentPage() const = 0;
    // Clamped to the active item's pages.
    virtual void setCurrentPage(std::int32_t page) = 0;
    // The active item's history; null when there is none.
    virtual CommandHistory* getHistory() const { return nullptr; }

protected:
    DataModelType() = default;
    DataModelType(const DataModelType&) = default;
    DataModelType& operator=(const DataModelType&) = default;
};
