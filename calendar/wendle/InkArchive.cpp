/*
 * Implements the archive and pad interfaces over the Quenby client and over pad files read through
 * Lumora::PadPageSet. The archive side lists pads once and serves file names from that list. The
 * pad side takes times and pages from the page set, and works out what ink is new from the
 * positions and times in the block index. The two openers at the end are the only way in from
 * outside, since both classes are local to this unit.
 */
#include "calendar/wendle/InkArchive.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "lumcore/pad/IndexedDeviceFileBlock.h"
#include "lumcore/pad/IndexedDeviceFileInformation.h"
#include "lumcore/pad/PadPageSet.h"
#include "quenby/client/QuenbyClient.h"

namespace wendle {

namespace {

using zoq::platform::com::SUCCEEDED;

class QuenbyArchive final : public InkArchive {
public:
    explicit QuenbyArchive(std::shared_ptr<quenby::client::Archive> archive)
        : archive_(std::move(archive)) {}

    // One listing answers the count and the file names asked for after it:
    // pads are never removed and their files never change.
    bool padCount(std::int32_t* count) override {
        std::vector<quenby::client::PadEntry> pads;
        // The listing goes into a local vector first, so a failed call keeps the names from the
        // previous one.
        if (count == nullptr || !SUCCEEDED(archive_->ListPads(&pads))) {
            return false;
        }
        fileNames_.clear();
        for (quenby::client::PadEntry& pad : pads) {
            fileNames_.push_back(std::move(pad.fileName));
        }
        *count = static_cast<std::int32_t>(fileNames_.size());
        return true;
    }

    bool padFileName(std::int32_t index, std::string* fileName) override {
        // Item indexes start at 1: with three names, index 1 reads fileNames_[0] and index 3 reads
        // fileNames_[2]. Before the first padCount() the list is empty, so no index is answered
        // from it.
        if (fileName != nullptr && index >= 1 &&
            static_cast<std::size_t>(index) <= fileNames_.size()) {
            *fileName = fileNames_[static_cast<std::size_t>(index) - 1];
            return true;
        }
        // Any other index is the archive's to answer, as Item does.
        std::shared_ptr<quenby::client::PadInfo> pad;
        if (!SUCCEEDED(archive_->get_Item(zoq::platform::com::Variant(index), &pad)) || !pad) {
            return false;
        }
        return SUCCEEDED(pad->get_FileName(fileName));
    }

    bool appDataPath(std::string_view application, std::string* path) override {
        return SUCCEEDED(archive_->GetAppSpecificDataPath(application, path));
    }

private:
    std::shared_ptr<quenby::client::Archive> archive_;
    std::vector<std::string> fileNames_;
};

class PadFile final : public InkPad {
public:
    explicit PadFile(const std::string& fileName) : pads_(fileName, 0, nullptr, false) {}
    Seconds startTime() const override { return pads_.getStartTime(); }
    Seconds endTime() const override { return pads_.getEndTime(); }
    std::int32_t firstPageWithin(Seconds from, Seconds to) const override {
        return pads_.getFirstPageWithin(from, to);
    }
    std::int32_t pageCount() const override { return pads_.pageCount(); }

    // The mark is the file position after the last block of ink.
    std::int64_t inkMark() const override {
        std::int64_t end = 0;
        forEachBlock([&end](const Lumora::IndexedDeviceFileBlock& block) {
            // Taking the maximum means the blocks need not be in file order, and the sum is made
            // in 64 bits. Blocks at 100 with length 50 and at 150 with length 30 give 180; a pad
            // without blocks gives 0.
            end = std::max(end, std::int64_t{block.offset} + block.length);
        });
        return end;
    }

    Seconds earliestInkAfter(std::int64_t mark) const override {
        Seconds earliest = 0;
        forEachBlock([&](const Lumora::IndexedDeviceFileBlock& block) {
            // A block starting exactly at the mark is new, because inkMark() is the position just
            // after the last block. Blocks with time 0 are skipped, since 0 is the answer for no
            // ink. With mark 180, blocks at 180 (time 900) and 240 (time 850) give 850.
            if (block.offset >= mark && block.time != 0 &&
                (earliest == 0 || block.time < earliest)) {
                earliest = block.time;
            }
        });
        return earliest;
    }

private:
    // The pad's blocks from its index; no ink is read.
    template <typename Visit>
    void forEachBlock(Visit visit) const {
        const auto* value =
            dynamic_cast<const Lumora::PadPageSetValue*>(pads_.getPageSetValue().get());
        // Without a value of this type no block is visited, so inkMark() and earliestInkAfter()
        // both return 0.
        if (value == nullptr) {
            return;
        }
        const Lumora::IndexedDeviceFileInformation& information = *value->information();
        for (std::int32_t b = 0; b < information.blockCount(); ++b) {
            visit(*information.blockAt(b));
        }
    }

    Lumora::PadPageSet pads_;
};

}  // namespace

ArchiveOpener quenbyArchiveOpener() {
    return []() -> std::unique_ptr<InkArchive> {
        std::shared_ptr<quenby::client::Application> application;
        if (!SUCCEEDED(quenby::client::Application::Create(&application)) || !application) {
            return nullptr;
        }
        std::shared_ptr<quenby::client::Archive> archive;
        if (!SUCCEEDED(application->get_Archive(&archive)) || !archive) {
            return nullptr;
        }
        // Only the archive is handed on; the reference to the application ends with this call.
        return std::make_unique<QuenbyArchive>(std::move(archive));
    };
}

PadOpener padFileOpener() {
    return [](const std::string& fileName) -> std::unique_ptr<InkPad> {
        // An exception from opening the file passes through to the caller, so failure shows as a
        // throw and not as null.
        return std::make_unique<PadFile>(fileName);
    };
}

}  // namespace wendle
