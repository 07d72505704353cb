#pragma once

#include <string>

#include "lumcore/base/BackLink.h"
#include "lumcore/base/Handle.h"

class CommandHistory;
namespace Lumora {
class PageSet;
class ScribbleAttributeIndex;
}  // namespace Lumora

// One notebook the user can open: a folder, a notebook file or a pad. Commands
// raise its change count by one per change and lower it on undo; it has
// unsaved changes exactly when that count differs from the one saved.
class DataModelItem : public Lumora::TakesHandle {
public:
    // A way back to the item that does not keep it: the commands of the
    // item's own history hold this, not a handle, so that the item goes with
    // its last handle however it is dropped. Reaches nothing once it is gone.
    using Link = Lumora::BackLink<DataModelItem>;

    ~DataModelItem() override { link_.cut(); }
    DataModelItem(const DataModelItem&) = delete;
    DataModelItem& operator=(const DataModelItem&) = delete;

    const Link& link() const { return link_; }

    // The name shown to the user.
    virtual std::string getName() const = 0;
    // The text by which pages, search hits and labels lead back to the item.
    virtual std::string getLocation() const = 0;
    // The notebook's pages, read on first use; throws when they cannot be read.
    virtual Lumora::PageSet getPageSet() = 0;
    // The label index over the item's pages.
    virtual Lumora::ScribbleAttributeIndex getIndex() = 0;
    // The item's history, or null when it keeps none.
    virtual CommandHistory* getHistory() { return nullptr; }
    // Writes the item when it has unsaved changes; answers whether it wrote.
    virtual bool save() = 0;

    int getChangeCount() const { return changeCount_; }
    int getSavedChangeCount() const { return savedChangeCount_; }
    bool hasUnsavedChanges() const { return changeCount_ != savedChangeCount_; }

    void addChange() { ++changeCount_; }
    void removeChange() { --changeCount_; }

protected:
    DataModelItem() = default;

    // Called by save() once the item is written.
    void setSaved() { savedChangeCount_ = changeCount_; }

private:
    Link link_{this};
    int changeCount_ = 0;
    int savedChangeCount_ = 0;
};
