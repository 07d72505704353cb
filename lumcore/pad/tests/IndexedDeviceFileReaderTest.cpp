/*
 * Checks how pads are read: whole and damaged indexes, lazily read pages, scribbles with their
 * locations, menu names, and the limit on files held open. The usual path records device events in
 * an Upload, notes its size around each stretch and hands those offsets to a PadFileBuilder as
 * block entries, which Opened or a PadPageSet then reads. Block offsets count from the start of
 * the upload, and the file has 8 bytes before it, so expected locations add 8. Asking a page for
 * its scribbleCount() reads its blocks, so checks on the unread state come before that call.
 */
#include "lumcore/pad/IndexedDeviceFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::BlockSpec;
using test::BytesStorage;
using test::PadFileBuilder;
using test::RecordingPadHandler;
using test::Upload;

// The order of the members matters: information is built from stream, reader from information, and
// pages by reader. The stream also has to live as long as the pages, whose blocks are read after
// the index.
struct Opened {
    explicit Opened(const std::string& bytes)
        : stream(bytes),
          information(makeHandle<IndexedDeviceFileInformation>(stream, 0, false)),
          reader(information, false),
          pages(reader.readIndex()) {}
    std::istringstream stream;
    Handle<IndexedDeviceFileInformation> information;
    IndexedDeviceFileReader reader;
    InkArray<PadPage> pages;
};

// Writes a type 1 event by hand instead of through stroke(), with four 16-bit values as its
// payload. In BlockEventsBecomeScribbles, one such event and one stroke() together give a page
// with one scribble.
std::string hiddenStroke(std::int64_t seconds, Upload& upload) {
    upload.event(1, Upload::be16(6) + Upload::be16(256) + Upload::be16(256) + Upload::be16(1),
                 seconds);
    return upload.bytes();
}

// A page setup, then page 1 with one stroke and page 2 with two.
struct TwoPages {
    TwoPages() {
        upload.event(29, test::pageSetupPayload(1000, 2000, 254), 1);
        first = size(upload);
        upload.page(1, 100).stroke(100);
        second = size(upload);
        upload.page(2, 200).stroke(200).stroke(201);
        end = size(upload);
    }
    PadFileBuilder builder(std::int32_t version) const {
        PadFileBuilder b(upload.bytes());
        b.version(version).headers({0, -1, -1, -1});
        // The first number counts pages from 0, while upload.page() counts from 1. A block's
        // length is the distance between two marks, so the page setup before first belongs to
        // neither block.
        b.block({0, 1, 100, first, second - first, 100, 'A', {{1, 2, 3, 4}}});
        b.block({1, 0, 200, second, end - second, 200, 'B'});
        return b;
    }
    Upload upload;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t end = 0;
};

TEST(IndexedDeviceFileReaderTest, ReadsEveryIndexVersion) {
    const TwoPages pad;
    for (const std::int32_t version : {-5, 0, 1, 2, 3, 9}) {
        SCOPED_TRACE(version);
        const std::string bytes = pad.builder(version).bytes();
        Opened opened(bytes);
        ASSERT_EQ(opened.pages.size(), 2);
        // Versions outside 0 to 3 are read as the nearest of these, -5 as 0 and 9 as 3. Version 0
        // yields no hidden regions, although the block was given one.
        const std::int32_t read = std::clamp(version, 0, 3);
        EXPECT_EQ(opened.information->indexOffset(), 8 + pad.end);
        EXPECT_EQ(opened.information->indexLength(),
                  static_cast<std::int32_t>(bytes.size()) - 8 - pad.end);
        EXPECT_EQ(opened.information->blockCount(), 2);
        const PadPage first = opened.pages.at(0);
        EXPECT_EQ(first.getCreateDate(), 100);
        EXPECT_EQ(first.getPageID(), Bytes(std::string(16, 'A').data(), 16));
        EXPECT_EQ(first.getOriginID(), first.getPageID());
        EXPECT_EQ(first.hiddenRegionCount(), read > 0 ? 1 : 0);
        EXPECT_NEAR(first.getPageSize().width(), 1000 / 254.0 * 2.54, 1e-4);
        EXPECT_NEAR(first.getPageSize().height(), 2000 / 254.0 * 2.54, 1e-4);
        // Has to stand before scribbleCount(), which reads the page. The date, ids, size and
        // hidden regions checked above leave it unread.
        EXPECT_TRUE(first.isUnread());
        EXPECT_EQ(first.scribbleCount(), 1);
        EXPECT_EQ(opened.pages.at(1).scribbleCount(), 2);
        EXPECT_EQ(opened.pages.at(1).getPageIndex(), 1);
        EXPECT_TRUE(opened.information->longTimes());
    }
}

TEST(IndexedDeviceFileReaderTest, PageSizeFromSetupAndIndex) {
    struct Case {
        std::int32_t width, height, resolution;
        float indexWidth, indexHeight;
        float expectWidth, expectHeight;
    };
    // An index size of 0 leaves that side to the page setup, and each side is settled on its own.
    // In the second case the width is 1000 / 254 * 2.54 = 10 from the setup, and the height is 7
    // from the index.
    for (const Case& c :
         {Case{2159, 2794, 254, 0, 0, 21.59f, 27.94f}, Case{1000, 2000, 254, 0, 7, 10.0f, 7.0f},
          Case{1000, 2000, 254, 5, 6, 5.0f, 6.0f}}) {
        Upload upload;
        upload.event(29, test::pageSetupPayload(c.width, c.height, c.resolution), 1);
        const std::int32_t start = size(upload);
        upload.page(1, 10).stroke(10);
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, -1}).size(c.indexWidth, c.indexHeight);
        builder.block({0, 0, 10, start, size(upload) - start, 10});
        Opened opened(builder.bytes());
        EXPECT_NEAR(opened.information->getPageSize().width(), c.expectWidth, 1e-4);
        EXPECT_NEAR(opened.information->getPageSize().height(), c.expectHeight, 1e-4);
    }
}

TEST(IndexedDeviceFileReaderTest, WhatIsNoPadGivesNoPages) {
    // The explicit lengths keep the zero bytes, at which a plain literal would end. The third
    // input stops after 4 bytes, and the last two have 8 bytes with no index after them.
    for (const std::string& bytes :
         {std::string(), std::string("PK\3\4\0\0\0\0", 8), std::string("Pad\0", 4),
          std::string("Pad\0\0\0\0\0", 8), std::string("Pad\0\x7f\0\0\0", 8)}) {
        Opened opened(bytes);
        EXPECT_EQ(opened.pages.size(), 0);
        EXPECT_EQ(opened.information->indexOffset(), -1);
        EXPECT_EQ(opened.information->indexLength(), 0);
    }
}

TEST(IndexedDeviceFileReaderTest, DamagedIndexKeepsThePagesBeforeTheDamage) {
    const TwoPages pad;
    const std::string good = pad.builder(3).bytes();
    // The second entry starts right after the first page's hidden region.
    const std::size_t second = good.size() - (2 + 1 + 8 + 4 + 4 + 8 + 16 + 4);
    // The second entry begins with its 2-byte page number, which becomes -1 here while the bytes
    // after it stay in place.
    const std::string badPage = good.substr(0, second) + Upload::be16(-1) + good.substr(second + 2);
    PadFileBuilder badBox(pad.upload.bytes());
    badBox.headers({0, -1, -1, -1});
    // The region's first value, 3, is greater than its third, 1. That costs the page its region,
    // but the page itself is kept.
    badBox.block({0, 0, 100, pad.first, pad.second - pad.first, 100, 'A', {{3, 2, 1, 4}}});
    PadFileBuilder hugeCount(pad.upload.bytes());
    hugeCount.headers({0, -1, -1, -1});
    hugeCount.block({0, 0, 100, pad.first, pad.second - pad.first, 100});
    std::string huge = hugeCount.bytes();
    huge.replace(huge.size() - 4, 4, Upload::be32(0x7fffffff));
    struct Case {
        std::string bytes;
        std::int32_t pages;
        std::int32_t regions;
    };
    // How much of the second entry is left decides whether it gives a page: 37 of its 47 bytes are
    // enough, 5 are not.
    for (const Case& c :
         {Case{badPage, 1, 1}, Case{good.substr(0, good.size() - 10), 2, 1},
          Case{good.substr(0, second + 5), 1, 1}, Case{badBox.bytes(), 1, 0}, Case{huge, 1, 0}}) {
        Opened opened(c.bytes);
        EXPECT_EQ(opened.pages.size(), c.pages);
        // Damage shows as an offset of -1, while readIndex() still returns the pages it got and
        // does not throw.
        EXPECT_EQ(opened.information->indexOffset(), -1);
        EXPECT_EQ(opened.pages.at(0).hiddenRegionCount(), c.regions);
    }
}

TEST(IndexedDeviceFileReaderTest, PagesNoBlockNamesArePlainEmptyPages) {
    const TwoPages pad;
    PadFileBuilder builder(pad.upload.bytes());
    builder.headers({0, -1, -1, -1});
    builder.block({0, 1, 100, pad.first, pad.second - pad.first, 100, 'A'});
    builder.block({2, 1, 200, pad.second, pad.end - pad.second, 200, 'C'});
    Opened opened(builder.bytes());
    ASSERT_EQ(opened.pages.size(), 3);
    const PadPage middle = opened.pages.at(1);
    EXPECT_EQ(middle.padValue(), nullptr);
    EXPECT_EQ(middle.getRightMenuID(), -1);
    EXPECT_FALSE(middle.hasData());
    // The gap sits at place 1 of the array, yet its own index is -1, as no block gave it one.
    EXPECT_EQ(middle.getPageIndex(), -1);
    EXPECT_EQ(opened.pages.at(2).scribbleCount(), 2);
}

TEST(IndexedDeviceFileReaderTest, BlocksOfOnePageChainAndKeepLocations) {
    Upload upload;
    upload.start3();
    const std::int32_t start = size(upload);
    upload.page(1, 100).stroke(100);
    const std::int32_t split = size(upload);
    upload.page(1, 150).stroke(150);
    PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, -1});
    builder.block({0, 0, 100, start, split - start, 100});
    // Both blocks name page index 0, so they become one page with two chained blocks, and reading
    // has to carry on from the first into the second.
    builder.block({0, 0, 150, split, size(upload) - split});
    Opened opened(builder.bytes());
    ASSERT_EQ(opened.pages.size(), 1);
    const PadPage page = opened.pages.at(0);
    ASSERT_TRUE(page.getFirstBlock());
    EXPECT_EQ(page.getFirstBlock()->next.get(), page.getLastBlock().get());
    ASSERT_EQ(page.scribbleCount(), 2);
    EXPECT_EQ(page.locationOf(0), 8 + static_cast<std::int32_t>(upload.strokes()[0]));
    EXPECT_EQ(page.locationOf(1), 8 + static_cast<std::int32_t>(upload.strokes()[1]));
    EXPECT_EQ(page.getModifyDate(), 150);
}

// Strokes, merges and erasing seen through a lazily read page and a handler.
TEST(IndexedDeviceFileReaderTest, BlockEventsBecomeScribbles) {
    struct Case {
        const char* name;
        std::function<void(Upload&)> events;
        std::int32_t scribbles;
        std::vector<std::string> expectedCalls;
    };
    const std::vector<Case> cases = {
        {"hidden first stroke",
         [](Upload& u) {
             hiddenStroke(100, u);
             u.stroke(101);
         },
         1,
         {"create 0 0/1"}},
        {"joining choice",
         [](Upload& u) { u.joiningItem(3, 100).stroke(101).stroke(102).stroke(103); },
         2,
         {"left 3 100 0"}},
        {"erase",
         [](Upload& u) { u.stroke(100).stroke(101).event(80, Upload::be32(4), 102); },
         0,
         {"erase 102 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upload upload;
        upload.start3();
        const std::int32_t start = size(upload);
        upload.page(1, 100);
        c.events(upload);
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, -1});
        builder.block({0, 0, 100, start, size(upload) - start, 100});
        BytesStorage storage(builder.bytes());
        RecordingPadHandler handler;
        PadPageSet set(storage, 0, &handler, false);
        // Drops whatever opening the set told the handler, so the calls checked below come from
        // reading the page, which scribbleCount() sets off.
        handler.calls.clear();
        PadPage page(set.pageAt(0));
        ASSERT_EQ(page.scribbleCount(), c.scribbles);
        // Each expected call has to turn up somewhere among the recorded ones; others may stand
        // beside it.
        for (const std::string& call : c.expectedCalls) {
            EXPECT_NE(std::find(handler.calls.begin(), handler.calls.end(), call),
                      handler.calls.end())
                << call;
        }
        EXPECT_EQ(handler.calls.back(), "post page 0");
        if (std::string(c.name) == "joining choice") {
            // Three strokes give two scribbles. The strokes at 101 and 102 are joined, and the
            // result takes the time and location of the later one; the stroke at 103 stays alone.
            const Scribble joined = page.scribbleAt(0);
            EXPECT_EQ(joined.strokeCount(), 2);
            EXPECT_EQ(joined.getTimestamp(), 102);
            EXPECT_EQ(page.locationOf(0), 8 + static_cast<std::int32_t>(upload.strokes()[1]));
            EXPECT_EQ(page.locationOf(1), 8 + static_cast<std::int32_t>(upload.strokes()[2]));
        }
        if (std::string(c.name) == "hidden first stroke") {
            EXPECT_EQ(page.locationOf(0), 8 + static_cast<std::int32_t>(upload.strokes()[0]));
        }
    }
}

TEST(IndexedDeviceFileReaderTest, MenuListsNameThePagesAndFirstNamesWin) {
    Upload upload;
    upload.start3();
    // The headers give this list's offset, so its names are known once the index is read. The
    // second list lies inside the page's block and is met only when that block is read.
    const std::int32_t list = size(upload);
    upload.menuList(true, {{1, "Todo"}, {2, "Memo"}});
    const std::int32_t start = size(upload);
    upload.menuList(true, {{1, "Later"}, {3, "Misc"}}).page(1, 100).stroke(100);
    PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, list});
    builder.block({0, 1, 100, start, size(upload) - start, 100});
    Opened opened(builder.bytes());
    ASSERT_EQ(opened.pages.size(), 1);
    const PadPage page = opened.pages.at(0);
    EXPECT_EQ(page.getPageName(), "Todo");
    EXPECT_EQ(page.getPageType(), "TT");
    EXPECT_EQ(opened.information->rightMenuShortName(2), "TM");
    // Item 3 is named only in the block's list, so this check also has to come before
    // scribbleCount().
    EXPECT_EQ(opened.information->rightMenuLongName(3), "");
    EXPECT_TRUE(page.isUnread());
    EXPECT_EQ(page.scribbleCount(), 1);
    EXPECT_EQ(opened.information->rightMenuLongName(3), "Misc");
    // The block's list calls item 1 Later, but a name once set stays.
    EXPECT_EQ(opened.information->rightMenuLongName(1), "Todo");
}

TEST(IndexedDeviceFileReaderTest, ReadsThroughTheFormatRegistry) {
    const TwoPages pad;
    std::istringstream stream(pad.builder(3).bytes());
    Reader reader(stream, nullptr);
    const PageSet pages = reader.readPageSet(static_cast<AttributeDemarshaller*>(nullptr));
    ASSERT_EQ(pages.pageCount(), 2);
    EXPECT_EQ(pages.pageAt(1).scribbleCount(), 2);
    EXPECT_FALSE(PadPage(pages.pageAt(1)).isUnread());

    const std::string whole = pad.builder(3).bytes();
    // The same 10-byte cut leaves readIndex() with two pages in the damage test. Here the damaged
    // pad is refused as a whole.
    std::istringstream cut(whole.substr(0, whole.size() - 10));
    Reader damaged(cut, nullptr);
    EXPECT_THROW(damaged.readPageSet(static_cast<AttributeDemarshaller*>(nullptr)),
                 PadDamagedException);

    std::istringstream again(pad.builder(3).bytes());
    Reader single(again, nullptr);
    // The message is checked as well as the type, and FAIL() catches a call that returns without
    // throwing.
    try {
        single.readPage(nullptr);
        FAIL() << "read a page";
    } catch (const FileFormatException& e) {
        EXPECT_STREQ(e.what(), "IndexedDeviceFileReader only handles PageSet, not Page");
    }
}

TEST(IndexedDeviceFileReaderTest, ReadsWhatThePadWriterWrote) {
    std::stringstream pad(std::ios::in | std::ios::out | std::ios::binary);
    Upload upload = test::standardHead();
    upload.page(1, 100).stroke(101).rightItem(2, 102).page(2, 110).stroke(111).stroke(112);
    {
        // The scope ends the writer before pad.str() copies the bytes, so anything it writes on
        // its way out is included.
        IndexedDeviceFileWriter writer(pad, 20.0f, 27.0f, 1, 2);
        std::istringstream in(upload.bytes());
        writer.append(in, nullptr);
    }
    BytesStorage storage(pad.str());
    PadPageSet set(storage, 0, nullptr, false);
    ASSERT_EQ(set.pageCount(), 2);
    const PadPage first(set.pageAt(0));
    const PadPage second(set.pageAt(1));
    EXPECT_EQ(first.getPageSize().width(), 20.0f);
    EXPECT_EQ(first.scribbleCount(), 1);
    EXPECT_EQ(second.scribbleCount(), 2);
    // The location of the second stroke on the second page has to lead back to page index 1 and,
    // on that page, to scribble 1.
    EXPECT_EQ(set.getPageForLocation(second.locationOf(1)), 1);
    EXPECT_EQ(second.indexForLocation(second.locationOf(1)), 1);
    EXPECT_GE(set.getStartTime(), 100);
    EXPECT_LE(set.getStartTime(), 101);
    // 110 is the time of page 2's own event; the strokes at 111 and 112 do not move the end.
    EXPECT_EQ(set.getEndTime(), 110);
    EXPECT_EQ(set.getLastPageWritten(), 1);
}

// Pad files opened by name stay open only while among those read last; one
// closed opens again at its next read, unless its name now leads elsewhere.
TEST(IndexedDeviceFileInformationTest, KeepsFewPadFilesOpenAndReopensThemToRead) {
    // Eight files more than the limit, so by the end of the first loop at least eight have been
    // closed.
    constexpr std::size_t kFiles = IndexedDeviceFileInformation::kOpenPadFiles + 8;
    const zoq::test::TempDir dir;
    const auto nameOf = [&dir](std::size_t i) {
        return (dir.path() / ("p" + std::to_string(i) + ".pad")).string();
    };
    const auto textOf = [](std::size_t i) { return "pad file " + std::to_string(i); };
    std::vector<Handle<IndexedDeviceFileInformation>> files;
    for (std::size_t i = 0; i < kFiles; ++i) {
        std::ofstream(nameOf(i), std::ios::binary) << textOf(i);
        files.push_back(makeHandle<IndexedDeviceFileInformation>(nameOf(i), 0, false));
        EXPECT_LE(IndexedDeviceFileInformation::openPadFileCount(),
                  IndexedDeviceFileInformation::kOpenPadFiles);
    }
    const auto read = [&files](std::size_t i) {
        const Bytes bytes = files[i]->readAt(0, 64);
        return std::string(bytes.data() != nullptr ? bytes.data() : "", bytes.length());
    };
    // Starting again at the oldest file makes the first reads meet closed files. opened() holds
    // for these too, so it does not tell whether a file is open at the moment.
    for (std::size_t i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(files[i]->opened()) << i;
        EXPECT_EQ(read(i), textOf(i));
        EXPECT_LE(IndexedDeviceFileInformation::openPadFileCount(),
                  IndexedDeviceFileInformation::kOpenPadFiles);
    }
    // The first files were closed by the later reads; one replaced since
    // reads nothing rather than another file's bytes.
    std::filesystem::rename(nameOf(1), nameOf(0));
    // The name of file 0 now leads to what was file 1, so nothing is read. File 2 was closed as
    // well but keeps its name, and reads as before.
    EXPECT_EQ(read(0), "");
    EXPECT_EQ(read(2), textOf(2));
    // The count belongs to the class and not to one object, so reaching 0 also needs pad files
    // opened by name elsewhere in the process to be closed.
    files.clear();
    EXPECT_EQ(IndexedDeviceFileInformation::openPadFileCount(), 0u);
}

}  // namespace
}  // namespace Lumora
