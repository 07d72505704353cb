/*
 * Drives ScrivelloPad over pad files in a temporary home and watches what it leaves on disk beside
 * them. A typical test writes a pad file, builds a pad over it and lets the first call that needs
 * the pages load them, which also creates the page-information file. State is then dropped by
 * unload() or by releasing the handle, and the next read shows what came back from disk. Results
 * are judged by per-page flags, record counts, raw file bytes, modification times and the messages
 * a scripted prompter collected. The last test covers the creator that chooses where a pad's page
 * information goes.
 */
#include "scrivo/notebook/ScrivelloPad.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/pad/IndexedDeviceFileInformation.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/ScrivelloPadCreator.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace {

namespace fs = std::filesystem;
using Lumora::Handle;
using notebook::test::appendUpload;
using notebook::test::readAll;
using notebook::test::writePad;

// Each test gets its own home with a three-page P1.pad already written; any other pad name needs
// its file put there before the pad is read. The page-information folder is not created here, so
// tests that write into it first have to make it.
class ScrivelloPadTest : public ::testing::Test {
protected:
    // Building a pad reads and writes nothing yet. The end time passed is that of P1.pad whatever
    // the name, which suits the other pads here because they hold the same pages.
    Handle<ScrivelloPad> makePad(const std::string& name = "P1") {
        return Lumora::makeHandle<ScrivelloPad>((home_.path() / (name + ".pad")).string(),
                                                (folder() / (name + ".ppi")).string(), 1, 100, end_,
                                                10);
    }
    fs::path folder() const { return home_.path() / "info"; }
    // Fetching the page set loads the pad if needed, so calling this after unload() is itself the
    // reload under test. It asks for the flags without reading any ink, so the answer reflects
    // what loading alone decoded.
    std::vector<bool> unread(ScrivelloPad& pad) {
        std::vector<bool> flags;
        Lumora::PadPageSet pages = pad.getPadPageSet();
        flags.reserve(static_cast<std::size_t>(pages.pageCount()));
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            flags.push_back(Lumora::PadPage(pages.pageAt(i)).isUnread());
        }
        return flags;
    }
    std::vector<bool> filed(ScrivelloPad& pad) {
        std::vector<bool> flags;
        for (std::int32_t i = 0; i < pad.getPadPageSet().pageCount(); ++i) {
            flags.push_back(pad.isPageFiled(i));
        }
        return flags;
    }

    zoq::test::TempHome home_;
    // Has to stay below home_: members are initialised in declaration order, and this initialiser
    // writes the pad file into that directory.
    std::int64_t end_ = writePad(home_.path() / "P1.pad", 3);
};

TEST_F(ScrivelloPadTest, FirstLoadRecordsEveryInkedPageAsNotFiled) {
    const fs::path info = folder() / "P1.ppi";
    {
        auto pad = makePad();
        // The constructor must leave the disk alone; the page request on the next line is what
        // brings the file into being.
        EXPECT_FALSE(fs::exists(info));
        EXPECT_EQ(pad->getPadPageSet().pageCount(), 3);
        EXPECT_TRUE(fs::exists(info));
        // Without label choices no page adds to the index: none is read.
        EXPECT_EQ(unread(*pad), std::vector<bool>(3, true));
        EXPECT_EQ(filed(*pad), std::vector<bool>(3, false));
        ASSERT_NE(pad->getPageInfo(), nullptr);
        EXPECT_EQ(pad->getPageInfo()->getEndTime(), pad->getPadPageSet().getEndTime());
    }
    // Opened after the pad's scope has ended, so the values come from the file and not from the
    // pad's memory.
    auto stored = Lumora::makeHandle<ScrivelloPad::PageInfo>(info.string());
    EXPECT_EQ(stored->getEndTime(), 300);  // the last block's time
    // One header record plus one record for each of the three pages.
    EXPECT_EQ(stored->file().getItemCount(), 4);
}

TEST_F(ScrivelloPadTest, ReloadWithoutNewInkReadsAndWritesNothing) {
    auto pad = makePad();
    pad->getPadPageSet();
    pad->unload();
    EXPECT_EQ(pad->getPageInfo(), nullptr);
    const std::string before = readAll(folder() / "P1.ppi");
    // Equal bytes alone would not reveal a rewrite with identical content, so the modification
    // time is kept as well.
    const auto written = fs::last_write_time(folder() / "P1.ppi");

    // This call performs the reload after unload(); the two checks below are about what it did to
    // the file.
    EXPECT_EQ(unread(*pad), std::vector<bool>(3, true));
    EXPECT_EQ(readAll(folder() / "P1.ppi"), before);
    EXPECT_EQ(fs::last_write_time(folder() / "P1.ppi"), written);
}

TEST_F(ScrivelloPadTest, NewInkUnfilesOnlyItsPage) {
    auto pad = makePad();
    // Filing works without an explicit load first, as nothing in this test has asked for the pages
    // yet.
    for (std::int32_t i = 0; i < 3; ++i) {
        pad->setPageFiled(i, true);
    }
    pad->unload();
    Lumora::test::Upload more = Lumora::test::standardHead();
    // The upload numbers pages from 1 while the pad's index starts at 0, so page 3 here is flag 2
    // below. Time 900 lies past the 300 recorded as the end of the earlier ink, which is what
    // makes this stroke count as new.
    more.page(3, 900).stroke(901, 300, 300);
    appendUpload(home_.path() / "P1.pad", more);

    EXPECT_EQ(filed(*pad), (std::vector<bool>{true, true, false}));
    // Even the page that gained ink stays undecoded, because it carries no label choice to index.
    EXPECT_EQ(unread(*pad), (std::vector<bool>{true, true, true}));
}

TEST_F(ScrivelloPadTest, DamagedPadIsReportedAndKeepsItsFiledMarks) {
    const fs::path padFile = home_.path() / "P1.pad";
    const fs::path info = folder() / "P1.ppi";
    {
        auto pad = makePad();
        pad->setPageFiled(0, true);
        pad->setPageFiled(2, true);
    }
    // Both copies are taken once the pad has been destroyed, since that is when the marks on pages
    // 0 and 2 are sure to be in the file.
    const std::string whole = readAll(padFile);
    const std::string marks = readAll(info);
    struct Case {
        const char* name;
        std::string bytes;
        // The pages read before the damage, one stroke each.
        std::int32_t kept;
    };
    // Cutting 30 bytes damages the third page and leaves two readable. Overwriting the first 8
    // bytes keeps the file's length, yet no page can be read at all.
    const Case cases[] = {
        {"truncated", whole.substr(0, whole.size() - 30), 2},
        {"header overwritten", std::string(8, 'x') + whole.substr(8), 0},
        {"emptied", "", 0},
    };
    for (const Case& c : cases) {
        std::ofstream(padFile, std::ios::binary | std::ios::trunc) << c.bytes;
        {
            auto pad = makePad();
            EXPECT_THROW(pad->getPadPageSet(), Lumora::PadDamagedException) << c.name;
            // The damage is told once; the pad then shows what could be read.
            const Lumora::PadPageSet kept = pad->getPadPageSet();
            ASSERT_EQ(kept.pageCount(), c.kept) << c.name;
            for (std::int32_t i = 0; i < kept.pageCount(); ++i) {
                EXPECT_EQ(kept.pageAt(i).scribbleCount(), 1) << c.name;
            }
            // Unloading and then destroying the damaged pad are the two moments at which it could
            // write. Neither may, or the marks of pages that could not be read would be dropped
            // from the record.
            pad->unload();
        }
        // With the truncated file the pad shows two pages, but the mark on the third has to
        // survive, so the file is compared byte for byte.
        EXPECT_EQ(readAll(info), marks) << c.name;
        EXPECT_EQ(readAll(padFile), c.bytes) << c.name;

        // Putting the good file back must bring back the original marks: page 0 and page 2 filed,
        // page 1 not.
        std::ofstream(padFile, std::ios::binary | std::ios::trunc) << whole;
        auto repaired = makePad();
        EXPECT_EQ(filed(*repaired), (std::vector<bool>{true, false, true})) << c.name;
    }
}

TEST_F(ScrivelloPadTest, FiledFlagOutsideThePadChangesNothing) {
    auto pad = makePad();
    const std::int32_t count = pad->getPadPageSet().pageCount();
    const int changes = pad->getChangeCount();
    // The two nearest invalid indexes, one on each side of the valid range 0 to 2.
    for (std::int32_t index : {-1, count}) {
        EXPECT_FALSE(pad->isPageFiled(index));
        pad->setPageFiled(index, true);
        EXPECT_FALSE(pad->isPageFiled(index));
    }
    EXPECT_EQ(pad->getChangeCount(), changes);

    // The operation is the undoable form of setPageFiled(): applying it counts as one change, and
    // undoing it clears the mark again. Index 1 is valid, so this also shows that the counter does
    // move when a flag really changes.
    SetPageFiledOperation operation(pad->link(), 1, true);
    operation.apply();
    EXPECT_TRUE(pad->isPageFiled(1));
    EXPECT_EQ(pad->getChangeCount(), changes + 1);
    operation.undo();
    EXPECT_FALSE(pad->isPageFiled(1));
}

TEST_F(ScrivelloPadTest, SavingWithoutChangesAnswersFalse) {
    auto pad = makePad();
    pad->getPadPageSet();
    // Loading has already written the page information for the first time, so nothing is left to
    // save.
    EXPECT_FALSE(pad->save());
    pad->setPageFiled(0, true);
    EXPECT_TRUE(pad->save());
    EXPECT_FALSE(pad->save());
    pad->unload();
    EXPECT_FALSE(pad->hasUnsavedChanges());
    // The counter belongs to the pad and outlives unload(), while the mark checked next has to be
    // reloaded from the file.
    EXPECT_EQ(pad->getChangeCount(), 1);
    EXPECT_TRUE(pad->isPageFiled(0));
}

// Every write of the page information is journaled and synced, so a program
// ending with many pads read must not write those that hold nothing new; a
// filed mark or a changed label record is written.
TEST_F(ScrivelloPadTest, APadWritesItsPageInformationOnlyWhenItChanged) {
    struct Case {
        const char* name;
        void (*change)(ScrivelloPad&);
        bool written;
    };
    // The label record is changed directly in the page information, bypassing setPageFiled(), so
    // the pad has to notice changes made through getPageInfo() too. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    const Case cases[] = {
        {"nothing", [](ScrivelloPad&) {}, false},
        {"a filed mark", [](ScrivelloPad& pad) { pad.setPageFiled(1, true); }, true},
        {"a label record",
         [](ScrivelloPad& pad) {
             pad.getPageInfo()->markPage(pad.getPadPageSet().pageAt(0).getPageID());
         },
         true},
    };
    // A full day back, so that a rewrite during the test gives a clearly different time even where
    // file times are coarse.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const bool byUnload : {false, true}) {
        for (const Case& c : cases) {
            // Gives each of the six combinations its own files, such as E1d and E1u for a filed
            // mark that is destroyed or unloaded. The subtraction yields the case's position
            // because c refers into the array itself.
            const std::string name =
                std::string("E") + std::to_string(&c - cases) + (byUnload ? "u" : "d");
            const fs::path padFile = home_.path() / (name + ".pad");
            writePad(padFile, 3);
            const fs::path info = folder() / (name + ".ppi");
            auto pad = makePad(name);
            pad->getPadPageSet();  // the first read writes the file
            c.change(*pad);
            // Backdated after the first read and after the change, so a newer time can come only
            // from the unload or destruction below.
            fs::last_write_time(info, old);
            if (byUnload) {
                pad->unload();
            } else {
                // Assigning an empty handle drops the last reference, which destroys the pad now
                // rather than at the end of the loop body.
                pad = {};
            }
            EXPECT_EQ(fs::last_write_time(info) != old, c.written)
                << c.name << (byUnload ? ", unloaded" : ", destroyed");
        }
    }
}

// A record of the page-information type with raw bytes.
class RawItem : public ArrayFileItem {
public:
    RawItem(const Lumora::Bytes& key, std::string bytes)
        : ArrayFileItem(key), bytes_(std::move(bytes)) {}
    // Uses the real record type's name, so that the file passes as page information and the damage
    // is met inside a record rather than at the type check.
    std::string getTypeName() const override { return ScrivelloPad::PageInfo::kItemTypeName; }
    void readFrom(const Lumora::Bytes&) override {}
    Lumora::Bytes writeTo() override {
        return Lumora::Bytes(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    }

private:
    std::string bytes_;
};

// Lets ArrayFile work with RawItem in place of the real page records; its type name has to agree
// with the one the items report.
class RawFactory : public ArrayFileItemFactory {
public:
    std::string getTypeName() const override { return ScrivelloPad::PageInfo::kItemTypeName; }
    Handle<ArrayFileItem> createItem(const Lumora::Bytes& key) override {
        return Lumora::makeHandle<RawItem>(key, "");
    }
};

// Page information whose one page record holds entries cut short.
void writeDamagedPageInfo(const fs::path& path) {
    // Opening a stream does not create parent directories, and no pad has made this folder yet.
    fs::create_directories(path.parent_path());
    std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    RawFactory factory;
    // Declared after the stream and the factory it refers to, so it is destroyed before them.
    ArrayFile file(stream, factory);
    file.load(true);
    file.addItem(
        Lumora::makeHandle<RawItem>(ScrivelloPad::PageInfo::headerKey(), std::string(8, '\0')));
    // A 16-byte key, like those of page records, with only three bytes of content. The lengths are
    // given explicitly because the content starts with a NUL, at which a plain C string would end.
    file.addItem(Lumora::makeHandle<RawItem>(Lumora::Bytes("0123456789abcdef", 16),
                                             std::string("\0\1\2", 3)));
    file.save();
}

TEST_F(ScrivelloPadTest, DamagedPageInfoMovesAsideUnderTheFirstFreeName) {
    const fs::path info = folder() / "P1.ppi";
    writeDamagedPageInfo(info);
    // Occupies the first name the pad would try, so the damaged file has to go to #P1#2.ppi and
    // this older copy must stay untouched.
    std::ofstream(folder() / "#P1#1.ppi") << "older";
    zoq::platform::ScriptedPrompter prompter;
    // Installed before the pad is made, so the message raised while loading reaches the script.
    // The prompter is declared first and so outlives its installation.
    zoq::platform::ScopedPrompter installed(prompter);

    auto pad = makePad();
    EXPECT_EQ(pad->getPadPageSet().pageCount(), 3);
    EXPECT_EQ(readAll(folder() / "#P1#1.ppi"), "older");
    EXPECT_TRUE(fs::exists(folder() / "#P1#2.ppi"));
    ASSERT_EQ(prompter.requests().size(), 1u);
    EXPECT_NE(prompter.requests()[0].text.find(pad->getLocation()), std::string::npos);
    // The fresh file holds the whole pad again.
    EXPECT_EQ(pad->getPageInfo()->file().getItemCount(), 4);
    EXPECT_EQ(pad->getPageInfo()->getEndTime(), pad->getPadPageSet().getEndTime());
}

// A page-information file the record file cannot read is kept as it was,
// beside a fresh one, and the user is told; written over, its filed marks
// would be lost without a word.
TEST_F(ScrivelloPadTest, AnUnreadablePageInfoFileIsMovedAsideNotWrittenOver) {
    const fs::path info = folder() / "P1.ppi";
    {
        auto pad = makePad();
        pad->setPageFiled(1, true);
    }
    // Read after the pad is gone, so the copy includes the mark; half of it then serves as the
    // file that is cut short.
    const std::string whole = readAll(info);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"not a record file", std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        std::ofstream(info, std::ios::binary | std::ios::trunc) << c.bytes;
        zoq::platform::ScriptedPrompter prompter;
        zoq::platform::ScopedPrompter installed(prompter);
        auto pad = makePad();
        EXPECT_EQ(pad->getPadPageSet().pageCount(), 3) << c.name;
        ASSERT_EQ(prompter.requests().size(), 1u) << c.name;
        EXPECT_NE(prompter.requests()[0].text.find(pad->getLocation()), std::string::npos);
        // The moved file has to hold exactly the bytes found, so that whatever marks are in it can
        // still be recovered.
        EXPECT_EQ(readAll(folder() / "#P1#1.ppi"), c.bytes) << c.name;
        EXPECT_EQ(pad->getPageInfo()->file().getItemCount(), 4) << c.name;
        pad = {};
        // Frees the name for the next case. Otherwise that file would move to #P1#2.ppi and the
        // check above would compare against the previous case's bytes.
        fs::remove(folder() / "#P1#1.ppi");
    }
}

// A search over every pad reads them all and keeps them: each must not hold
// its files open, or a large archive runs out of the process's files.
TEST_F(ScrivelloPadTest, ManyReadPadsKeepFewFilesOpen) {
    constexpr int kPads = 100;
    // Counts this process's descriptors through /proc. The iterator's own descriptor is included
    // in both measurements, so it does not affect the comparison.
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    std::vector<std::int32_t> scribbles;
    {
        // Records the scribble count of each page before the limit is lowered. The scope releases
        // this pad so that its files are not part of the starting count.
        auto reference = makePad();
        Lumora::PadPageSet pages = reference->getPadPageSet();
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            Lumora::PadPage page(pages.pageAt(i));
            page.readFromStorage();
            scribbles.push_back(page.scribbleCount());
        }
    }
    for (int n = 2; n <= kPads; ++n) {
        fs::copy_file(home_.path() / "P1.pad", home_.path() / ("P" + std::to_string(n) + ".pad"));
    }
    const auto before = openFiles();
    // Room for the pad files kept open and a few more, not for two a pad.
    const auto allowed =
        static_cast<rlim_t>(before) + Lumora::IndexedDeviceFileInformation::kOpenPadFiles + 16;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Guards the test itself: if the limit left room for two files a pad, nothing would be proved.
    // With 100 pads this holds as long as kOpenPadFiles is below 184, since 184 + 16 is already
    // 200.
    ASSERT_LT(allowed, rlim_t{2} * kPads + static_cast<rlim_t>(before));
    rlimit lowered = saved;
    // The hard limit stays as it was, so an unprivileged process can raise the soft limit back
    // afterwards.
    lowered.rlim_cur = allowed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<Handle<ScrivelloPad>> pads;
    // Problems are collected instead of asserted, because an early return here would leave the
    // lowered limit in force for the tests that follow.
    std::vector<std::string> problems;
    for (int n = 1; n <= kPads; ++n) {
        try {
            pads.push_back(makePad("P" + std::to_string(n)));
            pads.back()->getIndex();
        } catch (const std::exception& error) {
            problems.push_back(error.what());
        }
    }
    // A second pass over pads whose files may have been closed in the meantime: each has to reopen
    // its file on demand and yield the same counts as the reference.
    for (const Handle<ScrivelloPad>& pad : pads) {
        Lumora::PadPageSet pages = pad->getPadPageSet();
        std::vector<std::int32_t> read;
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            Lumora::PadPage page(pages.pageAt(i));
            page.readFromStorage();
            read.push_back(page.scribbleCount());
        }
        if (read != scribbles) {
            problems.push_back(pad->getPadFileName() + " read otherwise");
        }
    }
    // Measured while all the pads are still held; after clear() the number would say nothing about
    // them.
    const auto during = openFiles();
    pads.clear();
    // Restored before the expectations, which may themselves need to open files.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(problems, std::vector<std::string>());
    EXPECT_LE(during, allowed);
    // The last pad's page information must be as complete as the first one's, although it was
    // written with the most pads held.
    EXPECT_EQ(fs::file_size(folder() / ("P" + std::to_string(kPads) + ".ppi")),
              fs::file_size(folder() / "P1.ppi"));
}

// A page information that cannot be written does not fail the read of its
// pad: the user is told once, naming the pad, and the pad's next save
// writes what was kept.
TEST_F(ScrivelloPadTest, AFailedPageInfoWriteIsToldAndWrittenLater) {
    const fs::path info = folder() / "P1.ppi";
    zoq::platform::ScriptedPrompter prompter;
    zoq::platform::ScopedPrompter installed(prompter);
    // The prompter gathers requests over all the runs, so each run is judged by how many it added.
    std::size_t earlier = 0;  // requests of the runs before
    zoq::test::runWithFaults(
        {[&] {
             // With the folder gone, every run starts from a first load and therefore has page
             // information to write.
             fs::remove_all(folder());
             earlier = prompter.requests().size();
         },
         [&] {
             auto pad = makePad();
             pad->getIndex();
         },
         [&](const zoq::test::FaultRun& run) {
             EXPECT_EQ(run.error, "") << run.describe();
             // By now the pad of this run has been destroyed, and that was its chance to write
             // what the failed attempt had kept. The stored file must therefore be complete
             // whether or not the write error struck.
             const auto stored = Lumora::makeHandle<ScrivelloPad::PageInfo>(info.string());
             EXPECT_EQ(stored->damage(), "") << run.describe();
             EXPECT_EQ(stored->getEndTime(), 300) << run.describe();
             const std::vector<zoq::platform::PromptRequest> requests = prompter.requests();
             // No write error was met in this run, so the user must not have been told anything.
             if (!run.met) {
                 EXPECT_EQ(requests.size(), earlier);
                 return;
             }
             ASSERT_EQ(requests.size(), earlier + 1) << run.describe();
             const std::string& told = requests.back().text;
             // Pad 1 is the number makePad() passes; the message has to name both the pad and the
             // file that could not be written.
             EXPECT_NE(told.find("Pad 1"), std::string::npos) << told;
             EXPECT_NE(told.find(info.string()), std::string::npos) << told;
         }},
        zoq::test::kWriteErrors);
}

TEST_F(ScrivelloPadTest, PruneRemovesAdjacentStaleRecordsInOnePass) {
    auto pad = makePad();
    Lumora::PadPageSet pages = pad->getPadPageSet();
    // Valid while the pad stays loaded, as unload() discards the page information.
    ScrivelloPad::PageInfo& info = *pad->getPageInfo();
    const std::int32_t before = info.file().getItemCount();
    // Two stale records side by side catch a removal loop that skips the neighbour of what it just
    // removed. The count goes from 4 to 6 here, and a single prune() must bring it back to 4.
    info.markPage(Lumora::Bytes("stale-page-one..", 16));
    info.markPage(Lumora::Bytes("stale-page-two..", 16));
    ASSERT_EQ(info.file().getItemCount(), before + 2);
    info.prune(pages);
    EXPECT_EQ(info.file().getItemCount(), before);
    // The header's key matches no page either, yet pruning has to spare it.
    EXPECT_EQ(info.file().findItem(ScrivelloPad::PageInfo::headerKey()).get() != nullptr, true);
}

// A pad whose first page has ink framed after the device's label choice
// "Note", followed by `plainPages` pages of ink without one.
std::int64_t writeLabelledPad(const fs::path& pad, int plainPages = 0) {
    using Lumora::test::Upload;
    // The zero bytes are appended as characters or with a count; written as string literals they
    // would add nothing.
    const std::string setup = std::string(6, '\0') + Upload::be32(2159) + Upload::be32(2794) +
                              Upload::be32(254) + '\x01' + '\0' + Upload::be32(20) +
                              Upload::be32(22) + Upload::be32(15) + Upload::be32(150) + '\0';
    Upload upload;
    // The menu list gives item 1 the name Note before the page begins, and leftItem() picks that
    // item at time 103, between the second and third strokes. The times rise through the chain.
    upload.event(29, setup, 1)
        .pageTable({})
        .menuList(false, {{1, "Note"}})
        .page(1, 100)
        .stroke(101, 500, 500)
        .stroke(102, 300, 300)
        .leftItem(1, 103)
        .stroke(104, 300, 300);
    // Plain pages follow at steps of 100: with plainPages at 2, page 2 has strokes at 201 and 202
    // and page 3 at 301 and 302. With the default of 0 the loop does nothing.
    for (int n = 2; n <= plainPages + 1; ++n) {
        const std::int64_t time = std::int64_t{100} * n;
        upload.page(n, time).stroke(time + 1, 400, 400).stroke(time + 2, 420, 420);
    }
    return appendUpload(pad, upload);
}

TEST_F(ScrivelloPadTest, LabelFromThePadIsIndexedAndKeptInThePageInfo) {
    using Handler = Lumora::ScrivelloPadAttributeHandler;
    // Labels are registered for the whole process, so the test takes its label out again at the
    // end.
    Handler::registerLabel("Note", Lumora::KeywordAttribute::factory, false);
    Lumora::ScribbleAttributeIndexValue::registerIndexEntry(Lumora::KeywordAttribute::entryFactory);
    const std::int64_t end = writeLabelledPad(home_.path() / "L1.pad");
    // Built by hand because makePad() would pass P1's end time and pad number.
    auto pad = Lumora::makeHandle<ScrivelloPad>((home_.path() / "L1.pad").string(),
                                                (folder() / "L1.ppi").string(), 2, 100, end, 10);
    // Fetches the index anew on each call, so the second use really sees the reloaded pad. A
    // failed ASSERT inside leaves just the lambda, and the label is still deregistered.
    const auto expectOneEntry = [&](const char* when) {
        const Lumora::ScribbleAttributeIndex index = pad->getIndex();
        ASSERT_EQ(index.size(), 1) << when;
        const auto entry = index.getEntryAt(0);
        EXPECT_STREQ(entry->getAttributeName(), Lumora::KeywordAttribute::className) << when;
        EXPECT_EQ(entry->getPageNumber(), 0) << when;
    };
    expectOneEntry("first load");
    pad->unload();
    EXPECT_EQ(pad->getPageInfo(), nullptr);
    // Nothing is new in the pad file: the entry comes from the page information.
    EXPECT_EQ(unread(*pad), std::vector<bool>{true});
    expectOneEntry("reload");
    Handler::deregisterLabel("Note");
}

// The first load after an upload takes the index from the pages with label
// choices alone: the others are neither decoded nor held until shown.
TEST_F(ScrivelloPadTest, FirstLoadReadsOnlyThePagesWithLabelChoices) {
    using Handler = Lumora::ScrivelloPadAttributeHandler;
    Handler::registerLabel("Note", Lumora::KeywordAttribute::factory, false);
    Lumora::ScribbleAttributeIndexValue::registerIndexEntry(Lumora::KeywordAttribute::entryFactory);
    const std::int64_t end = writeLabelledPad(home_.path() / "L2.pad", 2);
    auto pad = Lumora::makeHandle<ScrivelloPad>((home_.path() / "L2.pad").string(),
                                                (folder() / "L2.ppi").string(), 2, 100, end, 10);
    EXPECT_EQ(unread(*pad), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(filed(*pad), (std::vector<bool>{false, false, false}));
    const Lumora::ScribbleAttributeIndex index = pad->getIndex();
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index.getEntryAt(0)->getPageNumber(), 0);
    // The labelled ink is one scribble; a plain page reads its ink when asked.
    Lumora::PadPageSet pages = pad->getPadPageSet();
    // Three strokes give two scribbles on the labelled page; the plain page has two strokes and
    // two scribbles.
    EXPECT_EQ(pages.pageAt(0).scribbleCount(), 2);
    EXPECT_EQ(pages.pageAt(2).scribbleCount(), 2);
    pad->unload();
    auto stored = Lumora::makeHandle<ScrivelloPad::PageInfo>((folder() / "L2.ppi").string());
    // Pages that were not decoded are recorded too: the header and all three pages.
    EXPECT_EQ(stored->file().getItemCount(), 4);
    Handler::deregisterLabel("Note");
}

TEST(ScrivelloPadCreatorTest, PageInfoStaysInsideItsFolder) {
    zoq::test::TempHome home;
    const std::string folder = (home.path() / "Archive" / "app-data" / "Scrivello Pro").string();
    ScrivelloPadCreator creator(folder);
    // The last path part is taken after either kind of slash, so a pad path cannot lead out of the
    // folder. Where that leaves no usable name, the pad's number supplies one, as in Pad7. Just a
    // trailing .pad is replaced, hence A1.B2.ppi, and a file called .pad keeps its whole name
    // since nothing would remain.
    struct Case {
        std::string padFile;
        std::string expected;
    } cases[] = {
        {"/srv/Archive/A1B2.pad", "A1B2.ppi"},
        {"C:\\Archive\\A1B2.pad", "A1B2.ppi"},
        {"../../etc/passwd", "passwd.ppi"},
        {"..", "Pad7.ppi"},
        {"/srv/..", "Pad7.ppi"},
        {"", "Pad7.ppi"},
        {"/srv/Archive/", "Pad7.ppi"},
        {"/srv/Archive/A1.B2.pad", "A1.B2.ppi"},
        {"/srv/Archive/.pad", ".pad.ppi"},
        {"/srv/Archive/A1B2", "A1B2.ppi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(creator.pageInfoPath(c.padFile, 7), folder + "/" + c.expected) << c.padFile;
    }
    // Creating the pad does not touch its file, which does not need to exist for this check.
    auto pad = creator.createPad("/srv/Archive/A1B2.pad", 7, 1, 2, 10);
    auto* scrivello = dynamic_cast<ScrivelloPad*>(pad.get());
    ASSERT_NE(scrivello, nullptr);
    EXPECT_EQ(scrivello->getPageInfoPath(), folder + "/A1B2.ppi");

    // Without a folder the creator uses app-data under the home directory, which is the temporary
    // one while TempHome lives.
    ScrivelloPadCreator fallback{std::string()};
    EXPECT_EQ(fallback.pageInfoPath("x.pad", 1),
              (home.path() / "app-data" / "Scrivello Pro" / "x.ppi").string());
}

}  // namespace
