#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/base/Handle.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/notebook/ScrivelloFolder.h"

// Hears every change of a FolderList.
class FolderListListener {
public:
    virtual ~FolderListListener() = default;
    virtual void folderAdded(const Lumora::Handle<ScrivelloFolder>& folder) = 0;
    virtual void folderRemoved(const Lumora::Handle<ScrivelloFolder>& folder) = 0;
    virtual void folderRenamed(const Lumora::Handle<ScrivelloFolder>& folder,
                               const std::string& oldName) = 0;
    virtual void fileAdded(const Lumora::Handle<ScrivelloFolder>& file) = 0;
    virtual void fileRemoved(const Lumora::Handle<ScrivelloFolder>& file) = 0;
    // Kept for listeners written against it; the list never calls it.
    virtual void itemChanged(const Lumora::Handle<ScrivelloFolder>& item,
                             const std::string& name) = 0;
    virtual void activeItemChanged(const Lumora::Handle<DataModelItem>& item) = 0;
};

// The user's notebook library: the folders of the folders directory (one of
// them the default folder, which always exists) and the notebook files opened
// from elsewhere, with the active one and its current page. Names and paths are
// keyed without regard to case.
class FolderList : public DataModelType {
public:
    // Orders keys by their upper-case characters, a prefix first.
    struct KeyLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Map = std::map<std::string, Lumora::Handle<ScrivelloFolder>, KeyLess>;

    // Walks one of the maps, yielding a skipped entry first (see
    // getFolderIterator). Changing the list while walking is not supported.
    class Iterator {
    public:
        Iterator(const Map& map, Map::const_iterator position, Map::const_iterator skipped)
            : map_(&map), position_(position), skipped_(skipped) {}
        Lumora::Handle<ScrivelloFolder> get() const { return position_->second; }
        void next();
        bool atEnd() const { return position_ == map_->end(); }

    private:
        const Map* map_;
        Map::const_iterator position_;
        Map::const_iterator skipped_;
    };

    // String resources of the load-failure prompt; each takes the item's name.
    static constexpr unsigned kReadErrorMessage = 2573;
    static constexpr unsigned kDamagedMessage = 2574;
    static constexpr unsigned kDefaultReadErrorMessage = 2599;
    static constexpr unsigned kDefaultDamagedMessage = 2600;

    FolderList(std::string foldersDirectory, std::string defaultFolderName);
    // Empties every history first, so that commands let go of the folders.
    ~FolderList() override;

    FolderList(const FolderList&) = delete;
    FolderList& operator=(const FolderList&) = delete;

    std::string getFolderPath(const std::string& name) const;
    const std::string& getDirectory() const { return foldersDirectory_; }
    // A folder name becomes part of a path: it must name a file in the folders
    // directory, nothing above or below it.
    static bool isValidFolderName(std::string_view name);

    bool hasDefaultFolder() const;
    // Lists the default folder on first use, creating its file when missing.
    Lumora::Handle<ScrivelloFolder> getDefaultFolder();
    // Empty for a listed name, the default folder's name or an unsafe name.
    Lumora::Handle<ScrivelloFolder> addFolder(const std::string& name);
    Lumora::Handle<ScrivelloFolder> addFile(const std::string& path);
    // Closes the item (unsaved changes are dropped); its file stays on disk.
    bool removeFolder(const std::string& name);
    bool removeFile(const std::string& path);
    bool renameFolder(const std::string& oldName, const std::string& newName);
    // Loads the item and makes it active; a notebook that cannot be read is
    // offered to the user for emptying (default folder) or removal.
    bool setActiveItem(const std::string& name);

    Iterator find(const std::string& name) const;
    // The default folder first, then the others in key order.
    Iterator getFolderIterator() const;
    Iterator getFileIterator() const;
    Iterator getActiveIterator() const;

    void setHistorySize(std::uint32_t size);
    std::uint32_t getHistorySize() const { return historySize_; }

    std::size_t addListener(FolderListListener* listener);
    void removeListener(FolderListListener* listener);

    Lumora::Handle<DataModelItem> getActiveItem() const override { return active_; }
    Lumora::PageSet getPageSet() const override;
    PageLocator getPageLocator() const override { return PageLocator(active_); }
    Lumora::ScribbleAttributeIndex getIndex() const override;
    std::int32_t getCurrentPage() const override { return currentPage_; }
    void setCurrentPage(std::int32_t page) override;
    CommandHistory* getHistory() const override;

protected:
    // The prompt's text for string resource `id` with the item's name.
    virtual std::string messageText(unsigned id, const std::string& name) const;

private:
    void offerRecovery(const Lumora::Handle<ScrivelloFolder>& item, bool isDefault, bool readError);

    std::string foldersDirectory_;
    std::string defaultName_;
    std::uint32_t historySize_ = 10;
    Map folders_;
    Map files_;
    Lumora::Handle<DataModelItem> active_;
    std::int32_t currentPage_ = -1;
    std::vector<FolderListListener*> listeners_;
};
