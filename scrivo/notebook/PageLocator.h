#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "scrivo/notebook/DataModelItem.h"

// Tells, for each position of a shown page set, which notebook holds the page,
// which page of it that is, and the notebook's location. Over one notebook the
// positions are its page indexes; over a page map (a search's results) each
// position has its own entry. Copies share the notebook or the map.
class PageLocator {
public:
    // The pages of many notebooks, one entry per shown page.
    class PageMap : public Lumora::TakesHandle {
    public:
        // Empty for a position outside the map.
        Lumora::Handle<DataModelItem> getItem(std::int32_t position) const;
        // -1 for a position outside the map.
        std::int32_t getPageIndex(std::int32_t position) const;
        // Empty outside the map or for an entry without a notebook.
        std::string getLocation(std::int32_t position) const;
        // Inserts before the entry at the position (0 to the count).
        void insert(std::int32_t position, Lumora::Handle<DataModelItem> item,
                    std::int32_t pageIndex);
        std::int32_t size() const { return static_cast<std::int32_t>(entries_.size()); }

    private:
        struct Entry {
            Lumora::Handle<DataModelItem> item;
            std::int32_t pageIndex;
        };
        bool contains(std::int32_t position) const { return position >= 0 && position < size(); }

        std::vector<Entry> entries_;
    };

    PageLocator() = default;
    explicit PageLocator(Lumora::Handle<DataModelItem> item) : item_(std::move(item)) {}
    explicit PageLocator(Lumora::Handle<PageMap> map) : map_(std::move(map)) {}
    virtual ~PageLocator() = default;
    PageLocator(const PageLocator&) = default;
    PageLocator& operator=(const PageLocator&) = default;

    Lumora::Handle<DataModelItem> getItem(std::int32_t position) const;
    std::int32_t getPageNumber(std::int32_t position) const;
    std::string getLocation(std::int32_t position) const;

private:
    Lumora::Handle<DataModelItem> item_;
    Lumora::Handle<PageMap> map_;
};
