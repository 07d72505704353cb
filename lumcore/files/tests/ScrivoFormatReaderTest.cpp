/*
 * Builds Scrivo documents in memory, record by record, and checks what the reader makes of them:
 * page counts, dates and sizes, the events passed to an attribute handler, and the errors thrown
 * for damaged input. Doc supplies the bytes, read() feeds them through a Reader, and Recording
 * turns handler events into lines of text, so that a test can compare the events and their order
 * with one list. The order of records matters throughout: strokes belong to the page before them,
 * and a size record stands ahead of the page it applies to.
 */
#include "lumcore/files/ScrivoFormatReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ScrivoFormatAttributeHandler.h"
#include "lumcore/files/tests/ScrivoDocBuilder.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using test::Doc;
using test::timeAt;

// Plays two roles with one object: the reader is given the AttributeHandler side, and
// getScrivoFormatHandler() returns the same object as the target for the events. The other getters
// return null, so nothing is offered for other formats.
struct Recording : ScrivoFormatAttributeHandler, AttributeHandler {
    void reset() override { calls.push_back("reset"); }
    void handleKeyword(const std::string* texts, std::int32_t count, std::int64_t,
                       InkArray<Scribble>& ink, PageSet&, std::int32_t pageIndex) override {
        // Page index and ink size come before the texts: "keyword 0 ink 2 new ok" means page 0,
        // two scribbles and two texts.
        std::string call =
            "keyword " + std::to_string(pageIndex) + " ink " + std::to_string(ink.size());
        for (std::int32_t i = 0; i < count; ++i) {
            call += " " + texts[i];
        }
        calls.push_back(call);
    }
    void handleBookmark(const std::string& text, std::int64_t, PageSet&,
                        std::int32_t pageIndex) override {
        calls.push_back("bookmark " + std::to_string(pageIndex) + " " + text);
    }
    void handleNotebookDescription(const std::string& text, PageSet&) override {
        calls.push_back("notes " + std::to_string(text.size()));
    }
    void postProcess(PageSet& set) override {
        calls.push_back("post " + std::to_string(set.pageCount()));
    }
    AttributeDemarshaller* getDemarshaller() override { return nullptr; }
    DeviceFormatAttributeHandler* getDeviceFormatHandler() override { return nullptr; }
    Device20FormatAttributeHandler* getDevice20FormatHandler() override { return nullptr; }
    ScrivoFormatAttributeHandler* getScrivoFormatHandler() override { return this; }

    // reset() adds an entry and does not clear the list, so a handler used for two documents holds
    // the events of both.
    std::vector<std::string> calls;
};

// The stream and the reader end with this call, so the returned set has to be usable without them.
PageSet read(const Doc& doc, Recording& handler) {
    std::istringstream in(doc.bytes());
    Reader reader(in, nullptr);
    return reader.readPageSet(static_cast<AttributeHandler&>(handler));
}

TEST(ScrivoFormatReaderTest, HeaderOnlyGivesAnEmptySetAndStillTellsTheHandler) {
    Recording handler;
    EXPECT_EQ(read(Doc(), handler).pageCount(), 0);
    // The two calls frame a read: reset comes before any content, and post comes last with the
    // final page count.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"reset", "post 0"}));
}

TEST(ScrivoFormatReaderTest, PageWithoutStrokesIsDatedByItsRecord) {
    Recording handler;
    const PageSet set = read(Doc().fileRecord().page(0x30), handler);
    ASSERT_EQ(set.pageCount(), 1);
    EXPECT_EQ(set.pageAt(0).getCreateDate(), timeAt(0x30));
    EXPECT_EQ(set.pageAt(0).scribbleCount(), 0);
}

TEST(ScrivoFormatReaderTest, FirstStrokeReplacesThePageInPlace) {
    Recording handler;
    Doc doc;
    // The second page is opened with time 0x20, but its first stroke dates it 0x21 and its last
    // stroke gives the modify date 0x22. The records with codes 61 and 49 must add neither strokes
    // nor pages.
    doc.fileRecord().page(0x10).page(0x20).stroke(0x21).code(61).zeros(20).stroke(0x22);
    doc.code(49).zeros(4).be32(2).zeros(8).page(0x30);
    const PageSet set = read(doc, handler);
    // Three and not four: the page dated by its stroke takes the old one's place at index 1, so
    // the later page is still found at index 2.
    ASSERT_EQ(set.pageCount(), 3);
    EXPECT_EQ(set.pageAt(0).getCreateDate(), timeAt(0x10));
    const Page second = set.pageAt(1);
    EXPECT_EQ(second.getCreateDate(), timeAt(0x21));
    EXPECT_EQ(second.getModifyDate(), timeAt(0x22));
    EXPECT_EQ(second.scribbleCount(), 2);
    EXPECT_EQ(set.pageAt(2).scribbleCount(), 0);
}

TEST(ScrivoFormatReaderTest, KeywordsOfTypeOneReachTheHandlerOthersAreSkipped) {
    Recording handler;
    Doc doc;
    doc.fileRecord().page(0x10).stroke(0x11).stroke(0x12);
    // Type 2, 2-byte counts: one group naming scribble 0, one text.
    doc.code(63).zeros(4).time(0x13).s16(2).s16(1).s16(1).s16(0).zeros(4).s16(0);
    doc.s16(1).s16(3).text("two");
    // Type 1, 4-byte counts: two groups; the texts of the last one count.
    doc.code(41).zeros(4).time(0x14).s16(1).s32(2);
    // Scribbles add up over the groups but texts do not: this group names scribble 0 and says
    // "old", the next names scribble 1 and says "new" and "ok", so the handler gets ink of size 2
    // and two texts.
    doc.s32(1).s32(0).zeros(4).s16(2).zeros(2).s32(1).s16(3).text("old");
    doc.s32(1).s32(1).zeros(4).s16(0).s32(2).s16(3).text("new").s16(2).text("ok");
    doc.code(51).zeros(6);
    doc.code(55).zeros(4).time(0x15).zeros(4).u8(4).text("mark").code(52).zeros(6);
    doc.notes(5);
    // Being named by a keyword does not take a stroke off its page, so both are still there.
    EXPECT_EQ(read(doc, handler).pageAt(0).scribbleCount(), 2);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"reset", "keyword 0 ink 2 new ok",
                                                       "bookmark 0 mark", "notes 5", "post 1"}));
}

TEST(ScrivoFormatReaderTest, PageSizesFollowTheFormatRecords) {
    struct Case {
        const char* name;
        Doc doc;
        float width;
        float height;
    };
    std::vector<Case> cases;
    {
        Doc dots;
        // 850 at 100 to the inch is 8.5 inches, and 8.5 * 2.54 = 21.59; in the same way 1100 gives
        // 27.94. Page sizes therefore come out in centimetres.
        dots.code(28).zeros(16).s32(850).s32(1100).s32(100).u8(1).zeros(18);
        cases.push_back({"dots", dots, 21.59f, 27.94f});
    }
    {
        Doc mm;
        // Ten units make a centimetre here: 210 becomes 21.0 and 297 becomes 29.7.
        mm.code(34).zeros(16).s32(210).s32(297).u8(1).s32(0).u8(1).zeros(18);
        cases.push_back({"millimetres", mm, 21.0f, 29.7f});
    }
    {
        // The arguments are the format version and the byte-order switch. 85 and 110 over 10 give
        // the same 8.5 by 11 inches as the case in dots.
        Doc little(10, true);
        little.code(64).zeros(16).s16(85).s16(110).u8(0).s16(10).u8(1);
        cases.push_back({"little-endian short fields", little, 21.59f, 27.94f});
    }
    {
        // Version 9 ignores the byte-order byte: these fields are big-endian.
        Doc old(9, true);
        old.code(28).zeros(16).be32(850).be32(1100).be32(100).u8(1).zeros(18);
        cases.push_back({"version 9", old, 21.59f, 27.94f});
    }
    for (Case& c : cases) {
        // The page goes in after the size record, so that it is read with that size in force. This
        // changes the case's own document, hence the loop variable that is not const.
        c.doc.fileRecord().page(0x10);
        Recording handler;
        const PageSize size = read(c.doc, handler).pageAt(0).getPageSize();
        EXPECT_NEAR(size.width(), c.width, 1e-3) << c.name;
        EXPECT_NEAR(size.height(), c.height, 1e-3) << c.name;
    }
}

TEST(ScrivoFormatReaderTest, LittleEndianSwitchNeedsVersionTen) {
    // The same little-endian width read by a version-9 document is garbage.
    Doc old(9, true);
    // 850 is 0x352, stored as 52 03 00 00 and read here as 0x52030000, while 100 turns into
    // 0x64000000. Their quotient is about 0.82, so the width lands near 2.08 instead of 21.59.
    old.code(28).zeros(16).le32(850).le32(1100).le32(100).u8(1).zeros(18).fileRecord().page(1);
    Recording handler;
    EXPECT_GT(std::fabs(read(old, handler).pageAt(0).getPageSize().width() - 21.59f), 1.0f);
}

TEST(ScrivoFormatReaderTest, ErrorsCarryThePagesReadSoFar) {
    struct Case {
        const char* message;
        Doc doc;
    };
    // A fresh valid document with one page and one stroke. Each case appends one bad record to it,
    // so the error comes after that page has been read.
    const auto onePage = [] {
        Doc doc;
        doc.fileRecord().page(0x10).stroke(0x11);
        return doc;
    };
    std::vector<Case> cases;
    cases.push_back({"zero length stroke", onePage().code(2).zeros(4).time(1).s16(0)});
    // A length of 1 is refused with the same message as 0.
    cases.push_back({"zero length stroke", onePage().code(2).zeros(4).time(1).s16(1)});
    cases.push_back(
        {"Stroke point data too short", onePage().code(2).zeros(4).time(1).s16(40).zeros(3)});
    cases.push_back({"File Notes length invalid", onePage().notes(1025)});
    cases.push_back({"handleHyperlink(): not yet implemented", onePage().code(44)});
    cases.push_back({"handleUncompressedStroke(): not yet implemented", onePage().code(50)});
    // The page holds only scribble 0, so the last field, index 1, points one past its end.
    cases.push_back({"Keyword names a scribble not on its page",
                     onePage().code(63).zeros(4).time(1).s16(1).s16(1).s16(1).s16(1)});
    cases.push_back({"IO error in handlePage(): end of file", onePage().code(54).zeros(2)});
    // A length of 0x7FFFFFFF with no data behind it has to end as a plain end-of-file error.
    cases.push_back(
        {"IO error in handlePage(): end of file", onePage().code(56).zeros(10).s32(0x7FFFFFFF)});
    cases.push_back({"IO error in handlePage(): negative count",
                     onePage().code(41).zeros(4).time(1).s16(1).s32(-5)});
    // The function in the message tells which level was reading: code 61 breaks off inside a
    // stroke, code 54 inside a page and code 9 inside the file record.
    cases.push_back({"IO error in handleStroke(): end of file", onePage().code(61).zeros(3)});
    cases.push_back({"IO error in handleFile(): end of file", onePage().code(9).zeros(18)});
    cases.push_back(
        {"IO error in handlePage(): end of file", onePage().code(60).zeros(14).s32(0x40000000)});
    // An unknown code is skipped by the length that follows it; a negative length cannot be
    // skipped and is an error, not just a note.
    cases.push_back({"IO error in handleFile(): negative length", onePage().code(98).s32(-1)});
    for (const Case& c : cases) {
        Recording handler;
        try {
            read(c.doc, handler);
            // Reached only when read() returns normally. ADD_FAILURE does not leave the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const FileFormatException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.pageSet().pageCount(), 1) << c.message;
        }
    }
}

TEST(ScrivoFormatReaderTest, BadHeadersAreFormatErrors) {
    Doc bad;
    std::string bytes = bad.bytes();
    // Offset 32 is where the magic number starts. The number in the expected message, 1479684914,
    // is 0x58323332; its top byte 0x58 is this 'X', so the four bytes are read high byte first.
    bytes[32] = 'X';
    Recording handler;
    std::istringstream in(bytes);
    Reader reader(in, nullptr);
    // EXPECT_THROW sees only the type of an exception, so the inner handler checks the text and
    // throws it on.
    EXPECT_THROW(
        {
            try {
                reader.readPageSet(static_cast<AttributeHandler&>(handler));
            } catch (const FileFormatException& e) {
                EXPECT_STREQ(e.what(), "Bad magic number (1479684914) for ScrivoFormat file");
                throw;
            }
        },
        FileFormatException);
    // Twenty bytes end before the magic number at offset 32 is reached, which must also count as a
    // format error.
    std::istringstream shortIn(Doc().bytes().substr(0, 20));
    Reader shortReader(shortIn, nullptr);
    EXPECT_THROW(shortReader.readPageSet(nullptr), FileFormatException);
}

TEST(ScrivoFormatReaderTest, UnknownCodesAreSkippedWithANote) {
    Doc doc;
    // Code 99 announces three bytes and has them, so skipping lands exactly on the next code. The
    // overlong record then ends the read with an empty set and no error.
    doc.code(99).s32(3).zeros(3).code(15).s32(0x7FFFFFF0);  // the length runs past the end
    Doc file;
    file.fileRecord().code(98).s32(2).zeros(2).page(0x10);
    Recording handler;
    // Capturing has to start before both reads, as the notes go to stderr while reading. They name
    // the level: handleEvent() for code 99 outside a file record, handleFile() for code 98 inside
    // one.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(doc, handler).pageCount(), 0);
    EXPECT_EQ(read(file, handler).pageCount(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unhandled Event in ScrivoFormatReader::handleEvent() 99\n"),
              std::string::npos);
    EXPECT_NE(err.find("Unhandled Event in ScrivoFormatReader::handleFile() 98\n"),
              std::string::npos);
}

TEST(ScrivoFormatReaderTest, ReadsWithTheDefaultHandlerAndRefusesPages) {
    Doc doc;
    doc.fileRecord().page(0x10).notes(3);
    std::istringstream in(doc.bytes());
    Reader reader(in, nullptr);
    EXPECT_EQ(reader.readPageSet(nullptr).pageCount(), 1);
    // The first read has used up its stream, so the second reader gets a new one over the same
    // bytes.
    std::istringstream again(doc.bytes());
    Reader pageReader(again, nullptr);
    EXPECT_THROW(pageReader.readPage(nullptr), FileFormatException);
    // This reader was given no stream, and it must answer with an exception, not with an empty
    // set.
    ReaderScrivo unset;
    EXPECT_THROW(unset.interpretPageSet(nullptr), FileFormatException);
}

}  // namespace
}  // namespace Lumora
