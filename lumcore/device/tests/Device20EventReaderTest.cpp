/*
 * Runs the event reader over hand-built byte streams and compares what reaches a handler with an
 * expected log. An event is a five-byte header, normally four zeros and a code, and a body whose
 * length follows from the code or from a field inside it. RecordingHandler turns the calls into
 * text and readAll passes one stream through it. Logged offsets are where a header starts, so
 * after an undamaged event the next lies five bytes plus the body further on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/tests/EventBytes.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora {
namespace {

using test::EventBytes;

// Logs every call as "<name> <body length> @<offset>".
class RecordingHandler : public Device20EventHandlerBase {
public:
    std::vector<std::string> log;
    // The answer to an unknown code: true makes the reader look for the next event, false ends
    // reading.
    bool continueAfterUnknown = true;

    void note(const std::string& name, const Bytes& body, std::int32_t offset,
              const std::string& extra = "") {
        log.push_back(name + " " + std::to_string(body.length()) + " @" + std::to_string(offset) +
                      extra);
    }
    void handleEventCODE6(const Bytes&, const Bytes& b, std::int32_t o) override {
        note("CODE6", b, o);
    }
    void handleEventSTART3(const Bytes&, const Bytes& b, std::int32_t o) override {
        note("START3", b, o);
    }
    void handleEventCODE13(const Bytes&, const Bytes& b, std::int32_t o) override {
        note("CODE13", b, o);
    }
    void handleEventCODE58(const Bytes&, const Bytes& b, std::int32_t o) override {
        note("CODE58", b, o);
    }
    void handleEventCODE83(const Bytes&, const Bytes& b, std::int32_t o) override {
        note("CODE83", b, o);
    }
    void handleEventPAGE(const Bytes&, const Bytes& b, std::int32_t o, bool longForm) override {
        note("PAGE", b, o, longForm ? " long" : "");
    }
    void handleEventSTROKE(const Bytes&, const Bytes& b, std::int32_t o, std::int32_t length,
                           bool hidden) override {
        note("STROKE", b, o, " L" + std::to_string(length) + (hidden ? " hidden" : ""));
        // The length stays in its place behind the time.
        lengthField = (static_cast<unsigned char>(b[8]) << 8) | static_cast<unsigned char>(b[9]);
    }
    void handleEventLEFT_MENU_LIST(const Bytes&, const Bytes& b, std::int32_t o,
                                   std::int32_t n) override {
        note("LEFT_MENU_LIST", b, o, " n" + std::to_string(n));
    }
    void handleEventRIGHT_MENU_LIST(const Bytes&, const Bytes& b, std::int32_t o,
                                    std::int32_t n) override {
        note("RIGHT_MENU_LIST", b, o, " n" + std::to_string(n));
    }
    void handleEventPAGE_TABLE(const Bytes&, const Bytes& b, std::int32_t o) override {
        note("PAGE_TABLE", b, o);
    }
    bool handleUnknownEvent(const Bytes& header, std::int32_t offset) override {
        log.push_back("unknown " + std::to_string(static_cast<unsigned char>(header[4])) + " @" +
                      std::to_string(offset));
        return continueAfterUnknown;
    }
    bool handleFileFormatException(FileFormatException& e, std::int64_t) override {
        log.push_back("format: " + e.getMessage());
        // Returning true lets reading go on with the next event, which the damage cases depend on.
        return true;
    }
    void handleIOException(const IOException& e, std::int64_t) override {
        log.push_back("io: " + e.getMessage());
    }
    void handleEndOfFile() override { log.push_back("end"); }

    // No stroke seen yet; a two-byte length cannot be negative.
    int lengthField = -1;
};

struct ReadResult {
    std::int32_t count;
    std::vector<std::string> log;
};

// The default maxEvents of -1 sets no limit, while 0 reads no event at all.
ReadResult readAll(const EventBytes& events, bool longTimes = true, std::int32_t maxEvents = -1,
                   bool continueAfterUnknown = true) {
    RecordingHandler handler;
    handler.continueAfterUnknown = continueAfterUnknown;
    InkInputStream input(events.bytes(), 0);
    const std::int32_t count = Device20EventReader(&handler, longTimes).read(input, maxEvents);
    return {count, handler.log};
}

using Log = std::vector<std::string>;

TEST(Device20EventReaderTest, DeliversEventsWithTheirBodies) {
    struct Case {
        const char* name;
        EventBytes events;
        bool longTimes;
        std::int32_t count;
        Log log;
    };
    // The first header may hold 0, 0, 0, 3 in place of four zeros. In the long form a page body is
    // 8 + 4 = 12 bytes, and 13 for code 84; a menu list is 8 + 1 plus 25 for each entry, so 9 or
    // 34; a stroke with four coded bytes is 8 + 2 + 4 + 2 = 16, its length field being 6; the page
    // table is 8 + 1 + 99 = 108. A CODE58 body that the end of the stream cuts to 6 bytes is still
    // delivered and counted.
    const Case cases[] = {
        {"one CODE58", EventBytes().raw({0, 0, 0, 3, 58}).time(1), true, 1, {"CODE58 8 @0", "end"}},
        {"short body in the long form",
         EventBytes().raw({0, 0, 0, 3, 58}).zeros(6),
         true,
         1,
         {"CODE58 6 @0", "end"}},
        {"short form",
         EventBytes(false).header(58).time(1).header(83).zeros(6),
         false,
         2,
         {"CODE58 6 @0", "CODE83 6 @11", "end"}},
        {"pages 4 and 84",
         EventBytes().page(1, 3).page(1, 3, 84),
         true,
         2,
         {"PAGE 12 @0", "PAGE 13 @17 long", "end"}},
        {"menu list of none",
         EventBytes().header(77).time(0).u8(0),
         true,
         1,
         {"LEFT_MENU_LIST 9 @0 n0", "end"}},
        {"menu list of one",
         EventBytes().header(78).time(0).u8(1).zeros(25),
         true,
         1,
         {"RIGHT_MENU_LIST 34 @0 n1", "end"}},
        {"hidden stroke",
         EventBytes().stroke(5, "abcd", 1, 1),
         true,
         1,
         {"STROKE 16 @0 L6 hidden", "end"}},
        {"page table", EventBytes().pageTable({1, 2}), true, 1, {"PAGE_TABLE 108 @0", "end"}},
        {"empty stream", EventBytes(), true, 0, {"end"}},
    };
    for (const Case& c : cases) {
        const ReadResult result = readAll(c.events, c.longTimes);
        EXPECT_EQ(result.count, c.count) << c.name;
        EXPECT_EQ(result.log, c.log) << c.name;
    }
}

TEST(Device20EventReaderTest, KeepsTheStrokeLengthInTheBody) {
    RecordingHandler handler;
    InkInputStream input(EventBytes().stroke(5, "abcdef", 3).bytes(), 0);
    Device20EventReader(&handler, true).read(input);
    // Six coded bytes and the two-byte point count make 8; with the time and the field itself the
    // body is 18.
    EXPECT_EQ(handler.lengthField, 8);
    EXPECT_EQ(handler.log.front(), "STROKE 18 @0 L8");
}

TEST(Device20EventReaderTest, StopsAfterMaxEvents) {
    const EventBytes events = EventBytes().header(58).time(0).header(58).time(0).header(58).time(0);
    // The end is reported even though events are left: reaching the limit closes the reading as
    // the end of the data does.
    EXPECT_EQ(readAll(events, true, 0).log, (Log{"end"}));
    const ReadResult two = readAll(events, true, 2);
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(two.log, (Log{"CODE58 8 @0", "CODE58 8 @13", "end"}));
}

TEST(Device20EventReaderTest, ResynchronisesOnFourZeroBytes) {
    // Unknown code 100 with a body the reader cannot know, then a CODE58.
    const EventBytes events = EventBytes().header(100).raw({7, 0, 0, 0, 9}).header(58).time(0);
    // The unknown body has three zeros in a row, one short of a header, so the search passes them
    // and stops at offset 10, behind 5 header bytes and 5 of body. The unknown event counts,
    // making 2.
    const ReadResult goOn = readAll(events);
    EXPECT_EQ(goOn.count, 2);
    EXPECT_EQ(goOn.log, (Log{"unknown 100 @0", "CODE58 8 @10", "end"}));
    const ReadResult stop = readAll(events, true, -1, false);
    // Stopped by the handler, reading neither counts the unknown event nor reports the end.
    EXPECT_EQ(stop.count, 0);
    EXPECT_EQ(stop.log, (Log{"unknown 100 @0"}));
}

TEST(Device20EventReaderTest, RoutesDamageToTheHandler) {
    struct Case {
        const char* name;
        EventBytes events;
        std::int32_t count;
        Log log;
    };
    // Bad fields and streams that end early take different paths. A length of 0xFFFF, or a count
    // of 0x80, negative as a signed byte, is a format error: the event counts and reading resumes
    // at the next header, for the stroke at 5 + 8 + 2 + 2 = 17. A body that ends before its length
    // or count is an I/O error: it does not count and reading ends.
    const Case cases[] = {
        {"stroke length 0xFFFF",
         EventBytes().header(2).time(0).u16(0xFFFF).raw({1, 2}).header(58).time(0),
         2,
         {"format: invalid stroke length (0xFFFF)", "CODE58 8 @17", "end"}},
        {"negative menu count",
         EventBytes().header(78).time(0).u8(0x80).header(58).time(0),
         2,
         {"format: invalid menu list length", "CODE58 8 @14", "end"}},
        {"stroke cut before its length",
         EventBytes().header(2).time(0).u8(1),
         0,
         {"io: end of file", "end"}},
        {"menu cut before its count",
         EventBytes().header(77).zeros(8),
         0,
         {"io: end of file", "end"}},
    };
    for (const Case& c : cases) {
        const ReadResult result = readAll(c.events);
        EXPECT_EQ(result.count, c.count) << c.name;
        EXPECT_EQ(result.log, c.log) << c.name;
    }
}

// Skimming frames events as reading does, bodies skipped: after damage it
// resumes where reading resumes, and a body cut short ends it.
TEST(Device20EventReaderTest, SkimmingMeetsTheEventsReadingMeets) {
    struct Case {
        const char* name;
        EventBytes events;
        std::vector<int> codes;
    };
    // A stroke whose points are cut off still gives its code, as its length could be read; one cut
    // before the length gives none. Damaged and unknown events give their codes, and the walk goes
    // on to the 58.
    const Case cases[] = {
        {"fixed bodies, both page forms",
         EventBytes().page(1, 3).page(1, 3, 84).header(58).time(1),
         {4, 84, 58}},
        {"strokes and menu lists",
         EventBytes()
             .stroke(5, "abcdef", 3)
             .header(78)
             .time(0)
             .u8(1)
             .zeros(25)
             .stroke(5, "abcd", 1, 1)
             .header(76)
             .time(0)
             .zeros(5),
         {2, 78, 1, 76}},
        {"unknown code",
         EventBytes().header(100).raw({7, 0, 0, 0, 9}).header(58).time(0),
         {100, 58}},
        {"stroke length 0xFFFF",
         EventBytes().header(2).time(0).u16(0xFFFF).raw({1, 2}).header(58).time(0),
         {2, 58}},
        {"negative menu count",
         EventBytes().header(78).time(0).u8(0x80).header(58).time(0),
         {78, 58}},
        {"stroke cut in its points", EventBytes().header(2).time(0).u16(9).raw({1}), {2}},
        {"stroke cut before its length", EventBytes().header(2).time(0).u8(1), {}},
        {"empty stream", EventBytes(), {}},
    };
    for (const Case& c : cases) {
        std::vector<int> codes;
        InkInputStream input(c.events.bytes(), 0);
        // The handler may be null here, as the codes go to the callback; returning true asks for
        // the next one.
        Device20EventReader(nullptr, true).skim(input, [&](unsigned char code) {
            codes.push_back(code);
            return true;
        });
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    // The walk stops when told to.
    std::vector<int> first;
    InkInputStream input(EventBytes().header(58).time(0).header(83).zeros(8).bytes(), 0);
    Device20EventReader(nullptr, true).skim(input, [&](unsigned char code) {
        first.push_back(code);
        return false;
    });
    EXPECT_EQ(first, std::vector<int>{58});
}

TEST(Device20EventReaderTest, BaseHandlerReadsAnythingToTheEnd) {
    Device20EventHandlerBase base;
    const EventBytes events = EventBytes()
                                  .page(0, 1)
                                  .stroke(0, "abcd", 1)
                                  .header(100)
                                  .raw({1, 2, 3})
                                  .header(58)
                                  .time(0)
                                  .header(2)
                                  .time(0)
                                  .u16(0xFFFF)
                                  .header(83)
                                  .time(0);
    InkInputStream input(events.bytes(), 0);
    // The unknown event and the damaged stroke count as well: page, stroke, 100, 58, the bad
    // stroke and 83 make 6. The base handler's own answers thus let reading go on after both.
    EXPECT_EQ(Device20EventReader(&base, true).read(input), 6);
}

}  // namespace
}  // namespace Lumora
