#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/io/FileStorage.h"
#include "platform/fs/UniqueFd.h"
#include "platform/ipc/FileLock.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/undo/CommandHistory.h"

// One notebook of the user's library: a notebook file kept as a cached page
// set, with its command history. Between saves the folder auto-saves into a
// back-up beside the notebook ("#name#.BAK") and leaves the notebook file as
// the user last saved it; save() moves the back-up's content into it.
//
// One program at a time writes a notebook: loading takes a lock named after
// the notebook file in the user's runtime folder, which every program of the
// user finds whatever its data root. A folder that finds the notebook
// open in another program tells the user, loads it read-only and refuses to
// save it.
//
// Errors are thrown as Lumora::IOException with the messages the shell shows.
class ScrivelloFolder : public DataModelItem {
public:
    // String resource of the message that a notebook is open in another
    // program; it takes the notebook's path.
    static constexpr unsigned kOpenElsewhereMessage = 2630;

    // A folder of the folders directory, named `name`, kept in `path`.
    ScrivelloFolder(std::string name, std::string path, std::uint32_t historyCapacity);
    // A notebook file opened from anywhere; named by its path.
    ScrivelloFolder(std::string path, std::uint32_t historyCapacity);
    // Deletes the back-up; nothing is saved.
    ~ScrivelloFolder() override;

    ScrivelloFolder(const ScrivelloFolder&) = delete;
    ScrivelloFolder& operator=(const ScrivelloFolder&) = delete;

    std::string getName() const override { return name_; }
    std::string getLocation() const override { return name_; }
    // Loads the notebook on first use.
    Lumora::PageSet getPageSet() override;
    // The label index over the pages, built once per load. A notebook
    // written without one has it built from its ink; see keepBuiltIndex.
    Lumora::ScribbleAttributeIndex getIndex() override;
    CommandHistory* getHistory() override { return &history_; }
    bool save() override;

    // Writes the unsaved changes into the back-up, waiting for the work;
    // true when it wrote. A read-only notebook or medium answers false
    // without complaint.
    bool autoSave();
    // The same in steps, so that the caller's thread never waits on the disk:
    // the first auto-save after a save copies the notebook file to the
    // back-up on a worker thread, and every auto-save writes the changes
    // into the back-up on a worker, from a snapshot taken on the caller's
    // thread. True when it started; false while an auto-save runs, so that
    // two never run at once.
    bool startAutoSave();
    // Takes the result of the work once it is done (with `wait`, after
    // waiting for it): when the copy is done, switches the notebook to its
    // back-up and starts writing the changes into it, edits made during the
    // copy included; when the write is done, true. Edits made during the
    // write go with the next one. Errors are thrown here, on the caller's
    // thread; a failed write leaves the changes unsaved and the back-up as
    // it was.
    bool finishAutoSave(bool wait);
    bool isAutoSaveRunning() const { return copy_ != nullptr || write_ != nullptr; }
    bool canAutoSave() const;
    // Moves the notebook (and its back-up) to a new name; false, changing
    // nothing, when the new file exists or cannot be written.
    bool rename(const std::string& newName);
    // Drops the notebook's content and makes its file empty again.
    bool reset();
    // Forgets unsaved changes and deletes the back-up.
    void close();
    void deleteBackup();
    // From now on closing and destruction leave the back-up on disk, so that
    // the next start offers it (a save that failed at exit).
    void keepBackupAtClose() { keepBackup_ = true; }

    // The back-up of `path`: its folder, "#", the file name without a ".nbk"
    // extension (any other is kept), "#" and ".BAK".
    static std::string makeAutoSaveFileName(const std::string& path);
    std::string getBackupName() const { return makeAutoSaveFileName(path_); }

    // True when a program, this one included, has the notebook at `path`
    // loaded for writing; its back-up is then that program's to use.
    static bool isOpenForWriting(const std::string& path);
    // Loaded read-only because another program writes the notebook.
    bool isOpenElsewhere() const { return openElsewhere_; }

    bool isOpenedByPath() const { return openedByPath_; }
    bool isLoaded() const { return pages_.has_value(); }
    bool isBackupInUse() const { return backupInUse_; }
    // A label index built from the ink that the notebook file does not hold
    // yet; it goes with the next write.
    bool hasUnsavedIndex() const { return indexUnsaved_; }
    const std::string& getPath() const { return path_; }
    // The file the page set is written to: the back-up while it is in use.
    const std::string& getStorageName() const { return storage_.getName(); }

private:
    using FileLock = zoq::platform::ipc::FileLock;
    class BackupCopy;
    class BackupWrite;

    void applyLocation();
    void keepBuiltIndex();
    // Waits for a running copy and drops the back-up it made, and waits for
    // a running write and takes its result.
    void stopAutoSave();
    // Writes the changes into the back-up in use: on a worker (true) when
    // the file is updated in place, else here.
    bool writeChangesToBackup();
    bool finishBackupWrite(bool wait);
    bool writesInPlace() const;
    // Answers a descriptor that still holds the replaced content.
    zoq::platform::UniqueFd moveBackupIntoNotebook();
    void claimNotebook();
    void unload();
    std::string openElsewhereText() const;

    CommandHistory history_;
    bool backupInUse_ = false;
    int autoSaveChangeCount_ = 0;
    bool openedByPath_;
    std::string name_;
    std::string path_;
    Lumora::FileStorage storage_;
    std::optional<Lumora::CachedPageSet> pages_;
    // Held while loaded, so that the index follows every edit at once.
    std::optional<Lumora::ScribbleAttributeIndex> index_;
    bool indexUnsaved_ = false;
    // Held while loaded, so that no other program writes the notebook.
    std::optional<FileLock> notebookLock_;
    // Held while the back-up is in use: notebooks whose back-up names meet
    // (Work and Work.nbk) never write one back-up together.
    std::optional<FileLock> backupLock_;
    bool openElsewhere_ = false;
    bool keepBackup_ = false;
    // The back-up being made on a worker thread; only files are shared with it.
    std::unique_ptr<BackupCopy> copy_;
    // The changes being written into the back-up on a worker thread.
    std::unique_ptr<BackupWrite> write_;
};
