#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/FileInformationV10.h"
#include "lumcore/files/PageSetUpdate.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/files/tests/MemoryStorage.h"
#include "lumcore/io/FileStorage.h"
#include "platform/fs/RollbackJournal.h"
#include "platform/fs/WriteStep.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

namespace Lumora::test {
namespace {

PageSet notebook(int pages) {
    PageSet set;
    for (int p = 0; p < pages; ++p) {
        Page page(PageSize::_letterSize, 1000 + p);
        page.addScribble(Scribble(2000 + p, strokeAt(2000 + p, static_cast<float>(p), 1, 40)));
        set.addPage(page);
    }
    return set;
}

std::string notebookBytes(int pages) {
    AttributesAggregator marshaller;
    return write<WriterV10>(notebook(pages), &marshaller);
}

std::vector<int> scribbleCounts(Storage& storage) {
    CachedPageSet set(storage, nullptr);
    std::vector<int> counts;
    counts.reserve(static_cast<std::size_t>(set.pageCount()));
    for (std::int32_t i = 0; i < set.pageCount(); ++i) {
        counts.push_back(set.pageAt(i).scribbleCount());
    }
    return counts;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void addInk(Page page) {
    page.addScribble(Scribble(7000, strokeAt(7000, 3, 3, 10)));
}

// The save the fault tests break: ink on the last page and one page more.
void saveChanges(const std::filesystem::path& path) {
    FileStorage storage(path.string());
    CachedPageSet set(storage, nullptr);
    addInk(set.pageAt(2));
    set.addPage(notebook(1).pageAt(0));
    set.writeToStorage(nullptr);
}

std::string message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "no exception";
}

TEST(CachedPageSetUpdate, ChangingOnePageLeavesTheOtherBodiesInPlace) {
    MemoryStorage storage(notebookBytes(12));
    const std::string before = storage.file->bytes;
    CachedPageSet set(storage, nullptr);
    const auto& info = *set.cachedValue()->fileInformation();
    const std::int32_t oldBlock = info.attributeOffset;
    const std::int32_t oldEnd = info.endOfData;
    addInk(set.pageAt(4));
    const std::int32_t oldBody = CachedPage(set.pageAt(4), false).getFileSize();

    storage.file->bytesWritten = 0;
    set.writeToStorage(nullptr);

    const std::string& after = storage.file->bytes;
    // Header offsets aside, everything before the old block is untouched.
    EXPECT_EQ(after.substr(12, static_cast<std::size_t>(oldBlock - 12)),
              before.substr(12, static_cast<std::size_t>(oldBlock - 12)));
    const CachedPage changed(set.pageAt(4), false);
    EXPECT_EQ(changed.getFileOffset(), oldEnd);
    EXPECT_FALSE(changed.isDirty());
    EXPECT_GT(info.attributeOffset, oldEnd);
    // The old block and the old body are free now.
    std::int32_t offset = 0;
    std::int32_t size = 0;
    info.freeSpaceAt(1, offset, size);
    EXPECT_EQ(offset, oldBlock);
    EXPECT_EQ(size, oldEnd - oldBlock);
    info.freeSpaceAt(0, offset, size);
    EXPECT_EQ(size, oldBody);
    // One body, the block, the trailer, the header and the count.
    EXPECT_LT(storage.file->bytesWritten,
              changed.getFileSize() + (info.endOfData - info.attributeOffset) + 8 + 12 + 4 + 1);

    const std::vector<int> counts = scribbleCounts(storage);
    ASSERT_EQ(counts.size(), 12u);
    EXPECT_EQ(counts[4], 2);
    EXPECT_EQ(counts[5], 1);
}

TEST(CachedPageSetUpdate, AppendedPageMovesTheBlockAndDeletedSpaceIsReused) {
    MemoryStorage storage(notebookBytes(3));
    CachedPageSet set(storage, nullptr);
    const auto& info = *set.cachedValue()->fileInformation();
    const std::int32_t firstBody = CachedPage(set.pageAt(0), false).getFileOffset();

    set.addPage(notebook(1).pageAt(0));
    set.writeToStorage(nullptr);
    EXPECT_EQ(scribbleCounts(storage).size(), 4u);

    // The space of a deleted page takes the next page of its size.
    set.deletePageAt(0);
    set.writeToStorage(nullptr);
    set.addPage(notebook(1).pageAt(0));
    set.writeToStorage(nullptr);
    EXPECT_EQ(CachedPage(set.pageAt(3), false).getFileOffset(), firstBody);
    EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 1, 1, 1}));

    // Nothing changed: the block is rewritten where it is.
    const std::int32_t block = info.attributeOffset;
    set.writeToStorage(nullptr);
    EXPECT_EQ(info.attributeOffset, block);
}

// A write failing anywhere before the header is rewritten leaves the file
// with its old pages and the page set able to save again.
TEST(CachedPageSetUpdate, FailedWriteKeepsThePreviousFile) {
    for (const std::int64_t cut : {0, 1, 30, 200, 400}) {
        SCOPED_TRACE(cut);
        MemoryStorage storage(notebookBytes(5));
        CachedPageSet set(storage, nullptr);
        addInk(set.pageAt(1));
        set.addPage(notebook(1).pageAt(0));
        storage.file->bytesWritten = 0;
        storage.file->failAfter = cut;
        EXPECT_EQ(message([&] { set.writeToStorage(nullptr); }), "Error writing file");
        storage.file->failAfter = -1;
        EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 1, 1, 1, 1}));

        set.writeToStorage(nullptr);
        EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 2, 1, 1, 1, 1}));
    }
}

TEST(CachedPageSetUpdate, TrailerThatReadsBackWrongFailsTheWrite) {
    MemoryStorage storage(notebookBytes(4));
    CachedPageSet set(storage, nullptr);
    addInk(set.pageAt(2));
    storage.file->stale = storage.file->bytes;
    storage.file->staleReads = true;
    EXPECT_EQ(message([&] { set.writeToStorage(nullptr); }), "Error writing file");
    storage.file->staleReads = false;
    EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 1, 1, 1}));
}

// A stream over a file that fails once a budget of bytes is spent.
class FailingFileBuffer : public std::streambuf {
public:
    FailingFileBuffer(const std::string& path, std::int64_t budget) : budget_(budget) {
        file_.open(path, std::ios::in | std::ios::out | std::ios::binary);
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize k = std::min<std::streamsize>(n, std::max<std::int64_t>(budget_, 0));
        budget_ -= k;
        return file_.sputn(s, k);
    }
    int_type overflow(int_type c) override {
        const char ch = traits_type::to_char_type(c);
        return c == traits_type::eof() || xsputn(&ch, 1) == 1 ? traits_type::not_eof(c)
                                                              : traits_type::eof();
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override {
        return file_.pubseekoff(off, dir, which);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override {
        return file_.pubseekpos(pos, which);
    }
    int sync() override { return file_.pubsync(); }

private:
    std::filebuf file_;
    std::int64_t budget_;
};

class FailingFileStorage : public FileStorage {
public:
    using FileStorage::FileStorage;
    std::unique_ptr<std::ostream> createOutputStream() override {
        auto buffer = std::make_unique<FailingFileBuffer>(getName(), budget);
        auto stream = std::make_unique<Stream>(std::move(buffer));
        return stream;
    }
    std::int64_t budget = 1 << 30;

private:
    struct Stream : std::ostream {
        explicit Stream(std::unique_ptr<std::streambuf> b)
            : std::ostream(b.get()), buffer(std::move(b)) {}
        std::unique_ptr<std::streambuf> buffer;
    };
};

// In a file, even a failure while the header is rewritten is undone.
TEST(CachedPageSetUpdate, FileComesBackByteForByteAfterAnyFailure) {
    zoq::test::TempDir dir;
    const auto path = dir / "book.ink";
    std::ofstream(path, std::ios::binary) << notebookBytes(4);
    const std::string before = readFile(path);
    for (const std::int64_t cut : {0, 150, 260, 300, 330}) {
        SCOPED_TRACE(cut);
        FailingFileStorage storage(path.string());
        storage.budget = cut;
        CachedPageSet set(storage, nullptr);
        addInk(set.pageAt(0));
        set.addPage(notebook(1).pageAt(0));
        EXPECT_THROW(set.writeToStorage(nullptr), IOException);
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
    }
    FileStorage storage(path.string());
    EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 1, 1, 1}));
}

// A crash in the middle of a save leaves a journal; the next open puts the
// old notebook back.
TEST(CachedPageSetUpdate, CrashMidSaveIsRolledBackOnOpen) {
    zoq::test::TempDir dir;
    const auto path = dir / "book.ink";
    const std::string before = notebookBytes(3);
    bool sawTorn = false;
    zoq::test::runWithFaults(
        {[&] { zoq::test::writePlainFile(path, before); }, [&] { saveChanges(path); },
         [&](const zoq::test::FaultRun& run) {
             const bool torn = readFile(path) != before;
             FileStorage storage(path.string());
             const auto counts = scribbleCounts(storage);
             if (counts == std::vector<int>{1, 1, 1}) {
                 EXPECT_EQ(readFile(path), before);
                 sawTorn = sawTorn || torn;
             } else {
                 EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 1}));
             }
             EXPECT_TRUE(run.met || counts.size() == 4);
         }},
        zoq::test::kCrashes);
    EXPECT_TRUE(sawTorn);  // some crash left the journal real work to do
}

// A full or failing disk or a failed allocation at any step of a save leaves the
// old notebook byte for byte and no journal, and the error names the file and
// the reason. Only a failure to flush the folder comes after the new notebook
// stands.
TEST(CachedPageSetUpdate, FailureAtEveryStepKeepsTheOldNotebookAndSaysWhy) {
    zoq::test::TempDir dir;
    const auto path = dir / "book.ink";
    const std::string before = notebookBytes(3);
    const int steps = zoq::test::runWithFaults(
        {[&] { zoq::test::writePlainFile(path, before); }, [&] { saveChanges(path); },
         [&](const zoq::test::FaultRun& run) {
             EXPECT_FALSE(
                 std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
             if (!run.met) {
                 EXPECT_EQ(run.error, "");
                 FileStorage storage(path.string());
                 EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 1, 2, 1}));
                 return;
             }
             EXPECT_TRUE(zoq::test::namesFileAndReason(run, path)) << run.error;
             if (run.where != "flush folder") {
                 EXPECT_EQ(readFile(path), before);
             }
         }},
        zoq::test::kFailures);
    EXPECT_GT(steps, 4);
}

// The file work of an update runs on another thread while the page set is
// read and edited: what was changed before the update began is written, and
// what is edited meanwhile (the page just written among it, within the same
// second) stays dirty for the next save, after a failed update too. A crash
// at any step leaves one of the saves whole.
TEST(CachedPageSetUpdate, EditsMadeWhileAnUpdateIsWrittenGoWithTheNextSave) {
    zoq::test::TempDir dir;
    const auto path = dir / "book.ink";
    const std::vector<int> old{1, 1, 1, 1};
    const std::vector<int> first{1, 2, 1, 1};
    const std::vector<int> both{1, 3, 1, 2, 1};
    bool secondFailed = false;
    const auto edit = [](CachedPageSet& set) {
        addInk(set.pageAt(1));
        addInk(set.pageAt(3));
        set.addPage(notebook(1).pageAt(0));
    };
    const auto check = [&](const zoq::test::FaultRun& run) {
        FileStorage storage(path.string());
        const std::vector<int> counts = scribbleCounts(storage);
        EXPECT_FALSE(std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
        if (run.fault == zoq::test::Fault::Crash && run.met) {
            EXPECT_TRUE(counts == old || counts == first || counts == both) << run.describe();
        } else if (secondFailed) {
            // Only the flush of the folder fails once the new file stands.
            EXPECT_TRUE(counts == first || (counts == both && run.where == "flush folder"))
                << run.describe();
        } else {
            EXPECT_EQ(counts, both) << run.describe();
        }
    };
    zoq::test::runWithFaults(
        {[&] {
             zoq::test::writePlainFile(path, notebookBytes(4));
             secondFailed = false;
         },
         [&] {
             FileStorage storage(path.string());
             CachedPageSet set(storage, nullptr);
             addInk(set.pageAt(1));
             ASSERT_EQ(set.pageAt(3).scribbleCount(), 1);  // read, and clean
             std::unique_ptr<PageSetUpdate> update = set.prepareUpdate(nullptr);
             ASSERT_TRUE(update);
             std::thread worker([&update] { update->write(); });
             edit(set);
             EXPECT_EQ(set.pageAt(2).scribbleCount(), 1);  // an unread page read meanwhile
             worker.join();
             try {
                 set.finishUpdate(*update);
             } catch (const IOException&) {
                 EXPECT_EQ(set.pageAt(1).scribbleCount(), 3);
             }
             try {
                 set.writeToStorage(nullptr);
             } catch (const IOException&) {
                 secondFailed = true;
             }
         },
         check},
        {{zoq::test::Fault::Crash, zoq::test::Fault::DiskFull, zoq::test::Fault::IoError}});
}

// A save that fails while it is laid out (a label's text too long to store)
// leaves the page set as it was, however often it is tried: a page deleted
// before stays listed once, and its space is freed once by the save that
// follows.
TEST(CachedPageSetUpdate, FailedLayoutsKeepTheDeletedPagesListedOnce) {
    zoq::test::TempDir dir;
    const auto path = dir / "book.ink";
    zoq::test::writePlainFile(path, notebookBytes(4));
    {
        FileStorage storage(path.string());
        CachedPageSet set(storage, nullptr);
        set.deletePageAt(1);
        Page unstorable;
        unstorable.addScribble(
            labelledScribble(9000, makeHandle<KeywordAttribute>(std::string(70000, 'x'), true)));
        set.addPage(unstorable);
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_THROW(set.writeToStorage(nullptr), IOException);
        }
        EXPECT_EQ(set.cachedValue()->fileInformation()->deletedPages().size(), 1);
        set.deletePageAt(set.pageCount() - 1);
        set.writeToStorage(nullptr);
        Page inked;
        addInk(inked);
        set.addPage(inked);
        set.writeToStorage(nullptr);
    }
    FileStorage storage(path.string());
    CachedPageSet reopened(storage, nullptr);
    EXPECT_EQ(reopened.readOnlyReason(), "");
    EXPECT_EQ(scribbleCounts(storage), (std::vector<int>{1, 1, 1, 1}));
}

// A trailer that points back into the header would have the next save write
// its pages over the header: such a file is refused, and stays as it was.
TEST(CachedPageSetUpdate, TableInsideTheHeaderIsRefused) {
    zoq::test::TempDir dir;
    const auto path = dir / "book.nbk";
    // An empty version-10 notebook cut after its header, with its table and
    // attributes at 4.
    const std::string empty = notebookBytes(0);
    MemoryStorage probe(empty);
    const auto count = static_cast<std::size_t>(
        CachedPageSet(probe, nullptr).cachedValue()->fileInformation()->pageCountPosition);
    std::string header = empty.substr(0, count + 4);
    header.replace(0, 12, bytesOf({0, 0, 0, 10, 0, 0, 0, 4, 0, 0, 0, 4}));
    std::ofstream(path, std::ios::binary) << header;
    FileStorage storage(path.string());
    EXPECT_EQ(message([&] {
                  CachedPageSet set(storage, nullptr);
                  set.addPage(notebook(1).pageAt(0));
                  set.writeToStorage(nullptr);
              }),
              "Unknown exception (corrupt ink file)");
    EXPECT_EQ(readFile(path), header);
}

// Pages whose table entries overlap or point outside the file cannot be
// read, but writing the table back without them would lose them for good:
// the file opens read-only and every save of it is refused.
TEST(CachedPageSetUpdate, DroppedTableEntriesMakeTheFileReadOnly) {
    const std::string good = notebookBytes(3);
    const auto table = static_cast<std::size_t>(static_cast<unsigned char>(good[6]) << 8 |
                                                static_cast<unsigned char>(good[7]));
    std::string overlapping = good;
    overlapping.replace(table + 64, 4, good.substr(table, 4));
    std::string outside = good;
    outside.replace(table + 64, 4, bytesOf({0, 0x7F, 0, 0}));
    for (const std::string& damaged : {overlapping, outside}) {
        MemoryStorage storage(damaged);
        CachedPageSet set(storage, nullptr);
        EXPECT_EQ(set.pageCount(), 2);
        EXPECT_FALSE(set.readOnlyReason().empty());
        addInk(set.pageAt(0));
        EXPECT_EQ(message([&] { set.writeToStorage(nullptr); }), set.readOnlyReason());
        EXPECT_EQ(storage.file->bytes, damaged);
        // Another file takes what could be read.
        MemoryStorage copy("");
        set.writeToStorage(copy, nullptr);
        EXPECT_EQ(scribbleCounts(copy), (std::vector<int>{2, 1}));
    }
    MemoryStorage sound(good);
    EXPECT_TRUE(CachedPageSet(sound, nullptr).readOnlyReason().empty());
}

std::int32_t intAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return static_cast<std::int32_t>(value);
}

void putInt(std::string& bytes, std::size_t at, std::int32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (24 - 8 * i));
    }
}

// A table written before the page bodies would have the next save append
// over them: such a file is read, never written back.
TEST(CachedPageSetUpdate, TableBeforeThePagesMakesTheFileReadOnly) {
    const std::string good = notebookBytes(2);
    MemoryStorage probe(good);
    const auto bodies = static_cast<std::size_t>(
        CachedPageSet(probe, nullptr).cachedValue()->fileInformation()->pageCountPosition + 4);
    const auto table = static_cast<std::size_t>(intAt(good, 4));
    const std::string trailer = good.substr(table);
    const auto shift = static_cast<std::int32_t>(trailer.size());
    std::string moved = good.substr(0, bodies) + trailer + good.substr(bodies, table - bodies);
    putInt(moved, 4, static_cast<std::int32_t>(bodies));
    putInt(moved, 8, intAt(good, 8) + shift);
    for (const std::size_t entry : {bodies, bodies + 64}) {
        putInt(moved, entry, intAt(moved, entry) + shift);
    }
    MemoryStorage storage(moved);
    CachedPageSet set(storage, nullptr);
    ASSERT_EQ(set.pageCount(), 2);
    EXPECT_EQ(set.pageAt(1).scribbleCount(), 1);
    addInk(set.pageAt(0));
    EXPECT_EQ(message([&] { set.writeToStorage(nullptr); }),
              "Damaged page table: the file can be read but not saved");
    EXPECT_EQ(storage.file->bytes, moved);
}

}  // namespace
}  // namespace Lumora::test
