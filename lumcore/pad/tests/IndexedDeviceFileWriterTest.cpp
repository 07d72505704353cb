/*
 * Checks how a pad file is created, appended to, reopened and kept intact when an append fails.
 * Tests build an upload, run it through a writer on an in-memory stream or a temporary file, then
 * open a second writer on the same bytes and compare the index it reads with the events that went
 * in. A pad is an eight-byte header whose second half holds the index offset, then the stored
 * events, then the index. An append puts its events where the old index began and writes a new
 * index behind them. The last two tests use a real file and pass its path, which brings in the
 * rollback journal.
 */
#include "lumcore/pad/IndexedDeviceFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageNumber.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/fs/RollbackJournal.h"
#include "platform/fs/WriteStep.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::intAt;
using test::RecordingHandler;
using test::standardHead;
using test::Upload;

// Binary mode and both directions are needed because the writer reads the old index and writes
// into the same stream.
std::stringstream padStream(const std::string& bytes = {}) {
    return std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

// Opens a fresh writer for each upload, so a second call on the same pad has to read back the
// index that the first call wrote. The result is the latest time found in the upload, or 0 when
// the upload carries no timed event.
std::int64_t appendTo(std::stringstream& pad, const Upload& upload,
                      RecordingHandler* handler = nullptr) {
    IndexedDeviceFileWriter writer(pad, 20.0f, 27.0f, 1, 2);
    std::istringstream in(upload.bytes());
    return writer.append(in, handler);
}

TEST(IndexedDeviceFileWriterTest, NewPadIsTheBareHeader) {
    auto pad = padStream();
    IndexedDeviceFileWriter writer(pad, 20.0f, 27.0f, 1, 2);
    // The length is given because the literal holds null bytes, which would otherwise end the
    // string after three characters.
    EXPECT_EQ(pad.str(), std::string("\x50\x61\x64\0\0\0\0\0", 8));
    // The offset field in the header is still 0, yet the writer reports 8: with no index present,
    // the first events go right behind the header.
    EXPECT_EQ(writer.indexOffset(), 8);
    EXPECT_EQ(writer.pageWidth(), 20.0f);
    EXPECT_EQ(writer.yAdjust(), 2);
}

TEST(IndexedDeviceFileWriterTest, RejectsWhatIsNotAPad) {
    // The first sample has the full header length but other leading bytes; the second is shorter
    // than a header, so the check must also cope with a short read.
    for (const std::string& bytes : {std::string("PK\3\4\0\0\0\0", 8), std::string("Pa", 2)}) {
        auto pad = padStream(bytes);
        try {
            IndexedDeviceFileWriter writer(pad, 1, 1, 0, 0);
            FAIL() << "opened";
        } catch (const IOException& e) {
            EXPECT_STREQ(e.what(), "Not an IndexedDeviceFile");
        }
        // A refused stream must keep its bytes, so nothing may be written before the leading bytes
        // are checked.
        EXPECT_EQ(pad.str(), bytes);
    }
}

TEST(IndexedDeviceFileWriterTest, AppendWritesEventsThenIndexAndReopens) {
    auto pad = padStream();
    Upload upload = standardHead();
    upload.page(1, 100).stroke(101).rightItem(1, 102).page(2, 110).stroke(111);
    RecordingHandler handler;
    // The stroke at 111 is the latest time in the upload, and append returns it.
    EXPECT_EQ(appendTo(pad, upload, &handler), 111);
    EXPECT_EQ(handler.starts, std::vector<std::int64_t>{101});
    EXPECT_EQ(handler.right, std::vector<std::string>{"Todo@0"});

    const std::string bytes = pad.str();
    const std::int32_t dataLength = static_cast<std::int32_t>(upload.bytes().size());
    EXPECT_EQ(bytes.substr(8, upload.bytes().size()), upload.bytes());
    // The header field must point right behind the events, since a reader finds the index through
    // it alone.
    EXPECT_EQ(intAt(bytes, 4), 8 + dataLength);
    // The index opens with its version number, here 3, and the four event offsets follow it.
    EXPECT_EQ(intAt(bytes, 8 + dataLength), 3);
    // Each stored-event offset points 5 bytes past the start of its event type.
    const int types[4] = {29, 79, 77, 78};
    for (int i = 0; i < 4; ++i) {
        // Skips the four version bytes, then reads entry i of the offset table. An event starts
        // with four zero bytes and a type byte, so the byte just before the stored offset is the
        // type.
        const std::int32_t stored = intAt(bytes, 8 + dataLength + 4 + 4 * i);
        EXPECT_EQ(bytes[stored - 1], static_cast<char>(types[i])) << i;
    }

    // The size and adjustment arguments differ on purpose: for a pad that has an index, the stored
    // values must win over those of the constructor.
    IndexedDeviceFileWriter reopened(pad, 5.0f, 5.0f, 9, 9);
    EXPECT_EQ(reopened.pageWidth(), 20.0f);
    EXPECT_EQ(reopened.pageHeight(), 27.0f);
    EXPECT_EQ(reopened.xAdjust(), 1);
    EXPECT_EQ(reopened.yAdjust(), 2);
    EXPECT_TRUE(reopened.format3());
    ASSERT_EQ(reopened.blocks().size(), 2);
    const auto first = reopened.blocks().at(0);
    EXPECT_EQ(first->page, 0);
    EXPECT_EQ(first->rightMenuID, 1);
    // The first block of an upload takes the time of its first timed event.
    EXPECT_EQ(first->time, 101);
    // Blocks of one upload leave no gap: the first ends exactly where the second page's block
    // begins.
    EXPECT_EQ(first->offset + first->length, reopened.blocks().at(1)->offset);
    EXPECT_EQ(reopened.blocks().at(1)->time, 110);
    ASSERT_EQ(reopened.pageRecords().size(), 2);
    // The record takes the stroke's time, 111, while the block of the same page keeps the page
    // event's time, 110.
    EXPECT_EQ(reopened.pageRecords().at(1)->time, 111);
    // Two pages must not share an ID, as the ID is what tells their records apart.
    EXPECT_NE(reopened.pageRecords().at(0)->pageID, reopened.pageRecords().at(1)->pageID);
    EXPECT_EQ(reopened.rightMenu().items().size(), 2u);
    EXPECT_EQ(reopened.leftMenu().find("Alice")->text, "TA");
    // What remains after the header and the events is all index, with no stray bytes at the end of
    // the pad.
    EXPECT_EQ(reopened.indexLength(), static_cast<std::int32_t>(bytes.size()) - 8 - dataLength);
}

TEST(IndexedDeviceFileWriterTest, UploadWithoutPagesRewritesTheSameIndex) {
    auto pad = padStream();
    Upload upload = standardHead();
    appendTo(pad, upload.page(1, 100).stroke(101));
    const std::string before = pad.str();
    const std::int32_t indexOffset = intAt(before, 4);

    Upload quiet;
    // Builds an event by hand: four zero bytes, type 14 and nine bytes of payload. It carries no
    // time that append reports, hence the result 0 below.
    quiet.start3().raw(std::string("\0\0\0\0\x0e", 5) + std::string(7 + 2, '\0'));
    EXPECT_EQ(appendTo(pad, quiet), 0);
    const std::string after = pad.str();
    // The second START3 is dropped; the code-14 event is kept.
    const std::int32_t added = intAt(after, 4) - indexOffset;
    // Only 14 bytes are added, the length of the hand-built event. The index moves by that much
    // but keeps its content, because the offsets inside it point at earlier events, which stay
    // where they are.
    EXPECT_EQ(added, 5 + 7 + 2);
    EXPECT_EQ(after.substr(static_cast<std::size_t>(indexOffset + added)),
              before.substr(static_cast<std::size_t>(indexOffset)));
}

TEST(IndexedDeviceFileWriterTest, BlockAndRecordRules) {
    auto pad = padStream();
    Upload upload = standardHead();
    // Page 3 is followed by another page event; page 4 has only a menu item and
    // no record; code 83 is not stored.
    upload.page(3, 100)
        .page(1, 105)
        .stroke(106)
        .page(4, 120)
        .leftItem(1, 121)
        .timeEvent(500)
        .page(1, 130)
        .stroke(131);
    RecordingHandler handler;
    // The result is the largest time, not the last one read: the time event at 500 comes before
    // the page and stroke at 130 and 131.
    EXPECT_EQ(appendTo(pad, upload, &handler), 500);
    EXPECT_EQ(handler.times, std::vector<std::int64_t>{500});
    // The handler hears the item on page 4, index 3, although that page gets no block in the
    // index.
    EXPECT_EQ(handler.left, std::vector<std::string>{"Alice@3"});
    // Type 83 is 0x53. The time event reaches the handler above, yet its bytes must not appear in
    // the pad.
    EXPECT_EQ(pad.str().find(std::string("\0\0\0\0\x53", 5)), std::string::npos);

    IndexedDeviceFileWriter reopened(pad, 1, 1, 0, 0);
    // Four page events leave two blocks, the two visits to page 1 that have strokes. The first
    // keeps its page event's time, 105, not the stroke's 106.
    ASSERT_EQ(reopened.blocks().size(), 2);
    EXPECT_EQ(reopened.blocks().at(0)->page, 0);
    EXPECT_EQ(reopened.blocks().at(0)->time, 105);
    EXPECT_EQ(reopened.blocks().at(1)->page, 0);
    // Two visits to the same page are chained through next, and the reopened chain must lead to
    // the very object that the block list holds.
    EXPECT_EQ(reopened.blocks().at(0)->next.get(), reopened.blocks().at(1).get());
    // Pages 3 and 4 got no record.
    EXPECT_EQ(reopened.pageRecords().size(), 1);
}

TEST(IndexedDeviceFileWriterTest, SecondUploadMergesMenusAndPageTable) {
    auto pad = padStream();
    Upload first = standardHead();
    appendTo(pad, first.page(1, 100).stroke(101));
    const std::string firstBytes = pad.str();
    // The first upload's lists are stored as sent.
    EXPECT_EQ(firstBytes.substr(8, first.bytes().size()), first.bytes());

    // "Memo" is known as 2 but comes as 5; "Idea" is new at index 1, taken by
    // "Todo", so it gets the next free identifier, 3.
    std::vector<std::uint8_t> table(99, 0);
    // The entries use this upload's own menu identifiers: page index 0 refers to 1, "Idea", and
    // page index 1 to 5, "Memo".
    table[0] = 1;
    table[1] = 5;
    Upload second;
    second.start3()
        .pageTable(table)
        .menuList(true, {{5, "Memo"}, {1, "Idea"}})
        .page(2, 200)
        .rightItem(5, 201)
        .stroke(202);
    RecordingHandler handler;
    appendTo(pad, second, &handler);
    EXPECT_EQ(handler.right, std::vector<std::string>{"Memo@1"});
    const std::string bytes = pad.str();
    // The search starts behind the first upload's events, since the pad holds one valid START3
    // there and only a second one would be wrong.
    EXPECT_EQ(bytes.find(std::string("\0\0\0\0\x1d", 5), 8 + first.bytes().size()),
              std::string::npos);

    IndexedDeviceFileWriter reopened(pad, 1, 1, 0, 0);
    const auto& items = reopened.rightMenu().items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "Todo");
    EXPECT_EQ(items[0].identifier, 1);
    EXPECT_EQ(items[1].identifier, 2);
    EXPECT_EQ(items[2].name, "Idea");
    EXPECT_EQ(items[2].identifier, 3);
    // The copied menu item carries the pad identifier, and the stored page
    // table takes the translated entry.
    const auto block = reopened.blocks().at(1);
    EXPECT_EQ(block->rightMenuID, 2);
    // Entries are translated also where the stored table already had one:
    // this upload's index 1 is "Idea".
    EXPECT_EQ(reopened.pageTable()[0], 3);
    // Entry 5 of the upload becomes 2, the identifier under which the pad already knows "Memo".
    EXPECT_EQ(reopened.pageTable()[1], 2);
    const std::size_t item = bytes.find(std::string("\0\0\0\0\x4b", 5), 8 + first.bytes().size());
    ASSERT_NE(item, std::string::npos);
    // Skips the five-byte event head and eight more bytes to reach the identifier. The upload sent
    // 5 there; the stored copy must read 2, or it would name an item missing from the pad's menu.
    EXPECT_EQ(bytes[item + 5 + 8], 2);
}

TEST(IndexedDeviceFileWriterTest, UntrustedPageNumbersAreReportedAndSkipped) {
    auto pad = padStream();
    Upload upload = standardHead();
    upload.page(0, 100).page(40000, 100).page(-1, 100).page(2, 110).stroke(111);
    RecordingHandler handler;
    appendTo(pad, upload, &handler);
    // The numbers 0, 40000 and -1 each give one error, and reading continues so that page 2 is
    // still stored.
    EXPECT_EQ(handler.errors.size(), 3u);
    IndexedDeviceFileWriter reopened(pad, 1, 1, 0, 0);
    // A block on page index 1 alone makes the record table two long, because it reaches from index
    // 0 up to the highest page used.
    EXPECT_EQ(reopened.pageRecords().size(), 2);
    ASSERT_EQ(reopened.blocks().size(), 1);
    EXPECT_EQ(reopened.blocks().at(0)->page, 1);
}

TEST(IndexedDeviceFileWriterTest, KeepsTheWholePageRangeAndReadsItBackWithoutItsGaps) {
    auto pad = padStream();
    Upload upload = standardHead();
    // Tests both sides of the limit: one past the largest page number is refused, the largest
    // itself is accepted and becomes maxIndex.
    upload.page(PageNumber::max + 1, 100).page(PageNumber::max, 101).stroke(102);
    RecordingHandler handler;
    appendTo(pad, upload, &handler);
    EXPECT_EQ(handler.errors.size(), 1u);
    IndexedDeviceFileWriter reopened(pad, 1, 1, 0, 0);
    ASSERT_EQ(reopened.blocks().size(), 1);
    EXPECT_EQ(reopened.blocks().at(0)->page, PageNumber::maxIndex);

    test::BytesStorage storage(pad.str());
    const PadPageSet pages(storage, 0, nullptr, false);
    // The skipped pages count towards the page count, so the page written last is found under its
    // own index.
    ASSERT_EQ(pages.pageCount(), PageNumber::max);
    EXPECT_EQ(pages.pageAt(PageNumber::maxIndex).scribbleCount(), 1);
    const auto* value = dynamic_cast<PadPageSetValue*>(pages.getPageSetValue().get());
    ASSERT_NE(value, nullptr);
    // Asking for the last page builds that page alone. Building each gap as well would make one
    // high page number in an upload costly to open.
    EXPECT_EQ(value->pagesBuilt(), 1);
}

TEST(IndexedDeviceFileWriterTest, UnknownEventsAreReportedAndReadingGoesOn) {
    auto pad = padStream();
    Upload upload = standardHead();
    // The unknown event is a bare head of type 0x41 without payload, so the next page event starts
    // right behind it and reading can resume there.
    upload.page(1, 100).stroke(101).raw(std::string("\0\0\0\0\x41", 5)).page(2, 110).stroke(111);
    RecordingHandler handler;
    appendTo(pad, upload, &handler);
    ASSERT_EQ(handler.errors.size(), 1u);
    // Finding the text at position 0 means the message starts with it; 0x41 is shown as the letter
    // A.
    EXPECT_EQ(handler.errors[0].rfind("Unhandled DeviceFormat Event: A   ", 0), 0u);
    IndexedDeviceFileWriter reopened(pad, 1, 1, 0, 0);
    EXPECT_EQ(reopened.blocks().size(), 2);
}

TEST(IndexedDeviceFileWriterTest, TruncatedUploadLeavesThePadUnchanged) {
    auto pad = padStream();
    Upload head = standardHead();
    appendTo(pad, head.page(1, 100).stroke(101));
    const std::string before = pad.str();
    Upload upload;
    upload.start3().page(1, 200).stroke(201);
    // The upload ends one byte and then nine bytes early. Without a path the writer collects the
    // whole upload before it writes, so the error comes while the pad is still untouched.
    for (const std::size_t cut : {upload.bytes().size() - 1, upload.bytes().size() - 9}) {
        Upload truncated;
        truncated.raw(upload.bytes().substr(0, cut));
        EXPECT_THROW(appendTo(pad, truncated), IOException) << cut;
        EXPECT_EQ(pad.str(), before);
    }
}

TEST(IndexedDeviceFileWriterTest, OpeningDamagedPads) {
    // Header written, never appended: no index yet.
    {
        auto pad = padStream(std::string("\x50\x61\x64\0\0\0\0\0", 8));
        // An offset of 0 stands for a pad that has a header but no index, which is a valid state
        // and not damage.
        IndexedDeviceFileWriter writer(pad, 1, 1, 0, 0);
        EXPECT_EQ(writer.indexOffset(), 8);
        EXPECT_EQ(writer.indexLength(), 0);
    }
    auto pad = padStream();
    Upload upload = standardHead();
    appendTo(pad, upload.page(1, 100).stroke(101).page(2, 110).stroke(111));
    const std::string whole = pad.str();
    // An index cut anywhere must not be taken for a shorter one.
    for (std::size_t cut = static_cast<std::size_t>(intAt(whole, 4)); cut < whole.size();
         cut += 7) {
        auto cutPad = padStream(whole.substr(0, cut));
        EXPECT_THROW(IndexedDeviceFileWriter(cutPad, 1, 1, 0, 0), IOException) << cut;
    }
    std::string badOffset = whole;
    // Byte 4 is the highest byte of the big-endian offset, so the index would lie about two
    // billion bytes into the file, far past its end.
    badOffset[4] = 0x7f;
    auto badPad = padStream(badOffset);
    EXPECT_THROW(IndexedDeviceFileWriter(badPad, 1, 1, 0, 0), PadDamagedException);
    // A named pad file is made whole, so an empty one lost its bytes.
    auto emptied = padStream();
    EXPECT_THROW(IndexedDeviceFileWriter(emptied, 1, 1, 0, 0, "emptied.pad"), PadDamagedException);
    // The writer must not put a new header into the emptied pad, which would hide the loss.
    EXPECT_EQ(emptied.str(), "");
}

// Fails the n-th write into the pad, writing nothing of it.
class FailingBuf : public std::stringbuf {
public:
    // The count of writes starts at 1, so a failAt of 1 breaks the first one. Opening an intact
    // pad needs no write, which leaves the numbering to the append.
    FailingBuf(const std::string& bytes, int failAt)
        : std::stringbuf(bytes, std::ios::in | std::ios::out | std::ios::binary), failAt_(failAt) {}
    int writes = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (++writes == failAt_) {
            // Accepting none of the bytes makes std::ostream::write set badbit, which is how the
            // writer learns of the failure.
            return 0;
        }
        return std::stringbuf::xsputn(s, n);
    }

private:
    int failAt_;
};

TEST(IndexedDeviceFileWriterTest, FailedIndexWriteKeepsTheOldIndexAndIsReported) {
    auto pad = padStream();
    Upload head = standardHead();
    appendTo(pad, head.page(1, 100).stroke(101));
    const std::string before = pad.str();
    Upload upload;
    upload.start3().page(1, 200).stroke(201).page(3, 210).stroke(211);
    // Three writes: new bytes past the old end, the head over the old index,
    // the offset.
    for (int failAt = 1; failAt <= 3; ++failAt) {
        FailingBuf buf(before, failAt);
        std::iostream stream(&buf);
        {
            IndexedDeviceFileWriter writer(stream, 1, 1, 0, 0);
            std::istringstream in(upload.bytes());
            EXPECT_THROW(writer.append(in, nullptr), IOException) << failAt;
        }
        auto reread = padStream(buf.str());
        IndexedDeviceFileWriter reopened(reread, 1, 1, 0, 0);
        // The parsed index is compared rather than the bytes, as bytes written past the old end
        // may remain in a stream that cannot be shortened. At failAt 3 new events already lie over
        // the old index, so it must have been put back to be readable.
        EXPECT_EQ(reopened.blocks().size(), 1) << failAt;
        EXPECT_EQ(reopened.indexOffset(), intAt(before, 4));
    }
}

TEST(IndexedDeviceFileWriterTest, JournalRollsBackAnIndexRewriteThatDidNotFinish) {
    zoq::test::TempDir dir;
    const auto path = dir / "notes.pad";
    {
        // The header has to be in the file first: opening for both reading and writing does not
        // create a file, and a writer with a path refuses an empty pad. The temporary stream
        // closes at the end of the statement, which flushes it.
        std::ofstream(path, std::ios::binary)
            .write(PadLayout::newPadHeader.data(), PadLayout::newPadHeader.size());
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        IndexedDeviceFileWriter writer(file, 1, 1, 0, 0, path);
        Upload head = standardHead();
        std::istringstream in(head.page(1, 100).stroke(101).bytes());
        writer.append(in, nullptr);
    }
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read();
    // A failure after the new index and offset are written but before the
    // update is durable rolls the whole update back.
    zoq::platform::setWriteStepHookForTesting([](zoq::platform::WriteStep step) {
        if (step == zoq::platform::WriteStep::InPlaceFlush) {
            throw std::runtime_error("crash");
        }
    });
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        IndexedDeviceFileWriter writer(file, 1, 1, 0, 0, path);
        Upload upload;
        std::istringstream in(upload.start3().page(2, 200).stroke(201).bytes());
        // The hook throws a runtime_error, but callers of append must see an IOException.
        EXPECT_THROW(writer.append(in, nullptr), IOException);
    }
    // The hook outlives the writer, so it is removed here; left in place it would break later
    // writes in the same process.
    zoq::platform::setWriteStepHookForTesting({});
    // No recovery is called here, so the failed append itself must have restored the bytes and
    // removed the journal.
    EXPECT_EQ(read(), before);
    EXPECT_FALSE(std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
}

// A full or failing disk at any step of the journalled index rewrite leaves the
// pad as it was and no journal, and the error names the pad and the reason.
// Only a failure to flush the folder comes after the new index stands.
TEST(IndexedDeviceFileWriterTest, FailureAtEveryStepKeepsThePadAndSaysWhy) {
    zoq::test::TempDir dir;
    const auto path = dir / "notes.pad";
    {
        std::ofstream(path, std::ios::binary)
            .write(PadLayout::newPadHeader.data(), PadLayout::newPadHeader.size());
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        IndexedDeviceFileWriter writer(file, 1, 1, 0, 0, path);
        Upload head = standardHead();
        std::istringstream in(head.page(1, 100).stroke(101).bytes());
        writer.append(in, nullptr);
    }
    const std::string before = zoq::test::readFile(path);
    // The three functions restore the pad, run the append and check what it left. Restoring first
    // keeps one run's fault from affecting the next.
    const int steps = zoq::test::runWithFaults(
        {[&] { zoq::test::writePlainFile(path, before); },
         [&] {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             IndexedDeviceFileWriter writer(file, 1, 1, 0, 0, path);
             Upload upload = standardHead();
             std::istringstream in(upload.page(2, 200).stroke(201).bytes());
             writer.append(in, nullptr);
         },
         [&](const zoq::test::FaultRun& run) {
             EXPECT_FALSE(
                 std::filesystem::exists(zoq::platform::RollbackJournal::journalPath(path)));
             // A run that met no fault is the successful one: it must report no error, and the pad
             // must have grown.
             if (!run.met) {
                 EXPECT_EQ(run.error, "");
                 EXPECT_GT(zoq::test::readFile(path).size(), before.size());
                 return;
             }
             EXPECT_TRUE(zoq::test::namesFileAndReason(run, path)) << run.error;
             if (run.where != "flush folder") {
                 EXPECT_EQ(zoq::test::readFile(path), before);
             }
         }},
        zoq::test::kWriteErrors);
    // Guards against a test that passes because hardly any step was reached.
    EXPECT_GT(steps, 4);
}

}  // namespace
}  // namespace Lumora
