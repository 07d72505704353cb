/*
 * Runs hand-built event streams through the two pull readers, Device20FormatReader and
 * DeviceFormatReader, and checks the pages, the error text, the handler log and the progress
 * calls. A test builds an EventBytes with short times, and readUpload hands it to a reader and
 * returns pages and error as one Upload. Short times hold a packed local time, so expected dates
 * are shortTimeBase plus the seconds given. The handler log shows the order the readers keep:
 * "reset" first, the events in stream order, and "post" with the page count last, even when damage
 * is reported afterwards.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20FormatReader.h"
#include "lumcore/device/DeviceFormatReader.h"
#include "lumcore/device/UploadPageSet.h"
#include "lumcore/device/tests/EventBytes.h"
#include "lumcore/device/tests/RecordingAttributeHandler.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/PageNumber.h"

namespace Lumora {
namespace {

using test::EventBytes;
using test::onePoint;
using test::pointData;
using test::RecordingDevice0Handler;
using test::RecordingDevice20Handler;
using test::shortTimeBase;
using test::Upload;
using Log = std::vector<std::string>;

// Closes a log entry with the time as the handler sees it. The short form keeps the seconds modulo
// 60, so the argument must stay from 0 to 59 to match.
std::string at(int seconds) {
    return " at " + std::to_string(shortTimeBase + seconds);
}

// Counts the progress calls that report 0 of 0. A call with other values adds nothing, so a wrong
// total shows up as a count that is too low.
class CountingListener : public IOListener {
public:
    int progressCalls = 0;
    void start() override {}
    void progress(const IOProgress& progress) override {
        progressCalls += progress.total() == 0 && progress.current() == 0;
    }
    void finish() override {}
};

// The file's first four bytes go back in front, as the ink file reader does.
template <class Reader, class Handler>
Upload readUpload(const EventBytes& events, Handler* handler, IOListener* listener = nullptr) {
    // The stream needs at least 4 bytes, or substr throws. These are the zero prefix of the first
    // event's header. The reader gets them by pointer, so events must outlive the reader, which it
    // does as the caller's object.
    std::istringstream source(events.str().substr(4));
    Reader reader(source, events.str().data(), 4, listener);
    try {
        return {reader.readPageSet(handler), ""};
    } catch (const FileFormatException& e) {
        return {e.pageSet(), e.getMessage()};
    }
}

// Gives the handler a fixed type. A bare nullptr passed straight to readUpload would leave Handler
// impossible to deduce.
Upload readFormat2(const EventBytes& events, Device20FormatAttributeHandler* handler,
                   IOListener* listener = nullptr) {
    return readUpload<Device20FormatReader>(events, handler, listener);
}

Upload readFormat0(const EventBytes& events, DeviceFormatAttributeHandler* handler) {
    return readUpload<DeviceFormatReader>(events, handler);
}

// A page setup event for a page of 2159 by 2794 units at 254 units per inch, which is 21.59 by
// 27.94 cm. The arguments are the left and top offsets that the reader takes off each point.
EventBytes pageSetup(int left, int top) {
    return EventBytes(false)
        .header(29)
        .time(0)
        .zeros(6)
        .i32(2159)
        .i32(2794)
        .i32(254)
        .u8(1)
        .u8(0)
        .i32(left)
        .i32(top)
        .i32(15)
        .i32(150)
        .u8(0);
}

TEST(DeviceFormatReaderTest, PullReadersTakeTheWholePageRange) {
    // The highest number a pad can keep is ink; one more is damage.
    for (const bool format2 : {true, false}) {
        const auto read = [format2](std::int32_t number) {
            const EventBytes events = EventBytes(false).page(1, number).stroke(2, onePoint, 1);
            return format2 ? readFormat2(events, nullptr) : readFormat0(events, nullptr);
        };
        const Upload highest = read(PageNumber::max);
        EXPECT_EQ(highest.error, "") << format2;
        ASSERT_EQ(highest.pages.pageCount(), PageNumber::max) << format2;
        EXPECT_EQ(highest.pages.pageAt(PageNumber::maxIndex).scribbleCount(), 1) << format2;
        // The check asks for fewer pages and not for none, because the readers differ after a
        // refused page number. DeviceFormatReader still puts the following stroke on a first page,
        // as the "page 0" case of CollectsDamagedEvents shows.
        EXPECT_LT(read(PageNumber::max + 1).pages.pageCount(), PageNumber::max) << format2;
    }
}

// A page that is opened but gets no stroke becomes a real page when the input ends, not a
// placeholder as with Device30ReaderHandler. Its "created" entry therefore comes after the other
// events and just before "post", with the time of the page event.
TEST(Device20FormatReaderTest, CreatesUnwrittenPagesAtTheEnd) {
    RecordingDevice20Handler handler;
    CountingListener listener;
    const Upload upload =
        readFormat2(EventBytes(false).pageTable({5}, 1).page(10, 1), &handler, &listener);
    EXPECT_EQ(upload.error, "");
    ASSERT_EQ(upload.pages.pageCount(), 1);
    EXPECT_FALSE(upload.pages.pageAt(0) == Device20FormatReader::placeholderPage());
    EXPECT_EQ(upload.pages.pageAt(0).getCreateDate(), shortTimeBase + 10);
    EXPECT_EQ(handler.log, (Log{"reset", "table 5 flag 1", "page 0 entry 5" + at(10),
                                "created 0 entry 5" + at(10), "post 1"}));
    // The stream has one page event and gives one progress call. PageIsReplacedAtItsFirstStroke
    // has two of each.
    EXPECT_EQ(listener.progressCalls, 1);
}

TEST(Device20FormatReaderTest, CreatesPagesAtTheirFirstStroke) {
    RecordingDevice20Handler handler;
    const EventBytes events = EventBytes(false)
                                  .pageTable({5, 6})
                                  .page(10, 1)
                                  .stroke(11, onePoint, 1)
                                  .page(20, 2)
                                  .stroke(21, onePoint, 1)
                                  .stroke(22, onePoint, 1);
    const Upload upload = readFormat2(events, &handler);
    ASSERT_EQ(upload.pages.pageCount(), 2);
    // The create date is that of the first stroke, 11, and not that of the page event, 10. Later
    // strokes move the modify date alone.
    EXPECT_EQ(upload.pages.pageAt(0).getCreateDate(), shortTimeBase + 11);
    EXPECT_EQ(upload.pages.pageAt(1).getCreateDate(), shortTimeBase + 21);
    EXPECT_EQ(upload.pages.pageAt(1).getModifyDate(), shortTimeBase + 22);
    EXPECT_EQ(upload.pages.pageAt(1).scribbleCount(), 2);
    EXPECT_EQ(handler.log, (Log{"reset", "table 5 flag 0", "page 0 entry 5" + at(10),
                                "created 0 entry 5" + at(11), "page 1 entry 6" + at(20),
                                "created 1 entry 6" + at(21), "post 2"}));
}

TEST(Device20FormatReaderTest, PageSetupSizesPagesAndMapsPoints) {
    const Upload upload =
        readFormat2(pageSetup(30, 40).page(1, 1).stroke(2, onePoint, 1).raw({}), nullptr);
    ASSERT_EQ(upload.pages.pageCount(), 1);
    const Page page = upload.pages.pageAt(0);
    EXPECT_FLOAT_EQ(page.getPageSize().width(), 21.59f);
    EXPECT_FLOAT_EQ(page.getPageSize().height(), 27.94f);
    const Point first = page.scribbleAt(0).strokeAt(0).pointAt(0);
    // The point (100, 100) loses the offsets and is scaled by 0.01: (100 - 30) / 100 = 0.70 and
    // (100 - 40) / 100 = 0.60.
    EXPECT_FLOAT_EQ(first.x(), 0.70f);
    EXPECT_FLOAT_EQ(first.y(), 0.60f);
}

TEST(Device20FormatReaderTest, EraseClearsTheNamedPage) {
    RecordingDevice20Handler handler;
    // Page 2 is open when page 1 is erased, so the number in the event decides and not the open
    // page. The second erase names page 7, which does not exist: the handler still hears index 6,
    // but no page is added or changed.
    const EventBytes events = EventBytes(false)
                                  .pageTable({})
                                  .page(1, 1)
                                  .stroke(2, onePoint, 1)
                                  .page(3, 2)
                                  .stroke(4, onePoint, 1)
                                  .header(80)
                                  .time(5)
                                  .i32(1)
                                  .header(80)
                                  .time(6)
                                  .i32(7);
    const Upload upload = readFormat2(events, &handler);
    ASSERT_EQ(upload.pages.pageCount(), 2);
    EXPECT_EQ(upload.pages.pageAt(0).scribbleCount(), 0);
    EXPECT_EQ(upload.pages.pageAt(1).scribbleCount(), 1);
    // "post 2" is the last entry, so the two erase entries stand third and second from the end.
    EXPECT_EQ(handler.log[handler.log.size() - 3], "erase 0" + at(5));
    EXPECT_EQ(handler.log[handler.log.size() - 2], "erase 6" + at(6));
}

TEST(Device20FormatReaderTest, PageEventsWithoutTableOrOutOfRange) {
    RecordingDevice20Handler handler;
    // Page 2 is opened before the table arrives, so its page call has entry 0. Page numbers 0 and
    // max + 1 are skipped without a message, and the events with codes 83 and 84 leave no trace
    // here either.
    const EventBytes events = EventBytes(false)
                                  .page(1, 2)
                                  .page(2, 0)
                                  .page(3, PageNumber::max + 1)
                                  .header(83)
                                  .zeros(2)
                                  .header(84)
                                  .raw({1})
                                  .pageTable({9, 8, 7})
                                  .page(4, 3);
    const Upload upload = readFormat2(events, &handler);
    EXPECT_EQ(upload.error, "");
    ASSERT_EQ(upload.pages.pageCount(), 3);
    // The "created" calls come at the end and look up the table that arrived later, so index 1 now
    // has entry 8. Index 0 was skipped by the jump to page 2 and dates from that jump, at 1. It is
    // reported with its table entry 9, unlike the skipped pages of
    // SkippedPagesAreMadeOnlyWhenAskedFor, where no table is sent.
    EXPECT_EQ(handler.log,
              (Log{"reset", "page 1 entry 0" + at(1), "table 9 flag 0", "page 2 entry 7" + at(4),
                   "created 0 entry 9" + at(1), "created 1 entry 8" + at(1),
                   "created 2 entry 7" + at(4), "post 3"}));
}

// Asks for the whole list in the middle of the upload, as a handler may.
class ListingHandler : public RecordingDevice20Handler {
public:
    // Logs first, then asks for the full list while the reader is still adding pages. This forces
    // the skipped pages to be made in the middle of the upload.
    void handleButtonEvent(const Bytes& body, PageSet& pageSet, std::int32_t index) override {
        RecordingDevice20Handler::handleButtonEvent(body, pageSet, index);
        listed = pageSet.pages().size();
    }
    // Length of that list, or 0 if no button event arrived.
    std::int32_t listed = 0;
};

TEST(Device20FormatReaderTest, SkippedPagesAreMadeOnlyWhenAskedFor) {
    // Page 5 is written on, page 20,000 only named, the last page written on;
    // the thousands of pages between them are skipped. A handler that wants
    // the whole list while reading gets the same pages.
    for (const bool listedWhileReading : {false, true}) {
        EventBytes events(false);
        events.page(1, 5).stroke(2, onePoint, 1).page(3, 20000);
        if (listedWhileReading) {
            events.header(3).zeros(11);
        }
        events.page(4, PageNumber::max).stroke(5, onePoint, 1);
        ListingHandler handler;
        const Upload upload = readFormat2(events, &handler);
        EXPECT_EQ(upload.error, "");
        // Index 19999 is named but not written on, so its "created" entry waits for the end of the
        // input. It comes after that of index 32767 and still has the time of its own page event,
        // 3.
        Log expected{"reset",
                     "page 4 entry 0" + at(1),
                     "created 4 entry 0" + at(2),
                     "page 19999 entry 0" + at(3),
                     "page 32767 entry 0" + at(4),
                     "created 32767 entry 0" + at(5),
                     "created 19999 entry 0" + at(3),
                     "post 32768"};
        if (listedWhileReading) {
            // Position 4 is right after "page 19999", where the button event stands in the stream.
            // Its body is 11 bytes, and the list then reaches up to page 20,000.
            expected.insert(expected.begin() + 4, "button 11 on 19999");
            EXPECT_EQ(handler.listed, 20000);
        }
        EXPECT_EQ(handler.log, expected) << listedWhileReading;
        const PageSet& pages = upload.pages;
        ASSERT_EQ(pages.pageCount(), PageNumber::max);
        if (!listedWhileReading) {
            // Three pages exist so far: the two with strokes and the one that was only named. This
            // must be checked before the lookups below, since asking for skipped pages can build
            // more. The cast throws if the set is backed by another kind of value.
            const auto& value = dynamic_cast<const UploadPageSetValue&>(*pages.getPageSetValue());
            EXPECT_EQ(value.pagesBuilt(), 3);
        }
        // A page nobody wrote on dates from the page event that opened it.
        struct Expected {
            std::int32_t index;
            int seconds;
            std::int32_t scribbles;
        };
        // Index 0 was skipped by the page event at 1, index 5 by the one at 3 and index 20000 by
        // the one at 4. Indexes 4 and 32767 have a stroke and date from it, at 2 and 5.
        for (const Expected& e :
             {Expected{0, 1, 0}, Expected{4, 2, 1}, Expected{5, 3, 0}, Expected{19999, 3, 0},
              Expected{20000, 4, 0}, Expected{PageNumber::maxIndex, 5, 1}}) {
            const Page page = pages.pageAt(e.index);
            EXPECT_NE(page, Device20FormatReader::placeholderPage()) << e.index;
            EXPECT_EQ(page.getCreateDate(), shortTimeBase + e.seconds) << e.index;
            EXPECT_EQ(page.scribbleCount(), e.scribbles) << e.index;
            // Indexes 5 and 19999 have the same date and no strokes, yet indexOf must tell them
            // apart.
            EXPECT_EQ(pages.indexOf(page), e.index);
        }
        EXPECT_EQ(pages.pages().size(), PageNumber::max);
        EXPECT_EQ(pages.pageAt(100).getCreateDate(), shortTimeBase + 3);
    }
}

TEST(Device20FormatReaderTest, ReportsDamageWithThePagesRead) {
    RecordingDevice20Handler handler;
    // The first stroke fails to decode and is kept with a message. The second has length 2, room
    // for the count but for no point, and is dropped without one. The name list after them is
    // still read.
    const EventBytes events = EventBytes(false)
                                  .pageTable({})
                                  .page(1, 1)
                                  .stroke(2, pointData(0, 0, {0xE0}), 2)
                                  .header(2)
                                  .time(3)
                                  .u16(2)
                                  .raw({1, 2})
                                  .header(77)
                                  .time(4)
                                  .u8(1)
                                  .u8(3)
                                  .text("In      ")
                                  .text("Inbox           ");
    const Upload upload = readFormat2(events, &handler);
    EXPECT_EQ(upload.error, "Stroke 0, Page 0: huffman decompression error\n");
    ASSERT_EQ(upload.pages.pageCount(), 1);
    EXPECT_EQ(upload.pages.pageAt(0).scribbleCount(), 1);
    EXPECT_EQ(handler.log.back(), "post 1");
    // This format keeps the names as the device wrote them.
    EXPECT_EQ(handler.names, (Log{"3:In      |Inbox           "}));

    // A page event without its number ends the read, and the exception still brings the page
    // opened before it.
    const Upload cut =
        readFormat2(EventBytes(false).pageTable({}).page(1, 1).header(4).time(2), nullptr);
    EXPECT_EQ(cut.error, "IO error: end of file");
    EXPECT_EQ(cut.pages.pageCount(), 1);
}

TEST(DeviceFormatReaderTest, PageIsReplacedAtItsFirstStroke) {
    RecordingDevice0Handler handler;
    CountingListener listener;
    // The button and bookmark events arrive while page 1 has no stroke yet, and both are reported
    // on index 0. The button body is 11 bytes, a 6-byte time and 5 more, and the bookmark body is
    // the time alone.
    const EventBytes events = EventBytes(false)
                                  .page(1, 1)
                                  .header(3)
                                  .time(2)
                                  .zeros(5)
                                  .header(55)
                                  .zeros(6)
                                  .stroke(3, onePoint, 1)
                                  .stroke(4, onePoint, 1)
                                  .page(5, 3);
    // The steps are written out because readFormat0 takes no listener. Nothing catches a
    // FileFormatException here, so damage would fail the test.
    std::istringstream source(events.str().substr(4));
    DeviceFormatReader reader(source, events.str().data(), 4, &listener);
    const PageSet pages = reader.readPageSet(&handler);
    ASSERT_EQ(pages.pageCount(), 3);
    // The page event at 1 opened the page, but the stroke at 3 sets its create date. Index 2 has
    // no stroke and keeps the time of its page event.
    EXPECT_EQ(pages.pageAt(0).getCreateDate(), shortTimeBase + 3);
    EXPECT_EQ(pages.pageAt(0).getModifyDate(), shortTimeBase + 4);
    EXPECT_EQ(pages.pageAt(0).scribbleCount(), 2);
    EXPECT_EQ(pages.pageAt(2).getCreateDate(), shortTimeBase + 5);
    EXPECT_EQ(handler.log, (Log{"reset", "button 11 on 0", "bookmark 6 on 0", "post 3"}));
    EXPECT_EQ(listener.progressCalls, 2);
}

TEST(DeviceFormatReaderTest, CollectsDamagedEvents) {
    struct Case {
        const char* name;
        EventBytes events;
        // The count of bytes left closes the unknown code's message.
        std::string errorStart;
        // Strokes expected on the first page. With a closing stroke, 1 proves that the reader
        // found the next event after the damage.
        std::int32_t scribbles;
    };
    // Takes the stream by value and adds a good stroke at the end, so each case owns its bytes.
    const auto tail = [](EventBytes events) { return events.stroke(9, onePoint, 1); };
    // In "subfield" the 16-bit value after the two zeros is 1, while the code 63 event in "known
    // codes" has 0 there and passes. "short point data" has no closing stroke, since its bytes
    // would be taken as the missing point data. That happens in the first huge count case: the
    // count swallows the stroke and the input ends without an error. With code 62 the input ends
    // inside an item, which is an IO error. Code 79, the page table of the other format, is
    // unknown here.
    const Case cases[] = {
        {"subfield", tail(EventBytes(false).page(1, 1).header(63).time(0).zeros(2).u16(1).raw({5})),
         "subfield present\n", 1},
        {"stroke length 1", tail(EventBytes(false).page(1, 1).header(2).time(0).u16(1).raw({5})),
         "zero length stroke\n", 1},
        {"short point data", EventBytes(false).page(1, 1).header(2).time(0).u16(9).raw({5}),
         "Stroke point data too short\n", 0},
        {"unknown code", tail(EventBytes(false).page(1, 1).header(79).raw({1, 2})),
         "Unhandled DeviceFormat Event: 79   0 ", 1},
        {"negative count", tail(EventBytes(false).page(1, 1).header(56).time(0).i32(-1)),
         "invalid count -1\n", 1},
        {"page 0", tail(EventBytes(false).page(1, 0)), "invalid page number 0\n", 1},
        {"known codes",
         tail(EventBytes(false)
                  .page(1, 1)
                  .header(13)
                  .zeros(14)
                  .header(59)
                  .time(0)
                  .u16(3)
                  .zeros(3)
                  .header(60)
                  .time(0)
                  .zeros(4)
                  .i32(1)
                  .zeros(24)
                  .header(62)
                  .time(0)
                  .i32(1)
                  .zeros(3)
                  .i32(2)
                  .zeros(8)
                  .header(63)
                  .zeros(10)),
         "", 1},
        {"huge counts end with the input",
         EventBytes(false).page(1, 1).header(56).time(0).i32(0x7FFFFFFF).stroke(9, onePoint, 1), "",
         0},
        {"huge item count",
         EventBytes(false).page(1, 1).header(62).time(0).i32(0x7FFFFFFF).zeros(7),
         "IO error: end of file", 0},
    };
    for (const Case& c : cases) {
        const Upload upload = readFormat0(c.events, nullptr);
        EXPECT_EQ(upload.error.substr(0, c.errorStart.size()), c.errorStart) << c.name;
        // An empty errorStart matches the start of whatever text came back, so the check above
        // would pass with an unexpected error. This one demands that there is none.
        EXPECT_EQ(upload.error.empty(), c.errorStart.empty()) << c.name;
        ASSERT_GE(upload.pages.pageCount(), 1) << c.name;
        EXPECT_EQ(upload.pages.pageAt(0).scribbleCount(), c.scribbles) << c.name;
    }
}

}  // namespace
}  // namespace Lumora
