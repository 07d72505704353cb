/*
 * Keeps two maps of notebooks, folders named within one directory and files opened by path,
 * together with the active item, its current page and the listeners told of changes. An item
 * becomes active through setActiveItem, which reads its pages before switching and offers recovery
 * when that fails. The default folder is a special case: it is made on demand, is refused by the
 * remove and rename methods, and comes first when the folders are walked. The maps and the active
 * item are changed before listeners are called, so a listener sees the new state.
 */
#include "scrivo/notebook/FolderList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/PageSet.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

// The cast keeps bytes above 127 from reaching toupper as negative values, for which its behaviour
// is undefined.
int upper(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

// Makes an empty file unless something is there; whether the path exists then.
bool createEmptyFile(const std::string& path) {
    // Without O_TRUNC an existing notebook keeps its content. When the open fails, for instance on
    // a file that may not be written, stat still tells whether the path exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Compares character by character in upper case, so "work" and "Work" are equivalent keys, while
// "work" sorts before "Workshop" because it is a prefix of it.
bool FolderList::KeyLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return upper(x) < upper(y); });
}

void FolderList::Iterator::next() {
    if (atEnd()) {
        return;
    }
    // The skipped entry is visited first and passed over later. With keys Alpha, Inbox, Zeta and
    // Inbox skipped, a walk from Inbox goes back to Alpha, then steps over Inbox to Zeta and ends.
    // When the skipped entry is itself the first in the map, going back would return to it
    // forever, so the walk just moves on.
    if (position_ == skipped_ && skipped_ != map_->begin()) {
        position_ = map_->begin();
        return;
    }
    ++position_;
    if (position_ == skipped_ && !atEnd()) {
        ++position_;
    }
}

FolderList::FolderList(std::string foldersDirectory, std::string defaultFolderName)
    : foldersDirectory_(std::move(foldersDirectory)), defaultName_(std::move(defaultFolderName)) {}

FolderList::~FolderList() {
    // The histories are emptied while both maps still hold their items; the maps themselves go
    // only after this body has run.
    for (const Map* map : {&folders_, &files_}) {
        for (const auto& [name, item] : *map) {
            item->getHistory()->clear();
        }
    }
}

std::string FolderList::getFolderPath(const std::string& name) const {
    return foldersDirectory_ + "/" + name + ".nbk";
}

bool FolderList::isValidFolderName(std::string_view name) {
    // The name becomes one path component in getFolderPath: a slash would point into another
    // directory, and a NUL would cut the path short when it is passed as a C string.
    return name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool FolderList::hasDefaultFolder() const {
    return folders_.contains(defaultName_);
}

Lumora::Handle<ScrivelloFolder> FolderList::getDefaultFolder() {
    if (const auto it = folders_.find(defaultName_); it != folders_.end()) {
        return it->second;
    }
    const std::string path = getFolderPath(defaultName_);
    createEmptyFile(path);
    auto folder = Lumora::makeHandle<ScrivelloFolder>(defaultName_, path, historySize_);
    folders_.emplace(defaultName_, folder);
    // Listeners hear of the folder only on the call that makes it; later calls return the listed
    // one above.
    for (FolderListListener* listener : listeners_) {
        listener->folderAdded(folder);
    }
    return folder;
}

Lumora::Handle<ScrivelloFolder> FolderList::addFolder(const std::string& name) {
    // This makes sure the default folder is listed, yet answers with an empty handle, just as for
    // a refused name. getDefaultFolder is the way to obtain it.
    if (name == defaultName_) {
        getDefaultFolder();
        return {};
    }
    if (!isValidFolderName(name) || folders_.contains(name)) {
        return {};
    }
    auto folder = Lumora::makeHandle<ScrivelloFolder>(name, getFolderPath(name), historySize_);
    folders_.emplace(name, folder);
    for (FolderListListener* listener : listeners_) {
        listener->folderAdded(folder);
    }
    return folder;
}

Lumora::Handle<ScrivelloFolder> FolderList::addFile(const std::string& path) {
    // Refusing a path equal to the default name keeps the comparison by name in setActiveItem from
    // taking a file for the default folder.
    if (path == defaultName_ || files_.contains(path)) {
        return {};
    }
    auto file = Lumora::makeHandle<ScrivelloFolder>(path, historySize_);
    files_.emplace(path, file);
    for (FolderListListener* listener : listeners_) {
        listener->fileAdded(file);
    }
    return file;
}

bool FolderList::removeFolder(const std::string& name) {
    if (name == defaultName_) {
        return false;
    }
    const auto it = folders_.find(name);
    if (it == folders_.end()) {
        return false;
    }
    // This handle keeps the folder alive after active_ and the map let go of it, since the
    // listeners still receive it and close() runs after them.
    const Lumora::Handle<ScrivelloFolder> folder = it->second;
    if (active_ == folder) {
        active_ = {};
    }
    folders_.erase(it);
    for (FolderListListener* listener : listeners_) {
        listener->folderRemoved(folder);
    }
    folder->close();
    return true;
}

bool FolderList::removeFile(const std::string& path) {
    if (path == defaultName_) {
        return false;
    }
    const auto it = files_.find(path);
    if (it == files_.end()) {
        return false;
    }
    const Lumora::Handle<ScrivelloFolder> file = it->second;
    if (active_ == file) {
        active_ = {};
    }
    files_.erase(it);
    for (FolderListListener* listener : listeners_) {
        listener->fileRemoved(file);
    }
    file->close();
    return true;
}

bool FolderList::renameFolder(const std::string& oldName, const std::string& newName) {
    if (oldName == defaultName_ || !isValidFolderName(newName)) {
        return false;
    }
    const auto it = folders_.find(oldName);
    if (it == folders_.end()) {
        return false;
    }
    // Names differing only in case are one key, but files of their own here:
    // another folder under the new key would push the renamed one out of the
    // list. The folder's own key is free for it: "work" may become "Work".
    if (const auto other = folders_.find(newName); other != folders_.end() && other != it) {
        return false;
    }
    const Lumora::Handle<ScrivelloFolder> folder = it->second;
    // The folder is renamed before the map is touched, so a refusal leaves the list as it was.
    if (!folder->rename(newName)) {
        return false;
    }
    // A map key cannot be changed in place, so the entry is taken out and put in under the new
    // name. An active folder stays active, because active_ refers to the item and not to its key.
    folders_.erase(it);
    folders_.emplace(newName, folder);
    for (FolderListListener* listener : listeners_) {
        listener->folderRenamed(folder, oldName);
    }
    return true;
}

bool FolderList::setActiveItem(const std::string& name) {
    // Folders are searched first, so a folder wins over a file with the same key.
    auto it = folders_.find(name);
    if (it == folders_.end()) {
        it = files_.find(name);
        if (it == files_.end()) {
            return false;
        }
    }
    const Lumora::Handle<ScrivelloFolder> item = it->second;
    if (active_ == item) {
        return false;
    }
    const bool isDefault = item->getName() == defaultName_;
    // The pages are read here, before active_ changes, so an unreadable notebook leaves the
    // previous item and page in place. The answer is false even when the user accepts recovery;
    // the item has to be activated again afterwards.
    try {
        item->getPageSet();
    } catch (const Lumora::IOException&) {
        offerRecovery(item, isDefault, true);
        return false;
    } catch (const std::exception&) {
        offerRecovery(item, isDefault, false);
        return false;
    }
    active_ = Lumora::Handle<DataModelItem>(item);
    currentPage_ = 0;
    for (FolderListListener* listener : listeners_) {
        listener->activeItemChanged(active_);
    }
    return true;
}

void FolderList::offerRecovery(const Lumora::Handle<ScrivelloFolder>& item, bool isDefault,
                               bool readError) {
    // A failed read and damaged content have messages of their own, and each comes in a variant
    // for the default folder, because accepting does something different there.
    const unsigned id = isDefault ? (readError ? kDefaultReadErrorMessage : kDefaultDamagedMessage)
                                  : (readError ? kReadErrorMessage : kDamagedMessage);
    const std::string name = item->getName();
    if (zoq::platform::prompt(messageText(id, name), zoq::platform::PromptButtons::OkCancel) !=
        zoq::platform::PromptAnswer::Ok) {
        return;
    }
    // The default folder is reset in place, since removeFolder would refuse it; another item
    // leaves the list. Neither removal disturbs the active item, as setActiveItem returns early
    // for the one already active.
    if (isDefault) {
        item->reset();
    } else if (item->isOpenedByPath()) {
        removeFile(name);
    } else {
        removeFolder(name);
    }
}

std::string FolderList::messageText(unsigned id, const std::string& name) const {
    return zoq::platform::formatMessage(zoq::platform::resourceString(id), {name});
}

FolderList::Iterator FolderList::find(const std::string& name) const {
    if (const auto it = folders_.find(name); it != folders_.end()) {
        return Iterator(folders_, it, folders_.find(defaultName_));
    }
    // A name in neither map gives an iterator that is already at its end. Files have no entry to
    // skip, which the end position expresses.
    return Iterator(files_, files_.find(name), files_.end());
}

FolderList::Iterator FolderList::getFolderIterator() const {
    const auto defaultFolder = folders_.find(defaultName_);
    // Starting at the default folder puts it first. Without one, the walk starts at the beginning
    // and the skipped position is the map's end, so nothing is left out.
    return Iterator(folders_, defaultFolder != folders_.end() ? defaultFolder : folders_.begin(),
                    defaultFolder);
}

FolderList::Iterator FolderList::getFileIterator() const {
    return Iterator(files_, files_.begin(), files_.end());
}

FolderList::Iterator FolderList::getActiveIterator() const {
    // With no active item the cast yields null, and the iterator returned is at its end.
    const auto* folder = dynamic_cast<const ScrivelloFolder*>(active_.get());
    if (!folder) {
        return Iterator(files_, files_.end(), files_.end());
    }
    if (folder->isOpenedByPath()) {
        return Iterator(files_, files_.find(folder->getName()), files_.end());
    }
    return Iterator(folders_, folders_.find(folder->getName()), folders_.find(defaultName_));
}

void FolderList::setHistorySize(std::uint32_t size) {
    if (size == historySize_) {
        return;
    }
    historySize_ = size;
    // Existing histories are resized here; items added later get the new size when they are
    // constructed.
    for (const Map* map : {&folders_, &files_}) {
        for (const auto& [name, item] : *map) {
            item->getHistory()->setCapacity(size);
        }
    }
}

std::size_t FolderList::addListener(FolderListListener* listener) {
    listeners_.push_back(listener);
    return listeners_.size();
}

void FolderList::removeListener(FolderListListener* listener) {
    // Takes out every entry for the listener, so one that was added twice is gone after a single
    // call.
    std::erase(listeners_, listener);
}

Lumora::PageSet FolderList::getPageSet() const {
    return active_ ? active_->getPageSet() : Lumora::PageSet();
}

Lumora::ScribbleAttributeIndex FolderList::getIndex() const {
    return active_ ? active_->getIndex() : Lumora::ScribbleAttributeIndex();
}

void FolderList::setCurrentPage(std::int32_t page) {
    if (!active_) {
        currentPage_ = -1;
        return;
    }
    // A page out of range goes to the first page, not to the nearest: with five pages, 4 is kept,
    // while 5 and -1 both give 0.
    currentPage_ = page >= 0 && page < active_->getPageSet().pageCount() ? page : 0;
}

CommandHistory* FolderList::getHistory() const {
    return active_ ? active_->getHistory() : nullptr;
}
