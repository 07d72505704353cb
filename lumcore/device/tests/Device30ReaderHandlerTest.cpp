/*
 * Feeds hand-built event streams through a Device20EventReader into a Device30ReaderHandler and
 * checks the page set, the error text and the calls made to the client handler. All tests but the
 * one for readMenuString go through readWithDevice30Handler, which turns a normal finish or a
 * FileFormatException into one Upload. The streams carry 8-byte millisecond times, so the seconds
 * given to EventBytes come back unchanged as dates and log times. Page numbers in a stream start
 * at 1, while indexes in the results and in the log start at 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/Device30ReaderHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/device/tests/EventBytes.h"
#include "lumcore/device/tests/RecordingAttributeHandler.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/PageNumber.h"

namespace Lumora {
namespace {

using test::EventBytes;
using test::onePoint;
using test::pointData;
using test::RecordingDevice20Handler;
using test::Upload;
using Log = std::vector<std::string>;

// The exception carries the pages built up to the damage, so a test can check pages and error text
// together. An empty error means that nothing was thrown. The handler may be null.
Upload readWithDevice30Handler(const EventBytes& events, Device20FormatAttributeHandler* handler) {
    Device30ReaderHandler reader(handler);
    InkInputStream input(events.bytes(), 0);
    try {
        Device20EventReader(&reader, true).read(input);
        return {reader.getPageSet(), ""};
    } catch (const FileFormatException& e) {
        return {e.pageSet(), e.getMessage()};
    }
}

TEST(Device30ReaderHandlerTest, PageWithoutStrokeStaysAPlaceholder) {
    RecordingDevice20Handler handler;
    const Upload upload = readWithDevice30Handler(EventBytes().page(10, 1), &handler);
    ASSERT_EQ(upload.pages.pageCount(), 1);
    // The page event alone reaches the client handler but builds no page, so the log has no
    // "created" entry. Letter is the size when no page setup came before.
    EXPECT_TRUE(upload.pages.pageAt(0) == Device30ReaderHandler::placeholderPage());
    EXPECT_EQ(upload.pages.pageAt(0).scribbleCount(), 0);
    EXPECT_EQ(upload.pages.pageAt(0).getPageSize(), PageSize::_letterSize);
    EXPECT_EQ(handler.log, (Log{"page 0 entry 0 at 10"}));
}

// The third page event returns to page 1. Its stroke joins the existing page, so the create date
// stays 11, the modify date moves to 31 and the log shows no second "created 0".
TEST(Device30ReaderHandlerTest, PagesAreCreatedAtTheirFirstStroke) {
    RecordingDevice20Handler handler;
    const EventBytes events = EventBytes()
                                  .page(10, 1)
                                  .stroke(11, onePoint, 1)
                                  .page(20, 2)
                                  .stroke(21, onePoint, 1)
                                  .page(30, 1)
                                  .stroke(31, onePoint, 1);
    const Upload upload = readWithDevice30Handler(events, &handler);
    EXPECT_EQ(upload.error, "");
    ASSERT_EQ(upload.pages.pageCount(), 2);
    const Page first = upload.pages.pageAt(0);
    EXPECT_EQ(first.scribbleCount(), 2);
    EXPECT_EQ(first.getCreateDate(), 11);
    EXPECT_EQ(first.getModifyDate(), 31);
    EXPECT_EQ(upload.pages.pageAt(1).scribbleCount(), 1);
    EXPECT_EQ(first.scribbleAt(0).getTimestamp(), 11);
    EXPECT_FLOAT_EQ(first.scribbleAt(0).strokeAt(0).pointAt(0).x(), 1.0f);
    EXPECT_EQ(handler.log,
              (Log{"page 0 entry 0 at 10", "created 0 entry 0 at 11", "page 1 entry 0 at 20",
                   "created 1 entry 0 at 21", "page 0 entry 0 at 30"}));

    // Without a client handler the same pages are built.
    const Upload unhandled = readWithDevice30Handler(events, nullptr);
    EXPECT_EQ(unhandled.pages.pageCount(), 2);
    EXPECT_EQ(unhandled.pages.pageAt(0).scribbleCount(), 2);
}

TEST(Device30ReaderHandlerTest, CollectsDecodingErrorsAndKeepsTheStroke) {
    // 0xE0 does not decode. 0x60 starts with the bits 011 00, that is dx 1 and dy 0, the single
    // difference that a count of 2 needs, so stroke 1 leaves no message. 0x63 is 011 00 011 and
    // runs out after the second dx.
    const EventBytes events = EventBytes()
                                  .page(10, 1)
                                  .stroke(11, pointData(0, 0, {0xE0}), 2)
                                  .stroke(12, pointData(0, 0, {0x60}), 2)
                                  // dx 1, dy 0, dx 1, and the data ends before two points.
                                  .stroke(13, pointData(0, 0, {0x63}), 4);
    const Upload upload = readWithDevice30Handler(events, nullptr);
    // Messages gather in stream order, one line each. Stroke numbers start at 0 and count the
    // damaged strokes too, so the third one is Stroke 2.
    EXPECT_EQ(upload.error,
              "Stroke 0, Page 0: huffman decompression error\n"
              "Stroke 2, Page 0: huffman decompression error\n");
    ASSERT_EQ(upload.pages.pageCount(), 1);
    ASSERT_EQ(upload.pages.pageAt(0).scribbleCount(), 3);
    // The stroke keeps its count; the missing difference is 0.
    const Stroke cut = upload.pages.pageAt(0).scribbleAt(2).strokeAt(0);
    // Four points are the first point and three differences. The x values run 0, 0.01, 0.02, 0.02,
    // since one unit is 0.01 and the last difference is missing.
    ASSERT_EQ(cut.pointCount(), 4);
    EXPECT_FLOAT_EQ(cut.pointAt(2).x(), 0.02f);
    EXPECT_FLOAT_EQ(cut.pointAt(3).x(), 0.02f);
    EXPECT_FLOAT_EQ(cut.pointAt(3).y(), 0.0f);
}

TEST(Device30ReaderHandlerTest, TrimsMenuNames) {
    RecordingDevice20Handler handler;
    // The list holds two entries, each a signed byte, an 8-byte name and a 16-byte name. 0xFD
    // reads as 253 - 256 = -3. Trailing spaces are cut, so a name of spaces becomes empty, but
    // zero bytes are kept: "ab" still has its 14 zeros.
    const EventBytes events = EventBytes()
                                  .header(78)
                                  .time(5)
                                  .u8(2)
                                  .u8(5)
                                  .text("Home    ")
                                  .text("Work            ")
                                  .u8(0xFD)
                                  .text("        ")
                                  .text("ab")
                                  .zeros(14);
    readWithDevice30Handler(events, &handler);
    EXPECT_EQ(handler.log, (Log{"right list 2"}));
    EXPECT_EQ(handler.names,
              (Log{"5:Home|Work", "-3:|" + std::string("ab") + std::string(14, '\0')}));
}

TEST(Device30ReaderHandlerTest, ReadMenuStringUsesAtMostSixteenBytes) {
    InkInputStream input(EventBytes().text("0123456789abcdefXYZ  ").text("tail").bytes(), 0);
    // The field is 21 bytes long and is consumed whole although 16 bytes are returned. Otherwise
    // the next read would start at "XYZ" and not at "tail".
    EXPECT_EQ(DeviceEvents::readMenuString(input, 21), "0123456789abcdef");
    // A field cut short gives the bytes that arrived.
    EXPECT_EQ(DeviceEvents::readMenuString(input, 16), "tail");
}

TEST(Device30ReaderHandlerTest, EraseClearsTheCurrentPage) {
    RecordingDevice20Handler handler;
    EventBytes events;
    for (int page = 1; page <= 3; ++page) {
        events.page(std::int64_t{page} * 10, page).stroke(page * 10 + 1, onePoint, 1);
    }
    // The event names page 2 while page 3 is open. The handler is told index 1, the page named,
    // but the strokes go from index 2, the page open at that moment. Device20FormatReader differs
    // here and clears the page named.
    events.header(80).time(40).i32(2);
    const Upload upload = readWithDevice30Handler(events, &handler);
    ASSERT_EQ(upload.pages.pageCount(), 3);
    EXPECT_EQ(upload.pages.pageAt(1).scribbleCount(), 1);
    EXPECT_EQ(upload.pages.pageAt(2).scribbleCount(), 0);
    EXPECT_EQ(handler.log.back(), "erase 1 at 40");
}

TEST(Device30ReaderHandlerTest, PassesPageTableEntries) {
    RecordingDevice20Handler handler;
    // The first page event comes before the table and gets entry 0. The same byte 0x85 shows as
    // 133 in the table call and as 133 - 256 = -123 as a page's entry. The table has 99 bytes for
    // indexes 0 to 98, so page 100 gets entry 0.
    const EventBytes events =
        EventBytes().page(1, 1).pageTable({0x85, 7}, 3).page(2, 1).page(3, 2).page(4, 100);
    const Upload upload = readWithDevice30Handler(events, &handler);
    EXPECT_EQ(handler.log, (Log{"page 0 entry 0 at 1", "table 133 flag 3", "page 0 entry -123 at 2",
                                "page 1 entry 7 at 3", "page 99 entry 0 at 4"}));
    // Skipped pages hold placeholders so that indexes stay page numbers.
    EXPECT_EQ(upload.pages.pageCount(), 100);
}

TEST(Device30ReaderHandlerTest, TakesTheWholePageRange) {
    const Upload highest = readWithDevice30Handler(
        EventBytes().page(1, PageNumber::max).stroke(2, onePoint, 1), nullptr);
    EXPECT_EQ(highest.error, "");
    ASSERT_EQ(highest.pages.pageCount(), PageNumber::max);
    EXPECT_EQ(highest.pages.pageAt(PageNumber::maxIndex).scribbleCount(), 1);
    // The page event is dropped, which leaves no page open, so the stroke after it has nowhere to
    // go and the set stays empty.
    const Upload beyond = readWithDevice30Handler(
        EventBytes().page(1, PageNumber::max + 1).stroke(2, onePoint, 1), nullptr);
    EXPECT_EQ(beyond.pages.pageCount(), 0);
}

TEST(Device30ReaderHandlerTest, SkipsDamagedEvents) {
    RecordingDevice20Handler handler;
    // Three page numbers out of range, a stroke of 3 bytes with no page open, an unknown code and
    // a list count of 0x90 come first. They leave no log entry and no error, and reading goes on
    // at the next header. The page table at the end has 3 of its 100 bytes and is dropped without
    // an end of file error.
    const EventBytes events = EventBytes()
                                  .page(1, 0)
                                  .page(2, -5)
                                  .page(3, PageNumber::max + 1)
                                  .header(2)
                                  .time(4)
                                  .u16(3)
                                  .raw({1, 2, 3})
                                  .header(100)
                                  .raw({1, 2})
                                  .header(78)
                                  .time(0)
                                  .u8(0x90)
                                  .page(5, 1)
                                  .stroke(6, pointData(1, 1, {0xE0}), 2, 2)
                                  .stroke(7, std::string(4, 'x'), 1, 1)
                                  .header(79)
                                  .time(0)
                                  .zeros(3);
    const Upload upload = readWithDevice30Handler(events, &handler);
    EXPECT_EQ(handler.log, (Log{"page 0 entry 0 at 5", "created 0 entry 0 at 6"}));
    ASSERT_EQ(upload.pages.pageCount(), 1);
    // The stroke that failed to decode is kept, and the event with code 1 counts as a stroke as
    // well.
    EXPECT_EQ(upload.pages.pageAt(0).scribbleCount(), 2);
    EXPECT_EQ(upload.error, "Stroke 0, Page 0: huffman decompression error\n");
}

TEST(Device30ReaderHandlerTest, ReportsInputCutShort) {
    // The last page event stops before its number. This ends the read with an IO error, but the
    // page and stroke before it survive in the exception.
    const Upload cutPage = readWithDevice30Handler(
        EventBytes().page(1, 1).stroke(2, onePoint, 1).header(4).time(3), nullptr);
    EXPECT_EQ(cutPage.error, "IO error: end of file");
    EXPECT_EQ(cutPage.pages.pageCount(), 1);

    // A stroke that ends inside its count is collected and dropped.
    const Upload cutStroke = readWithDevice30Handler(
        EventBytes().page(1, 1).header(2).time(2).u16(4).text("abc"), nullptr);
    EXPECT_EQ(cutStroke.error, "Stroke 0, Page 0: end of file\n");
    EXPECT_EQ(cutStroke.pages.pageAt(0).scribbleCount(), 0);

    // Here the length asks for 38 bytes of point data and 4 are left. Unlike a cut inside the
    // count, this drops the stroke without a message.
    const Upload shortData = readWithDevice30Handler(
        EventBytes().page(1, 1).header(2).time(2).u16(40).text("abcd"), nullptr);
    EXPECT_EQ(shortData.error, "");
    EXPECT_EQ(shortData.pages.pageAt(0).scribbleCount(), 0);
}

TEST(Device30ReaderHandlerTest, PicksThePageSizeFromThePageSetup) {
    // Width, height and units per inch come after 6 bytes that stay zero here. 2286 / 254 is 9
    // inches and 2794 / 254 is 11 inches. The width is the same in both, so the height alone
    // decides between the two sizes.
    auto setup = [](int height) {
        return EventBytes().header(29).time(0).zeros(6).i32(1524).i32(height).i32(254).zeros(19);
    };
    const Upload kw =
        readWithDevice30Handler(setup(2286).page(1, 1).stroke(2, onePoint, 1), nullptr);
    EXPECT_EQ(kw.pages.pageAt(0).getPageSize(), PageSize::_kwSize);
    const Upload letter =
        readWithDevice30Handler(setup(2794).page(1, 1).stroke(2, onePoint, 1), nullptr);
    EXPECT_EQ(letter.pages.pageAt(0).getPageSize(), PageSize::_letterSize);
    // Zero units per inch gives no usable size, and the page falls back to letter.
    const Upload noResolution = readWithDevice30Handler(
        EventBytes().header(29).time(0).zeros(6).i32(1).i32(1).i32(0).zeros(19).page(1, 1).stroke(
            2, onePoint, 1),
        nullptr);
    EXPECT_EQ(noResolution.pages.pageAt(0).getPageSize(), PageSize::_letterSize);
}

}  // namespace
}  // namespace Lumora
