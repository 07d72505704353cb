#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/index/ScribbleAttributeIndexStorage.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/ArrayFile.h"
#include "scrivo/undo/UMOperation.h"

class CommandHistory;
namespace Lumora {
class Page;
class ScribbleAttributeIndex;
}  // namespace Lumora

// The pad the main program works with: an archive pad with a command history,
// label recognition while its pages are read, and a page-information file
// (".ppi") that keeps its label index and the filed flag of every page, so
// that opening the pad reads only the pages with new ink.
class ScrivelloPad final : public ArchivePad {
public:
    // The page-information file: a record file with one header record (the
    // pad's end time when the file was last brought up to date, and the type
    // map of the label index) and one record per page (the filed flag and the
    // page's index entries).
    class PageInfo : public Lumora::ScribbleAttributeIndexStorage {
    public:
        static constexpr const char* kItemTypeName = "ScrivelloPad::PageInfo::PageInfoItem";
        static Lumora::Bytes headerKey();

        // The file must exist; errors of reading it leave what was read,
        // and say what was wrong.
        explicit PageInfo(const std::string& path);
        ~PageInfo() override;

        // Why the file could not be read whole; empty when it could.
        const std::string& damage() const { return damage_; }
        // Why the file could not be opened at all; empty when it was.
        const std::string& openError() const { return openError_; }
        // Why the last write failed.
        const std::string& writeError() const { return writeError_; }

        std::int64_t getEndTime() const;
        bool isPageFiled(Lumora::Page& page) const;
        void setPageFiled(Lumora::Page& page, bool filed);
        // The page's record must be written; makes one when there is none.
        void markPage(const Lumora::Bytes& pageID);
        // Drops the records of pages that the pad no longer has.
        void prune(Lumora::PadPageSet& pageSet);
        // Whether write() would change the file: a record changed, came or
        // went, or the pad's end time moved on.
        bool hasChanges(const Lumora::PadPageSet& pageSet) const;
        // Throws IOException when the file cannot be written.
        void write(Lumora::PadPageSet& pageSet, const Lumora::ScribbleAttributeIndex& index);

        ArrayFile& file() { return *file_; }

        void updateEntryAdded(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry,
                              const Lumora::Bytes& pageID) override;
        void updateEntryDeleted(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry,
                                std::int32_t position, const Lumora::Bytes& pageID) override;
        void updateEntryModified(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry,
                                 const Lumora::Bytes& pageID) override;

        Lumora::Bytes getStoredHeader() override;
        bool hasMoreStoredEntries() override;
        Lumora::Bytes getStoredEntries() override;
        void advanceStoredEntries() override;
        void restartStoredEntries() override;

    private:
        std::string path_;
        std::fstream stream_;
        std::unique_ptr<ArrayFile> file_;
        std::int32_t cursor_ = 0;
        std::string damage_;
        std::string openError_;
        std::string writeError_;
    };

    ScrivelloPad(std::string padFileName, std::string pageInfoPath, std::int32_t padNumber,
                 std::int64_t startTime, std::int64_t endTime, std::int32_t historyCapacity);
    // A pad of the pad list, whose page information lies in `pageInfoFolder`
    // (shared by the list's pads) under a name made when first asked for.
    ScrivelloPad(std::string padFileName, std::shared_ptr<const std::string> pageInfoFolder,
                 std::int32_t padNumber, std::int64_t startTime, std::int64_t endTime,
                 std::int32_t historyCapacity);
    ~ScrivelloPad() override;
    ScrivelloPad(const ScrivelloPad&) = delete;
    ScrivelloPad& operator=(const ScrivelloPad&) = delete;

    Lumora::ScribbleAttributeIndex getIndex() override;
    // Made on first use: most pads of a start are never edited.
    CommandHistory* getHistory() override;
    bool save() override;

    // Loads the pad on first use.
    Lumora::PadPageSet getPadPageSet() override;
    // Every page of the pad file, without labels or index; made anew each time.
    Lumora::PadPageSet getAllPages() override;
    void unload() override;
    void setHistorySize(std::int32_t capacity) override;
    void clearHistory() override;

    // False for an index outside the pad.
    bool isPageFiled(std::int32_t pageIndex);
    // Does nothing for an index outside the pad.
    void setPageFiled(std::int32_t pageIndex, bool filed);

    const std::string& getPageInfoPath() const;
    // Null while the pad is not loaded.
    PageInfo* getPageInfo() const;
    // Whether the pad was ever read: a pad only listed holds its archive
    // record and nothing more, so that a start with many pads stays quick.
    bool wasRead() const { return reading_ != nullptr; }

private:
    // What reading the pad needs, made at its first read.
    struct Reading {
        Lumora::ScrivelloPadAttributeHandler handler;
        Lumora::Handle<PageInfo> pageInfo;
    };

    Reading& reading();
    // Opens the page information and reads the stored label index; throws
    // IOException when the file is damaged or cannot be opened.
    void openPageInfo();
    // Moves a damaged page-information file aside and starts a fresh one.
    void recover(const Lumora::IOException& error);
    // Takes the storage back from the handler and closes the page information.
    void dropPageInfo();
    // Writes the loaded page information when it holds something new; each
    // write is journaled and synced, so one per pad at exit is slow.
    void saveChanges();

    std::uint32_t historyCapacity_;
    std::unique_ptr<CommandHistory> history_;
    // Either given whole or named from the folder on first use.
    mutable std::string pageInfoPath_;
    std::shared_ptr<const std::string> pageInfoFolder_;
    std::unique_ptr<Reading> reading_;
};

// Sets a page's filed flag, keeping the flag it replaced for undo. It holds
// the pad by its link: the command lives in the pad's own history.
using SetPageFiledOperation = UMOperation2s<'s', DataModelItem::Link, std::int32_t, bool, bool>;
template <>
void SetPageFiledOperation::apply();
template <>
void SetPageFiledOperation::undo();
