/*
 * Checks that a page of a pad puts off reading its strokes until something needs them, and that it
 * knows where in the pad each stroke was written. Most tests build the same small pad in memory,
 * open it without reading its pages and wrap page 0 in a PadPage. Questions the block index can
 * answer must leave the page unread; the first question about strokes reads the page's block.
 * Edits then change strokes and locations together, with -1 for strokes that were never in the
 * pad.
 */
#include "lumcore/pad/PadPage.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"

namespace Lumora {
namespace {

using test::BytesStorage;
using test::PadFileBuilder;
using test::RecordingPadHandler;
using test::Upload;

// One page with three strokes at 100, 101 and 102 in one block, named by
// right item 1 "Todo".
struct OnePage {
    OnePage() {
        upload.start3();
        // Taken before the event is written, because the header must point at the list's first
        // byte; start is taken the same way for the block.
        list = static_cast<std::int32_t>(upload.bytes().size());
        upload.menuList(true, {{1, "Todo"}});
        start = static_cast<std::int32_t>(upload.bytes().size());
        upload.page(1, 100).stroke(100).stroke(101).stroke(102);
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, list});
        builder.block(
            {0, 1, 100, start, static_cast<std::int32_t>(upload.bytes().size()) - start, 100});
        bytes = builder.bytes();
    }
    // upload.strokes() counts from the first uploaded byte, while pad locations start 8 bytes
    // earlier.
    std::int32_t location(std::size_t stroke) const {
        return 8 + static_cast<std::int32_t>(upload.strokes()[stroke]);
    }
    Upload upload;
    std::int32_t list = 0;
    std::int32_t start = 0;
    std::string bytes;
};

struct CountingListener : PageListener {
    void updateAttributeChanged(const Page&) override {}
    void updateScribbleAdded(const Page&, const Scribble&) override { ++added; }
    void updateScribbleDeleted(const Page&, const Scribble&, std::int32_t) override { ++deleted; }
    int added = 0;
    int deleted = 0;
};

// Makes a scribble that was never in a pad, so it has no location until insertScribbleAtLocation
// gives it one.
Scribble oneStroke(std::int64_t time) {
    InkArray<Point> points;
    points.add(Point(1, 1));
    return Scribble(time, points);
}

TEST(PadPageTest, QuestionsFromTheIndexLeaveThePageUnread) {
    const OnePage pad;
    BytesStorage storage(pad.bytes);
    const PadPageSet set(storage, 0, nullptr, false);
    // The byte count must stay at this value through the index questions, then grow by exactly the
    // page's block.
    const std::size_t opened = storage.bytesRead();
    const PadPage page(set.pageAt(0));
    EXPECT_EQ(page.getCreateDate(), 100);
    EXPECT_EQ(page.getModifyDate(), 100);
    EXPECT_EQ(page.getPageSize().width(), PageSize::_letterSize.width());
    EXPECT_EQ(page.getPageIndex(), 0);
    EXPECT_EQ(page.getRightMenuID(), 1);
    EXPECT_EQ(page.getPageName(), "Todo");
    EXPECT_TRUE(page.hasData());
    EXPECT_EQ(page.hiddenRegionCount(), 0);
    EXPECT_TRUE(page.isUnread());
    std::ostringstream status;
    page.status("", status);
    EXPECT_EQ(status.str(), "\t\t& (Page) unread\n");
    EXPECT_EQ(storage.bytesRead(), opened);

    EXPECT_EQ(page.scribbleCount(), 3);
    EXPECT_FALSE(page.isUnread());
    // Only the page's block.
    EXPECT_EQ(storage.bytesRead(),
              opened + pad.upload.bytes().size() - static_cast<std::size_t>(pad.start));
    // Until the read, the block's time of 100 was the answer; now the last stroke's time, 102, is
    // known.
    EXPECT_EQ(page.getModifyDate(), 102);
    EXPECT_EQ(page.getPageName(), "Todo");
}

TEST(PadPageTest, FailedReadLeavesNoInkAndIsRetried) {
    const OnePage pad;
    BytesStorage storage(pad.bytes);
    RecordingPadHandler handler;
    // Makes the first read fail in post-processing. The page must drop the strokes it already has,
    // or the retry would end with more than 3.
    handler.failPostProcess = 1;
    const PadPageSet set(storage, 0, &handler, false);
    const PadPage page(set.pageAt(0));
    EXPECT_THROW(page.scribbleCount(), IOException);
    EXPECT_TRUE(page.isUnread());
    EXPECT_EQ(page.scribbleCount(), 3);
    EXPECT_EQ(page.locationOf(2), pad.location(2));
    EXPECT_EQ(page.locationOf(3), -1);
    EXPECT_EQ(handler.count("post page"), 2);
}

TEST(PadPageTest, ListenersAddedBeforeTheReadHearLaterChanges) {
    const OnePage pad;
    BytesStorage storage(pad.bytes);
    const PadPageSet set(storage, 0, nullptr, false);
    PadPage page(set.pageAt(0));
    const auto listener = makeHandle<CountingListener>();
    page.addListener(listener);
    EXPECT_TRUE(page.isUnread());
    page.addScribble(oneStroke(200));
    page.deleteScribbleAt(0);
    // The first edit forces the read with the listener already attached. The three strokes coming
    // from the pad are not reported, or this count would be 4.
    EXPECT_EQ(listener->added, 1);
    EXPECT_EQ(listener->deleted, 1);
    EXPECT_EQ(page.getPageValue()->resolve().get(),
              page.getPageValue()->resolve()->resolve().get());
}

TEST(PadPageTest, LocationsFollowChangesInMemory) {
    const OnePage pad;
    BytesStorage storage(pad.bytes);
    const PadPageSet set(storage, 0, nullptr, false);
    PadPage page(set.pageAt(0));
    page.addScribble(oneStroke(200));
    EXPECT_EQ(page.locationOf(3), -1);
    page.insertScribbleAt(oneStroke(201), 1);
    // The strokes are now 100, 201, 101, 102, 200, so the location of 101 has moved to index 2
    // with its stroke.
    EXPECT_EQ(page.locationOf(1), -1);
    EXPECT_EQ(page.locationOf(2), pad.location(1));
    page.deleteScribbleAt(0);
    EXPECT_EQ(page.locationOf(0), -1);
    EXPECT_EQ(page.locationOf(1), pad.location(1));
    EXPECT_EQ(page.locationOf(-1), -1);
    EXPECT_EQ(page.locationOf(page.scribbleCount()), -1);
    // -1 means "no location" and cannot be searched for: the answer is the count, for not found,
    // although index 0 holds such a stroke.
    EXPECT_EQ(page.indexForLocation(-1), page.scribbleCount());
    EXPECT_EQ(page.indexForLocation(pad.location(2)), 2);
    EXPECT_EQ(page.locationOf(page.scribbleAt(2)), pad.location(2));
    EXPECT_EQ(page.locationOf(oneStroke(5)), -1);
    page.insertScribbleAtLocation(oneStroke(300), 0, 77);
    EXPECT_EQ(page.indexForLocation(77), 0);

    // A group stands where its earliest part was written.
    PadPage grouped(set.pageAt(0));
    // The strokes are now 300, 201, 101, 102, 200. Adding 102 before 101 shows that the lowest
    // location counts, not the first part's. Two strokes become one, so five become four.
    InkArray<Scribble> group;
    group.add(grouped.scribbleAt(3));
    group.add(grouped.scribbleAt(2));
    const Scribble joined =
        grouped.addAttributedScribble(group, makeHandle<TextNoteAttribute>("label"), 400);
    EXPECT_EQ(grouped.scribbleCount(), 4);
    EXPECT_EQ(grouped.locationOf(joined), pad.location(1));
    EXPECT_EQ(grouped.locationOf(0), 77);
    EXPECT_EQ(grouped.locationOf(1), -1);
}

TEST(PadPageTest, PageWrittenBeforeTheMarkerReadsEmpty) {
    const OnePage pad;
    BytesStorage storage(pad.bytes);
    // The marker 500 lies after the page's only block, so the page keeps its place in the set but
    // has no strokes.
    const PadPageSet set(storage, 500, nullptr, false);
    const PadPage page(set.pageAt(0));
    EXPECT_FALSE(page.hasData());
    EXPECT_EQ(page.scribbleCount(), 0);
    EXPECT_EQ(page.locationOf(0), -1);
}

TEST(PadPageTest, PlainPagesGiveNeutralAnswers) {
    PadPage page(PageSize::_letterSize, 10);
    EXPECT_EQ(page.getPageIndex(), -1);
    EXPECT_EQ(page.getPageName(), "");
    EXPECT_EQ(page.getRightMenuID(), -1);
    EXPECT_FALSE(page.hasData());
    EXPECT_FALSE(page.isUnread());
    EXPECT_EQ(page.hiddenRegionCount(), 0);
    EXPECT_FALSE(!!page.hiddenRegionAt(0));
    EXPECT_FALSE(page.getFirstBlock());
    // A page outside a pad keeps no locations: the stroke goes in but 50 is dropped, so looking it
    // up gives the count, 1, for not found.
    page.insertScribbleAtLocation(oneStroke(1), 0, 50);
    EXPECT_EQ(page.scribbleCount(), 1);
    EXPECT_TRUE(page.hasData());
    EXPECT_EQ(page.locationOf(0), -1);
    EXPECT_EQ(page.indexForLocation(50), 1);
    std::ostringstream status;
    page.status("", status);
    EXPECT_EQ(status.str(), "\t\t& (Page) present\n");
}

TEST(PadPageTest, HiddenRegionsAreCheckedByIndex) {
    const OnePage pad;
    BytesStorage storage(pad.bytes);
    const PadPageSet set(storage, 0, nullptr, false);
    const PadPage page(set.pageAt(0));
    page.addHiddenRegion(BoundingBox(1, 2, 3, 4));
    EXPECT_EQ(page.hiddenRegionAt(0).ux(), 3);
    // With one region, -1 and 1 are the nearest indexes on either side of the valid range.
    for (const std::int32_t bad : {-1, 1}) {
        EXPECT_THROW(page.hiddenRegionAt(bad), Exception);
    }
    EXPECT_TRUE(page.isUnread());
}

}  // namespace
}  // namespace Lumora
