/*
 * Checks how ink files are dispatched to a format handler, how damaged or cut files are reported,
 * and how the version 11 file information manages its free space. The reader tests write a small
 * page set with WriterV8 or WriterV10, alter the bytes if needed, read them back and compare page
 * counts or exact exception messages. The other tests drive FileInformationV10 directly with
 * hand-made offsets and lengths. The handler registry is changed through static calls and outlives
 * a test, so a test that alters it has to put it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/WriterV8.h"
#include "lumcore/files/tests/InkFileFixtures.h"

namespace Lumora::test {
namespace {

// Reads the bytes and returns the message of the exception of type E. An exception of another type
// is not caught and fails the calling test, so each use checks the type as well as the text.
template <class E>
std::string messageOf(const std::string& bytes) {
    try {
        read(bytes);
    } catch (const E& e) {
        return e.getMessage();
    }
    return "no exception";
}

// Covers the small cases in one set: a scribble with a stroke, a scribble with no strokes, and a
// page with no scribbles.
PageSet sample() {
    Page page;
    const Stroke shared = strokeAt(10, 1, 1);
    page.addScribble(Scribble(10, shared));
    page.addScribble(Scribble(20, InkArray<Stroke>()));
    PageSet set;
    set.addPage(page);
    set.addPage(Page());
    return set;
}

TEST(ReaderDispatch, FormatNumberSelectsHandler) {
    // The format number takes four bytes, high byte first. Three bytes run out before a handler is
    // chosen, so a plain IOException comes through; {0, 0, 0, 9} is complete and gives the unknown
    // format 9.
    EXPECT_EQ(messageOf<IOException>(bytesOf({0, 0, 0})), "end of file");
    EXPECT_EQ(messageOf<FileFormatException>(bytesOf({0, 0, 0, 9})), "Unhandled format number 9");

    std::istringstream in(write<WriterV10>(sample()));
    Reader reader(in, nullptr);
    // Constructing the Reader does not consume the format number. The value stays at its starting
    // -234 until readPageSet runs, and then becomes 11, the number WriterV10 puts in its files.
    EXPECT_EQ(reader.lastReadFormatNumber(), -234);
    TrivialDemarshaller trivial;
    EXPECT_EQ(reader.readPageSet(&trivial).pageCount(), 2);
    EXPECT_EQ(reader.lastReadFormatNumber(), 11);
}

// A factory that yields no handler, so a version 8 file could not be read through it if its
// registration took effect.
FileFormatHandler* makeNothing() {
    return nullptr;
}

TEST(ReaderDispatch, FirstRegistrationHoldsAndUnregisterRemoves) {
    const std::string v8 = write<WriterV8>(sample());
    // Number 8 already has a handler, so this call must change nothing: the read below still finds
    // both pages.
    Reader::registerHandler(8, &makeNothing);
    EXPECT_EQ(read(v8).pageCount(), 2);

    Reader::unregisterHandler(8);
    EXPECT_EQ(messageOf<FileFormatException>(v8), "Unhandled format number 8");
    // Once the number is free a new registration takes effect. This also restores version 8 for
    // the tests that run later in the same process, which would otherwise get the unhandled format
    // error.
    Reader::registerHandler(8, []() -> FileFormatHandler* { return new ReaderV8(); });
    EXPECT_EQ(read(v8).pageCount(), 2);
}

TEST(ReaderDispatch, RandomAccessOnlyForVersion11) {
    std::istringstream v8(write<WriterV8>(sample()));
    Reader reader8(v8, nullptr);
    EXPECT_THROW(reader8.prepareToReadPageSet(nullptr), UnsupportedAccessException);

    std::istringstream v11(write<WriterV10>(sample()));
    Reader reader11(v11, nullptr);
    // The caller owns the handler that prepareToReadPageSet returns, hence the unique_ptr. The
    // page table has to be read before fileInformation can give page offsets.
    std::unique_ptr<FileFormatHandler> handler(reader11.prepareToReadPageSet(nullptr));
    TrivialDemarshaller trivial;
    ASSERT_TRUE(handler->readPageTable(&trivial));
    auto& v10 = dynamic_cast<ReaderV10&>(*handler);
    ASSERT_EQ(v10.fileInformation()->pageCount(), 2);
    // Taken before the page is read and checked again after it: reading at its offset must also
    // fill what this object shows, from unread to two scribbles, without marking it as changed.
    const CachedPage cached = v10.fileInformation()->cachedPageAt(0);
    EXPECT_TRUE(cached.isUnread());
    Page page;
    reader11.readPageAt(*handler, page, cached.getFileOffset(), &trivial);
    EXPECT_EQ(page.scribbleCount(), 2);
    EXPECT_EQ(cached.scribbleCount(), 2);
    EXPECT_FALSE(cached.isDirty());
}

// Damaged files give the documented errors, never a crash or a large allocation.
TEST(ReaderCorruptInput, DamageGivesFileFormatException) {
    const std::string v11 = write<WriterV10>(sample());
    const std::string v8 = write<WriterV8>(sample());
    struct Case {
        std::string bytes;
        std::string message;
    };
    // Overwrites as many bytes as it is given, so the length of the file and the offsets of all
    // other fields stay as they were.
    const auto patched = [](std::string bytes, std::size_t at, const std::string& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // The version 11 patches replace plain four-byte numbers, high byte first. In the version 8
    // patches a leading 0xFF announces a four-byte number: FF FF FF FF FE reads as -2, as the
    // scribble count message shows. Such a patch also covers the four bytes after the one it
    // replaces, so what follows it is no longer the original content.
    const Case cases[] = {
        // Page count of -1 in version 11.
        {patched(v11, 13, bytesOf({0xFF, 0xFF, 0xFF, 0xFF})),
         "Negative number of pages in page set: -1"},
        // Huge page count: the table runs out.
        {patched(v11, 13, bytesOf({0x7F, 0xFF, 0xFF, 0xFF})),
         "IO exception while reading page set: end of file"},
        // Table offset past the end, or inside the header.
        {patched(v11, 4, bytesOf({0x7F, 0, 0, 0})), "Unknown exception (corrupt ink file)"},
        {patched(v11, 4, bytesOf({0, 0, 0, 4})), "Unknown exception (corrupt ink file)"},
        {patched(v11, 8, bytesOf({0, 0, 0, 16})), "Unknown exception (corrupt ink file)"},
        // A negative byte array length.
        {patched(v8, 4, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFE})),
         "Unknown exception (corrupt ink file)"},
        // Negative scribble count in version 8.
        {patched(v8, 6, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFE})),
         "Negative number of scribbles in page: -2"},
        // Huge page count in version 8: the pages run out.
        {patched(v8, 5, bytesOf({0xFF, 0x7F, 0xFF, 0xFF, 0xFF})),
         "IO exception (corrupt ink file): end of file"},
        // Huge tag length: the tag comes back short and the page count runs out.
        {patched(v8, 4, bytesOf({0xFF, 0x7F, 0xFF, 0xFF, 0xFF})),
         "IO exception while reading page set: end of file"},
        // Truncated inside the last page.
        {v8.substr(0, v8.size() - 3), "IO exception while reading page: end of file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf<FileFormatException>(c.bytes), c.message);
    }
}

PageSet twoPagesOfInk() {
    PageSet set;
    for (int p = 0; p < 2; ++p) {
        Page page;
        page.addScribble(Scribble(10 + p, strokeAt(10 + p, 1, 1, 40)));
        page.addScribble(Scribble(20 + p, strokeAt(20 + p, 2, 2, 40)));
        set.addPage(page);
    }
    return set;
}

// Returns what could be read: the whole set, or the pages that the exception carries from before
// the failure.
PageSet pagesOf(const std::string& bytes) {
    try {
        return read(bytes);
    } catch (const FileFormatException& e) {
        return e.pageSet();
    }
}

// Wherever a file is cut, the read that runs out says so; nothing is refused
// up front for a count the rest of the file cannot hold.
TEST(ReaderCorruptInput, ACutFileReportsTheReadThatRanOut) {
    const std::string v8 = write<WriterV8>(twoPagesOfInk());
    // The position of the cut decides which of these is given. All three end in "end of file",
    // which tells a file that ran out from one whose content is wrong.
    const std::set<std::string> ranOut = {"IO exception while reading page set: end of file",
                                          "IO exception while reading page: end of file",
                                          "IO exception (corrupt ink file): end of file"};
    // Starts at 4 because a shorter piece lacks the whole format number, and that gives an
    // IOException, not a FileFormatException.
    for (std::size_t cut = 4; cut < v8.size(); ++cut) {
        EXPECT_TRUE(ranOut.contains(messageOf<FileFormatException>(v8.substr(0, cut)))) << cut;
    }
    // Inside the second page's point data: the first page is kept.
    const std::size_t inSecondPage = v8.size() - 20;
    EXPECT_EQ(messageOf<FileFormatException>(v8.substr(0, inSecondPage)),
              "IO exception while reading page: end of file");
    // The last 20 bytes belong to the second page, so the first one was complete when the read
    // failed and is handed over with the exception.
    EXPECT_EQ(pagesOf(v8.substr(0, inSecondPage)).pageCount(), 1);
    // At the page count.
    EXPECT_EQ(messageOf<FileFormatException>(v8.substr(0, 5)),
              "IO exception while reading page set: end of file");

    const std::string v11 = write<WriterV10>(twoPagesOfInk());
    // The table offset is a four-byte number at byte 4, high byte first, and only its low half is
    // read here: bytes 0x01 and 0x2C give 300. That holds while the sample stays below 65536
    // bytes. The casts keep a byte of 0x80 or more from turning negative before the shift.
    const auto table = static_cast<std::size_t>(static_cast<unsigned char>(v11[6]) << 8 |
                                                static_cast<unsigned char>(v11[7]));
    ASSERT_LT(table, v11.size());
    // Starts at the table itself. A cut before it would leave the stored offset past the end of
    // the file, which is reported as a corrupt file and not as a read that ran out.
    for (std::size_t cut = table; cut < v11.size(); ++cut) {
        EXPECT_TRUE(ranOut.contains(messageOf<FileFormatException>(v11.substr(0, cut)))) << cut;
    }
    EXPECT_EQ(messageOf<FileFormatException>(v11.substr(0, table + 70)),
              "IO exception while reading page set: end of file");
}

TEST(ReaderCorruptInput, BadFreeBlocksAreDropped) {
    FileInformationV10 info;
    info.attributeOffset = 100;
    FileInformationV10::PageEntry entry;
    entry.offset = 20;
    entry.size = 30;
    FileInformationV10::PageEntry overlapping = entry;
    overlapping.offset = 45;
    std::vector<FileInformationV10::PageEntry> entries = {entry, overlapping};
    info.freeSpace = {{10, 5}, {40, 5}, {60, 10}, {65, 10}, {90, 20}, {-1, 3}, {80, 0}};
    // The page at 45 is dropped because it runs into 20 to 50. Of the blocks, 40 lies in the kept
    // page, 65 overlaps the block at 60, 90 runs past the attributes at 100, -1 is negative and 80
    // is empty. That makes six. The block at 60 stays, although the dropped page covered it,
    // because only kept pages count.
    EXPECT_EQ(info.validate(200, entries), 6);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].offset, 20);
    ASSERT_EQ(info.freeSpace.size(), 2u);
    EXPECT_EQ(info.freeSpace[0].offset, 10);
    EXPECT_EQ(info.freeSpace[1].offset, 60);
}

// Which page entries and free blocks validate keeps, by offset, for layouts
// where ranges overlap, touch or hold one another; the attribute block is at
// 100 and the file is 200 bytes long.
TEST(ReaderCorruptInput, OverlapVerdictsFollowTheTableOrder) {
    using Range = std::pair<std::int32_t, std::int32_t>;
    // Ranges are an offset and a length. The kept lists hold offsets in the order given, since
    // validate must not reorder what it keeps.
    struct Layout {
        const char* what;
        std::vector<Range> entries;
        std::vector<Range> free;
        std::vector<std::int32_t> keptEntries;
        std::vector<std::int32_t> keptFree;
    };
    // Ranges are half open, so 0 to 10 and 10 to 20 only touch. The first entry in the table wins,
    // not the lowest offset: 20 to 25 stays and the larger 10 to 40 after it goes. In the chain, 5
    // to 15 falls to 0 to 10, so 12 to 20 has nothing left to overlap. An empty page body
    // conflicts with no page, but one strictly inside a free block costs that block its place.
    const std::vector<Layout> layouts = {
        {"adjacent pages and blocks", {{0, 10}, {10, 10}}, {{20, 5}, {25, 5}}, {0, 10}, {20, 25}},
        {"a later page overlapping", {{10, 20}, {25, 10}}, {}, {10}, {}},
        {"an earlier page contained", {{20, 5}, {10, 30}}, {}, {20}, {}},
        {"a chain: the middle dropped frees the last",
         {{0, 10}, {5, 10}, {12, 8}},
         {},
         {0, 12},
         {}},
        {"the same bytes twice", {{30, 10}, {30, 10}}, {}, {30}, {}},
        {"an empty body among pages", {{10, 10}, {15, 0}, {15, 0}}, {}, {10, 15, 15}, {}},
        {"a block over a page", {{40, 10}}, {{35, 10}, {50, 10}, {30, 10}}, {40}, {50, 30}},
        {"a block holding a page", {{40, 10}}, {{30, 30}}, {40}, {}},
        {"a block holding an empty body", {{45, 0}}, {{40, 10}}, {45}, {}},
        {"an empty body at a block's edges", {{40, 0}, {50, 0}}, {{40, 10}}, {40, 50}, {40}},
        {"blocks overlapping blocks", {}, {{0, 10}, {5, 10}, {12, 3}, {0, 1}}, {}, {0, 12}},
        {"past the attribute block", {{95, 10}, {90, 10}}, {{90, 11}, {100, 5}}, {90}, {}},
    };
    for (const Layout& layout : layouts) {
        FileInformationV10 info;
        info.attributeOffset = 100;
        std::vector<FileInformationV10::PageEntry> entries;
        for (const auto& [offset, size] : layout.entries) {
            FileInformationV10::PageEntry entry;
            entry.offset = offset;
            entry.size = size;
            entries.push_back(entry);
        }
        for (const auto& [offset, length] : layout.free) {
            info.freeSpace.emplace_back(offset, length);
        }
        // Counted before the call, because validate removes entries from both lists in place.
        const std::size_t given = entries.size() + info.freeSpace.size();
        const std::int32_t dropped = info.validate(200, entries);
        std::vector<std::int32_t> keptEntries;
        keptEntries.reserve(entries.size());
        for (const auto& entry : entries) {
            keptEntries.push_back(entry.offset);
        }
        std::vector<std::int32_t> keptFree;
        keptFree.reserve(info.freeSpace.size());
        for (const auto& block : info.freeSpace) {
            keptFree.push_back(block.offset);
        }
        EXPECT_EQ(keptEntries, layout.keptEntries) << layout.what;
        EXPECT_EQ(keptFree, layout.keptFree) << layout.what;
        // The return value counts dropped pages and dropped blocks together.
        EXPECT_EQ(static_cast<std::size_t>(dropped), given - entries.size() - keptFree.size())
            << layout.what;
    }
}

}  // namespace
}  // namespace Lumora::test

namespace Lumora::test {
namespace {

TEST(FreeSpace, MergesNeighboursAndAllocatesFromTheTail) {
    FileInformationV10 info;
    info.attributeOffset = 1000;
    info.endOfData = 1200;
    info.addFreeSpace(100, 50);
    info.addFreeSpace(200, 50);
    // This range closes the gap between 100 to 150 and 200 to 250, so three pieces become one
    // block of 150 bytes.
    info.addFreeSpace(150, 50);
    ASSERT_EQ(info.freeSpace.size(), 1u);
    EXPECT_EQ(info.freeSpace[0].offset, 100);
    EXPECT_EQ(info.freeSpace[0].length, 150);

    // Space is cut from the end of a block: 250 - 30 = 220. The block keeps its offset and only
    // gets shorter.
    EXPECT_EQ(info.allocateSpace(30), 220);
    EXPECT_EQ(info.freeSpace[0].length, 120);
    // No block holds 500 bytes, so the space comes from endOfData, which moves up by the same
    // amount, from 1200 to 1700.
    EXPECT_EQ(info.allocateSpace(500), 1200);
    EXPECT_EQ(info.endOfData, 1700);
    // An exact fit uses up the block, and it must leave the list instead of staying with length 0.
    EXPECT_EQ(info.allocateSpace(120), 100);
    EXPECT_TRUE(info.freeSpace.empty());
}

// A second range at a known offset does not enlarge the first, so the length stays 10 and not 30.
// A range beyond attributeOffset and an empty range add nothing.
TEST(FreeSpace, IgnoresRepeatsAndRangesPastTheAttributes) {
    FileInformationV10 info;
    info.attributeOffset = 500;
    info.addFreeSpace(100, 10);
    info.addFreeSpace(100, 30);
    info.addFreeSpace(600, 10);
    info.addFreeSpace(300, 0);
    ASSERT_EQ(info.freeSpace.size(), 1u);
    EXPECT_EQ(info.freeSpace[0].length, 10);
}

TEST(FreeSpace, SmallestFitThenLastEntered) {
    FileInformationV10 info;
    info.attributeOffset = 1000;
    info.addFreeSpace(100, 40);
    info.addFreeSpace(200, 20);
    info.addFreeSpace(300, 20);
    // Both 20-byte blocks fit better than the one of 40, and the tie goes to the later one, at
    // 300. When both are gone, the last request takes the tail of 100 to 140, which starts at 120.
    EXPECT_EQ(info.allocateSpace(20), 300);
    EXPECT_EQ(info.allocateSpace(20), 200);
    EXPECT_EQ(info.allocateSpace(20), 120);
}

}  // namespace
}  // namespace Lumora::test

namespace Lumora::test {
namespace {

TEST(FreeSpace, ReclaimSplitsABlockOrRefuses) {
    FileInformationV10 info;
    info.attributeOffset = 1000;
    info.addFreeSpace(100, 100);
    // A range has to lie wholly within one free block. 50 to 60 touches none and 150 to 210 runs
    // past the end at 200; both are refused, and the block stays whole for the next call.
    EXPECT_FALSE(info.reclaimFreeSpace(50, 10));
    EXPECT_FALSE(info.reclaimFreeSpace(150, 60));
    // Taking 120 to 150 out of 100 to 200 leaves 20 bytes before it and 50 after it, as two
    // blocks.
    EXPECT_TRUE(info.reclaimFreeSpace(120, 30));
    ASSERT_EQ(info.freeSpace.size(), 2u);
    EXPECT_EQ(info.freeSpace[0].offset, 100);
    EXPECT_EQ(info.freeSpace[0].length, 20);
    EXPECT_EQ(info.freeSpace[1].offset, 150);
    EXPECT_EQ(info.freeSpace[1].length, 50);
    EXPECT_TRUE(info.reclaimFreeSpace(150, 50));
    EXPECT_TRUE(info.reclaimFreeSpace(100, 20));
    EXPECT_TRUE(info.freeSpace.empty());
}

}  // namespace
}  // namespace Lumora::test
