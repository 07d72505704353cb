#include "lumcore/pad/PadPageSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "lumcore/model/PageID.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/tests/PadFileBuilder.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::BytesStorage;
using test::PadFileBuilder;
using test::RecordingPadHandler;
using test::Upload;

// Right items 1 "Todo" and 2 "Memo". Block 0: page 0 "Todo" at 100 (one
// stroke); block 1: page 1 "Memo" at 200 (strokes at 200 and 250); block 2:
// page 1 "Todo" at 300 (stroke at 300).
struct ThreeBlocks {
    ThreeBlocks() {
        upload.start3();
        const std::int32_t list = size(upload);
        upload.menuList(true, {{1, "Todo"}, {2, "Memo"}});
        std::vector<std::int32_t> starts{size(upload)};
        upload.page(1, 100).stroke(100);
        starts.push_back(size(upload));
        upload.page(2, 200).stroke(200).stroke(250);
        starts.push_back(size(upload));
        upload.page(2, 300).stroke(300);
        starts.push_back(size(upload));
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, list});
        builder.block({0, 1, 100, starts[0], starts[1] - starts[0], 100, 'A'});
        builder.block({1, 2, 200, starts[1], starts[2] - starts[1], 200, 'B'});
        builder.block({1, 1, 300, starts[2], starts[3] - starts[2]});
        bytes = builder.bytes();
        blockStart = starts[0];
    }
    std::string write(const zoq::test::TempDir& dir) const {
        std::string path = (dir.path() / "pad.pad").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    Upload upload;
    std::string bytes;
    std::int32_t blockStart = 0;
};

TEST(PadPageSetTest, OpeningReadsTheIndexAlone) {
    const ThreeBlocks pad;
    BytesStorage storage(pad.bytes);
    RecordingPadHandler handler;
    PadPageSet set(storage, 0, &handler, false);
    ASSERT_TRUE(PadPageSet::isPadPageSet(set));
    ASSERT_EQ(set.pageCount(), 2);
    // Header, stored events (and the page setup's prefix again) and index;
    // no block byte.
    EXPECT_EQ(storage.bytesRead(),
              pad.bytes.size() - (pad.upload.bytes().size() - pad.blockStart) + 4);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"table 2 1,1", "left list 0",
                                                       "right list 2 1=Todo 2=Memo"}));
    EXPECT_TRUE(PadPage(set.pageAt(1)).isUnread());
}

TEST(PadPageSetTest, TimeQuestionsUseTheBlockIndex) {
    const ThreeBlocks pad;
    BytesStorage storage(pad.bytes);
    PadPageSet set(storage, 0, nullptr, false);
    EXPECT_EQ(set.getStartTime(), 100);
    EXPECT_EQ(set.getEndTime(), 300);
    EXPECT_EQ(set.getLastPageWritten(), 1);
    EXPECT_EQ(set.getPageForLocation(8 + static_cast<std::int32_t>(pad.upload.strokes()[0])), 0);
    EXPECT_EQ(set.getPageForLocation(8 + static_cast<std::int32_t>(pad.upload.strokes()[2])), 1);
    EXPECT_EQ(set.getPageForLocation(3), 2);
    struct Case {
        std::int64_t from, to;
        std::int32_t page;
    };
    for (const Case& c : {Case{100, 100, 0}, Case{250, 250, 1}, Case{240, 260, 1},
                          Case{101, 199, 2}, Case{301, 400, 2}, Case{0, 1000, 0}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(set.getFirstPageWithin(c.from, c.to), c.page);
    }
    EXPECT_TRUE(PadPage(set.pageAt(0)).isUnread());
}

TEST(PadPageSetTest, EmptyAndMissingPadsAnswerNeutrally) {
    const zoq::test::TempDir dir;
    const PadPageSet missing((dir.path() / "none.pad").string(), 0, nullptr, false);
    EXPECT_EQ(missing.pageCount(), 0);
    EXPECT_TRUE(PadPageSet::isPadPageSet(missing));
    BytesStorage empty(PadFileBuilder("").bytes());
    const PadPageSet set(empty, 0, nullptr, false);
    EXPECT_EQ(set.getStartTime(), 0);
    EXPECT_EQ(set.getEndTime(), 0);
    EXPECT_EQ(set.getLastPageWritten(), 0);
    EXPECT_EQ(set.getFirstPageWithin(0, 100), 0);
    const PadPageSet plain;
    EXPECT_FALSE(PadPageSet::isPadPageSet(plain));
    EXPECT_EQ(plain.getStartTime(), 0);
}

// A damaged pad is never handed out as the whole pad: the damage is thrown,
// naming the file and where the damage lies, with the pages read before it.
TEST(PadPageSetTest, DamagedPadsGiveThePagesBeforeTheDamage) {
    const zoq::test::TempDir dir;
    const ThreeBlocks pad;
    const std::string path = pad.write(dir);
    // The index: a 40-byte head ending in the block count, two entries with
    // their page records (47 bytes each), then the third entry.
    const auto index = static_cast<std::size_t>(pad.upload.bytes().size()) + 8;
    const std::size_t entries = index + 40;
    std::string absurdCount = pad.bytes;
    const std::string million("\x00\x0f\x42\x40", 4);
    absurdCount.replace(entries - 4, 4, million);
    struct Case {
        const char* name;
        std::string bytes;
        // Strokes on each page given, and how many of them are "Todo" pages.
        std::vector<std::int32_t> strokes;
        std::int32_t todoPages;
    };
    const Case cases[] = {
        {"index cut short", pad.bytes.substr(0, pad.bytes.size() - 10), {1, 2}, 1},
        {"block count absurd", absurdCount, {1, 3}, 2},
        // The page whose record is cut stands as an empty page, so that the
        // page numbers of its blocks still name pages of the set.
        {"cut inside a page's record", pad.bytes.substr(0, entries + 47 + 20), {1, 0}, 1},
        {"magic wrong", "ZZZZ" + pad.bytes.substr(4), {}, 0},
        {"cut in the events", pad.bytes.substr(0, 40), {}, 0},
        {"emptied", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        try {
            const PadPageSet set(path, 0, nullptr, false);
            ADD_FAILURE() << "read whole as " << set.pageCount() << " pages";
        } catch (const PadDamagedException& e) {
            EXPECT_EQ(e.fileName(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_FALSE(e.damage().what.empty());
            const PageSet readable = e.pageSet();
            std::vector<std::int32_t> strokes;
            strokes.reserve(static_cast<std::size_t>(readable.pageCount()));
            for (std::int32_t i = 0; i < readable.pageCount(); ++i) {
                strokes.push_back(readable.pageAt(i).scribbleCount());
            }
            EXPECT_EQ(strokes, c.strokes) << e.what();
        }
        try {
            PadPageSet::pagesForName(path, "Todo", 0, nullptr, true);
            ADD_FAILURE() << "pages by name read whole";
        } catch (const PadDamagedException& e) {
            EXPECT_EQ(e.pageSet().pageCount(), c.todoPages);
        }
    }
    // A pad never appended to is whole.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("Pad\0\0\0\0\0", 8);
    EXPECT_EQ(PadPageSet(path, 0, nullptr, false).pageCount(), 0);
}

TEST(PadPageSetTest, PlainSetsAnswerFromTheirScribbles) {
    PageSet plain;
    for (const std::int64_t time : {50, 300, 120}) {
        Page page;
        InkArray<Point> points;
        points.add(Point(1, 1));
        page.addScribble(Scribble(time, points));
        plain.addPage(page);
    }
    const PadPageSet view = PadPageSet::fromPageSet(plain);
    EXPECT_EQ(view.getLastPageWritten(), 1);
    EXPECT_EQ(view.getFirstPageWithin(100, 400), 2);
    EXPECT_EQ(view.getFirstPageWithin(400, 500), 3);
    EXPECT_EQ(view.getPageForLocation(0), 3);
}

TEST(PadPageSetTest, ReadAllReplaysThePadToTheHandler) {
    const ThreeBlocks pad;
    BytesStorage storage(pad.bytes);
    RecordingPadHandler handler;
    PadPageSet set(storage, 0, &handler, true);
    EXPECT_FALSE(PadPage(set.pageAt(0)).isUnread());
    EXPECT_EQ(set.pageAt(0).scribbleCount(), 1);
    EXPECT_EQ(set.pageAt(1).scribbleCount(), 3);
    // The two blocks of page 1 follow each other: one page event.
    EXPECT_EQ(handler.count("page "), 2);
    EXPECT_EQ(handler.calls.back(), "post set 2");
    EXPECT_EQ(handler.count("post page"), 0);
}

TEST(PadPageSetTest, PagesForNameKeepOnlyMatchingBlocks) {
    const ThreeBlocks pad;
    const zoq::test::TempDir dir;
    const std::string path = pad.write(dir);
    RecordingPadHandler handler;
    const PadPageSet all = PadPageSet::pagesForName(path, "Todo", 0, &handler, true);
    ASSERT_EQ(all.pageCount(), 2);
    EXPECT_EQ(all.pageAt(0).scribbleCount(), 1);
    // Page 1's "Memo" block is left out.
    EXPECT_EQ(all.pageAt(1).scribbleCount(), 1);
    EXPECT_EQ(all.pageAt(1).scribbleAt(0).getTimestamp(), 300);
    EXPECT_EQ(handler.calls.back(), "post set 2");

    const PadPageSet since = PadPageSet::pagesForName(path, "Todo", 250, nullptr, false);
    ASSERT_EQ(since.pageCount(), 1);
    EXPECT_EQ(PadPage(since.pageAt(0)).getPageIndex(), 1);
    EXPECT_EQ(since.pageAt(0).scribbleCount(), 1);

    const PadPageSet typed = PadPageSet::pagesForType(path, "TT", 0, nullptr, true);
    EXPECT_EQ(typed.pageCount(), 2);

    RecordingPadHandler silent;
    EXPECT_EQ(PadPageSet::pagesForName(path, "Memo", 0, &silent, true).pageCount(), 0);
    EXPECT_TRUE(silent.calls.empty());
}

// A pad whose one page sits at a high page number: 333 bytes that name
// 31,001 pages.
std::string highPagePad() {
    Upload upload;
    upload.start3();
    const std::int32_t start = size(upload);
    upload.page(31001, 100).stroke(100);
    PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, -1});
    builder.block({31000, 0, 100, start, size(upload) - start, 100, 'A'});
    return builder.bytes();
}

std::int32_t pagesBuilt(const PageSet& set) {
    return dynamic_cast<const PadPageSetValue&>(*set.getPageSetValue()).pagesBuilt();
}

TEST(PadPageSetTest, GapPagesAreMadeOnlyWhenAskedFor) {
    BytesStorage storage(highPagePad());
    RecordingPadHandler handler;
    PadPageSet set(storage, 0, &handler, false);
    ASSERT_EQ(set.pageCount(), 31001);
    EXPECT_EQ(pagesBuilt(set), 1);
    EXPECT_EQ(handler.calls.front(), "table 31001 255,255,255,255");
    EXPECT_EQ(set.nextPageWithBlocks(0), 31000);
    EXPECT_EQ(set.nextPageWithBlocks(31001), 31001);
    set.readPagesSince(0);
    EXPECT_EQ(set.pageAt(31000).scribbleCount(), 1);
    EXPECT_EQ(pagesBuilt(set), 1);
    EXPECT_EQ(set.getLastPageWritten(), 31000);

    // A gap page asked for is made once and keeps what is added to it.
    Page gap = set.pageAt(7);
    gap.addScribble(set.pageAt(31000).scribbleAt(0));
    EXPECT_EQ(set.pageAt(7).scribbleCount(), 1);
    EXPECT_EQ(set.pageAt(8).scribbleCount(), 0);
    EXPECT_EQ(pagesBuilt(set), 3);
    EXPECT_EQ(set.indexOf(gap), 7);
    EXPECT_EQ(set.indexOf(set.pageAt(31000)), 31000);
    EXPECT_THROW(set.pageAt(31001), InkException);

    // Changing the list makes it whole, with the pages already handed out.
    set.deletePageAt(0);
    EXPECT_EQ(set.pageCount(), 31000);
    EXPECT_EQ(set.pageAt(6).scribbleCount(), 1);
    EXPECT_EQ(set.pageAt(30999).scribbleCount(), 1);

    const PadPageSet all(storage, 0, nullptr, true);
    EXPECT_EQ(all.pageAt(31000).scribbleCount(), 1);
    EXPECT_EQ(pagesBuilt(all), 1);
}

// The handler is told of a page's creation with the page at its index of a
// set; the pages before it must not each be made (a new page draws its
// identifier from the kernel): reading a pad would grow with the square of
// its pages.
TEST(PadPageSetTest, TellingTheHandlerMakesNoPagesBeforeThePage) {
    static int drawn = 0;
    drawn = 0;
    detail::PageIDSources counting = detail::defaultPageIDSources();
    counting.createUuid = [](std::uint8_t* id) {
        std::fill(id, id + 16, static_cast<std::uint8_t>(++drawn));
        return 0;
    };
    const detail::PageIDSources previous = detail::setPageIDSources(counting);
    BytesStorage storage(highPagePad());
    RecordingPadHandler handler;
    PadPageSet set(storage, 0, &handler, false);
    EXPECT_EQ(set.pageAt(31000).scribbleCount(), 1);
    detail::setPageIDSources(previous);
    EXPECT_EQ(handler.count("create 0 31000/31001"), 1);
    EXPECT_LT(drawn, 10);
}

TEST(PadPageSetTest, ReadPagesSinceReadsOnlyNewerPages) {
    const ThreeBlocks pad;
    BytesStorage storage(pad.bytes);
    PadPageSet set(storage, 0, nullptr, false);
    set.readPagesSince(300);
    EXPECT_TRUE(PadPage(set.pageAt(0)).isUnread());
    EXPECT_TRUE(PadPage(set.pageAt(1)).isUnread());
    set.readPagesSince(150);
    EXPECT_TRUE(PadPage(set.pageAt(0)).isUnread());
    EXPECT_FALSE(PadPage(set.pageAt(1)).isUnread());
}

TEST(PadPageSetTest, ListOperationsWorkOnThePages) {
    const ThreeBlocks pad;
    BytesStorage storage(pad.bytes);
    PadPageSet set(storage, 0, nullptr, false);
    set.deletePageAt(-1);
    set.deletePageAt(set.pageCount());
    EXPECT_EQ(set.pageCount(), 2);
    set.insertPageAt(Page(), 2);
    EXPECT_EQ(set.pageCount(), 3);
    std::ostringstream status;
    set.statusOfPages("", status);
    EXPECT_EQ(status.str().substr(0, 24), "PadPageSet's size == 3\n\t");
    EXPECT_EQ(set.getPageForLocation(8 + static_cast<std::int32_t>(pad.upload.strokes()[3])), 1);
}

}  // namespace
}  // namespace Lumora
