#pragma once

#include <string>
#include <utility>

#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/notebook/DataModelItem.h"

namespace fakes {

// A notebook held in memory that counts its writes.
class Notebook : public DataModelItem {
public:
    explicit Notebook(std::string location, const Lumora::PageSet& pages = {})
        : location_(std::move(location)), pages_(pages) {}

    std::string getName() const override { return "Notebook " + location_; }
    std::string getLocation() const override { return location_; }
    Lumora::PageSet getPageSet() override { return pages_; }
    Lumora::ScribbleAttributeIndex getIndex() override {
        return Lumora::ScribbleAttributeIndex(pages_);
    }
    bool save() override {
        if (!hasUnsavedChanges()) {
            return false;
        }
        ++writes;
        setSaved();
        return true;
    }

    int writes = 0;

private:
    std::string location_;
    Lumora::PageSet pages_;
};

}  // namespace fakes
