/*
 * Checks how uploads and pad files are turned into notebooks, with pages sorted by folder through
 * the page table and the right menu list. Most tests build a byte stream event by event, write it
 * to a temporary file and inspect the notebooks the reader returns; a few call the reader's event
 * handlers directly. The pad tests cover incremental reading, where a time mark passed in and out
 * by the caller decides which pages count as new. Labels and the text limit are static state of
 * the reader, so tests that change them put them back.
 */
#include "lumcore/pad/ScrivelloUploadReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/tests/ScrivoDocBuilder.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::Upload;
using Notebooks = ScrivelloUploadReader::Notebooks;

// Keeps an upload on disk for as long as the object lives. The directory is declared before the
// path because members are initialised in that order and the path is built from it.
class UploadFile {
public:
    explicit UploadFile(const std::string& bytes) : path_((dir_.path() / "upload").string()) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a reader opens it.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    const std::string& path() const { return path_; }

private:
    zoq::test::TempDir dir_;
    std::string path_;
};

// The notebooks are returned after the reader and the temporary directory are gone, so callers
// look only at what was read into memory.
Notebooks readUpload(const std::string& bytes) {
    const UploadFile file(bytes);
    ScrivelloUploadReader reader(file.path());
    Notebooks out;
    EXPECT_TRUE(reader.readUploadFile(out, nullptr));
    return out;
}

// Returns by value, so a test can chain further events onto the result and take bytes() within the
// same expression.
Upload started() {
    Upload u;
    u.start3();
    return u;
}

TEST(ScrivelloUploadReaderTest, WithoutPageTableAllPagesGoToOther) {
    const Notebooks out = readUpload(started().page(1, 2).stroke(2).page(2, 3).stroke(3).bytes());
    ASSERT_EQ(out.size(), 1);
    // With no table to assign folders, both pages fall under identifier 0, whose notebook is
    // called "Other".
    EXPECT_EQ(out.at(0)->getIdentifier(), 0);
    EXPECT_EQ(out.at(0)->getNotebook().getName(), "Other");
    EXPECT_EQ(out.at(0)->getNotebook().sectionAt(0).pageCount(), 2);
}

TEST(ScrivelloUploadReaderTest, PagesAreSortedIntoOneNotebookPerFolderByOrdinal) {
    const Notebooks out = readUpload(started()
                                         .pageTable({5, 7, 5})
                                         .menuList(true, {{5, "Five"}, {7, "Seven"}})
                                         .page(1, 10)
                                         .stroke(10)
                                         .page(2, 20)
                                         .stroke(20)
                                         .page(3, 30)
                                         .stroke(30)
                                         .bytes());
    // The table {5, 7, 5} holds one folder per page number: pages 1 and 3 go to "Five", page 2
    // goes to "Seven".
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out.at(0)->getIdentifier(), 5);
    EXPECT_EQ(out.at(0)->getNotebook().getName(), "Five");
    EXPECT_EQ(out.at(1)->getIdentifier(), 7);
    const ScrivelloSection five = out.at(0)->getNotebook().sectionAt(0);
    ASSERT_EQ(five.pageCount(), 2);
    // The section and the notebook must give the same page for index 1, and the next check makes
    // sure that the section does not hold one page twice.
    EXPECT_EQ(five.pageAt(1).getCreateDate(), out.at(0)->getNotebook().pageAt(1).getCreateDate());
    EXPECT_NE(five.pageAt(0).getCreateDate(), five.pageAt(1).getCreateDate());
    EXPECT_EQ(out.at(1)->getNotebook().sectionAt(0).pageCount(), 1);
}

TEST(ScrivelloUploadReaderTest, ALatePageIsPrecededByBlankLetterPages) {
    const Notebooks out = readUpload(started()
                                         .pageTable({5, 5, 5})
                                         .menuList(true, {{5, "Five"}})
                                         .page(3, 30)
                                         .stroke(30)
                                         .bytes());
    ASSERT_EQ(out.size(), 1);
    const ScrivelloSection section = out.at(0)->getNotebook().sectionAt(0);
    // Page 3 is the third entry of folder 5, so its index there is 2. Pages 1 and 2 were not in
    // the upload, and blanks fill indexes 0 and 1 to keep its place.
    ASSERT_EQ(section.pageCount(), 3);
    for (const std::int32_t blank : {0, 1}) {
        EXPECT_EQ(section.pageAt(blank).scribbleCount(), 0);
        EXPECT_EQ(section.pageAt(blank).getPageSize(), PageSize::_letterSize);
    }
    EXPECT_EQ(section.pageAt(2).scribbleCount(), 1);
}

TEST(ScrivelloUploadReaderTest, AnEmptyFrameIsRemovedWithoutALabel) {
    ScrivelloUploadReader::registerLabel("Todo", TextNoteAttribute::factory, false);
    const Notebooks out = readUpload(started()
                                         .menuList(false, {{3, "Todo"}})
                                         .page(1, 10)
                                         .stroke(10, 256, 256)
                                         .leftItem(3, 11)
                                         .stroke(12, 900, 900)
                                         .bytes());
    // Deregistered before the assertions, because a failing ASSERT leaves the function at once and
    // would keep the label registered for later tests.
    ScrivelloUploadReader::deregisterLabel("Todo");
    ASSERT_EQ(out.size(), 1);
    const Page page = out.at(0)->getNotebook().pageAt(0);
    // The frame at 900, 900 encloses nothing, so it is removed and the ink at 256, 256 stays
    // without attributes.
    ASSERT_EQ(page.scribbleCount(), 1);
    EXPECT_TRUE(page.scribbleAt(0).getAttributes().isEmpty());
}

TEST(ScrivelloUploadReaderTest, AVedaKeywordKeepsItsText) {
    ScrivelloUploadReader::registerLabel("Keyword", TextNoteAttribute::factory, true);
    test::Doc doc;
    doc.fileRecord().page(0x10).stroke(0x11);
    // The keyword record follows the stroke it labels, and the 4 written before the text is the
    // length of "plan".
    doc.code(63).zeros(4).time(0x12).s16(1).s16(1).s16(1).s16(0).zeros(4).s16(0);
    doc.s16(1).s16(4).text("plan");
    doc.notes(4);
    const Notebooks out = readUpload(doc.bytes());
    ScrivelloUploadReader::deregisterLabel("Keyword");
    ASSERT_EQ(out.size(), 1);
    const ScrivelloNotebook notebook = out.at(0)->getNotebook();
    const Page page = notebook.pageAt(0);
    ASSERT_EQ(page.scribbleCount(), 1);
    const Handle<TextNoteAttribute> label(
        page.scribbleAt(0).getAttributes().getAttributeOfClass(TextNoteAttribute::className));
    ASSERT_FALSE(label.isNull());
    // The label is registered with recognition on, yet the text has to be the one stored in the
    // document.
    EXPECT_EQ(label->getText(), "plan");
}

TEST(ScrivelloUploadReaderTest, RecognisedTextsAreCutToTheMaximumLength) {
    ScrivelloUploadReader::setMaximumTextLength(3);
    EXPECT_EQ(ScrivelloUploadReader::cutToMaximumLength("abcdef"), "abc");
    EXPECT_EQ(ScrivelloUploadReader::cutToMaximumLength("ab"), "ab");
    // Putting the limit back to the largest value turns cutting off, here and for the tests that
    // follow in the same process.
    ScrivelloUploadReader::setMaximumTextLength(INT32_MAX);
    EXPECT_EQ(ScrivelloUploadReader::cutToMaximumLength("abcdef"), "abcdef");
}

TEST(ScrivelloUploadReaderTest, APageEraseDropsTheEventsOfThatPage) {
    ScrivelloUploadReader reader;
    const std::int32_t ids[] = {3};
    const std::string names[] = {"  Todo "};
    reader.handleLeftMenuList(1, ids, names, names);
    PageSet pages;
    pages.addPage(Page());
    pages.addPage(Page());
    reader.handleLeftMenuEvent(3, 1, pages, 0);
    reader.handleLeftMenuEvent(3, 2, pages, 1);
    reader.handleLeftMenuEvent(3, 3, pages, 0);
    // The events lie on pages 0, 1 and 0, so the erase must drop the first and the third, not just
    // the latest, and keep the one between them.
    reader.handlePageErase(4, 0);
    ASSERT_EQ(reader.labelEvents().size(), 1);
    EXPECT_EQ(reader.labelEvents().at(0)->name, "Todo");
    EXPECT_EQ(reader.labelEvents().at(0)->pageIndex, 1);
}

TEST(ScrivelloUploadReaderTest, ReadLastEventWithoutEventsIsEmpty) {
    const UploadFile file(started().page(1, 2).stroke(2).bytes());
    ScrivelloUploadReader reader(file.path());
    // The upload has a page with ink but no label choice, so there is no event whose ink could be
    // returned.
    EXPECT_EQ(reader.readLastEvent().size(), 0);
}

TEST(ScrivelloUploadReaderTest, AShortButtonEventFailsAndStillResetsTheReader) {
    // A format-2 upload whose first event is a button event of three bytes.
    const UploadFile file(std::string("\0\0\0\x02\x03\x01\x02\x03", 8));
    ScrivelloUploadReader reader(file.path());
    Notebooks out;
    try {
        reader.readUploadFile(out, nullptr);
        // Reached only if the read did not throw. It marks the test as failed but lets the checks
        // on the reader's state still run.
        ADD_FAILURE() << "no error";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Bytes::operator[](): invalid index");
    }
    // The reader no longer sorts pages into the list it was given.
    PageSet pages;
    Page page;
    const unsigned char table[DeviceEvents::pageTableLength] = {5};
    // The initialiser sets the first table entry to 5 and the rest to zero, so page index 0
    // belongs to folder 5. If the reader were still tied to the list from the failed read,
    // creating that page would put a notebook into it.
    reader.handlePageTable(table, 1);
    const std::int32_t ids[] = {5};
    const std::string names[] = {"Five"};
    reader.handleRightMenuList(1, ids, names, names);
    reader.handlePageCreation(5, page, pages, 0);
    EXPECT_EQ(out.size(), 0);
}

// A pad whose right item 1 is the "IncInk" folder "Inbox" and item 2 another
// type; page 0 (item 1) at 100, page 1 (item 2) at 200.
std::string incomingPad() {
    Upload upload;
    upload.start3();
    // Gives the number of bytes written so far, which is the offset where the next event starts.
    // Each offset below must therefore be taken before its event is appended.
    const auto size = [&] { return static_cast<std::int32_t>(upload.bytes().size()); };
    const std::int32_t list = size();
    // The body starts with the number of items. Each item is one identifier byte, a type padded to
    // 8 and a name padded to 16, so two items make 1 + 2 * 25 = 51 bytes.
    std::string body(1, '\x02');
    body += std::string(1, '\x01') + Upload::padded("IncInk", 8) + Upload::padded("Inbox", 16);
    body += std::string(1, '\x02') + Upload::padded("Memo", 8) + Upload::padded("Memos", 16);
    upload.event(78, body, 1);
    const std::int32_t first = size();
    upload.page(1, 100).stroke(100);
    const std::int32_t second = size();
    upload.page(2, 200).stroke(200);
    const std::int32_t end = size();
    test::PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, list});
    // A block's length is the distance to the next offset: the first page runs from its own start
    // to that of the second, and the second runs to the end of the upload.
    builder.block({0, 1, 100, first, second - first, 100, 'A'});
    builder.block({1, 2, 200, second, end - second, 200, 'B'});
    return builder.bytes();
}

TEST(ScrivelloUploadReaderTest, ReadPadSinceTakesIncomingPagesAndMovesTheMark) {
    const UploadFile file(incomingPad());
    // The end time is read through a separate page set, so the expected mark comes from the pad
    // and not from the reader under test.
    const std::int64_t end = PadPageSet(file.path(), 0, nullptr, false).getEndTime();
    ASSERT_GT(end, 0);
    ScrivelloUploadReader reader(file.path());
    Notebooks out;
    std::int64_t since = 0;
    EXPECT_TRUE(reader.readPadSince(out, since, nullptr));
    EXPECT_EQ(since, end);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.at(0)->getIdentifier(), 1);
    EXPECT_EQ(out.at(0)->getNotebook().getName(), "Inbox");
    // Only the page of item 1 is taken, since its type is "IncInk"; the page of item 2 has the
    // type "Memo" and is passed over.
    EXPECT_EQ(out.at(0)->getNotebook().sectionAt(0).pageCount(), 1);

    // A mark beyond the pad's end finds nothing new. The read also empties the list left from the
    // first call and sets the mark back to the end time.
    since = end + 50;
    EXPECT_TRUE(reader.readPadSince(out, since, nullptr));
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(since, end);
}

// Appends an upload whose pages 1 and 2 are "IncInk" pages of "Inbox".
void appendIncoming(const std::string& path, const std::function<void(Upload&)>& events) {
    Upload upload;
    std::string body(1, '\x01');
    body += std::string(1, '\x01') + Upload::padded("IncInk", 8) + Upload::padded("Inbox", 16);
    // Both table entries name item 1, so either page number used by a caller lands in "Inbox". The
    // table and the list precede the page events.
    upload.start3().pageTable({1, 1}).event(78, body, 1);
    events(upload);
    // Opened without truncation, so a second call adds to the pad from the first. This mode does
    // not create a file, which is why the test starts from an empty one.
    std::fstream pad(path, std::ios::in | std::ios::out | std::ios::binary);
    IndexedDeviceFileWriter writer(pad, 21.0f, 27.0f, 0, 0);
    std::istringstream in(upload.bytes());
    writer.append(in, nullptr);
}

TEST(ScrivelloUploadReaderTest, ReadingSinceTheEndTimeAcrossAnAppendTakesEachPageOnce) {
    const UploadFile file("");
    // The pad's end time is its newest block's, earlier than the last stroke.
    appendIncoming(file.path(), [](Upload& u) { u.page(1, 90).stroke(100).stroke(103); });
    ScrivelloUploadReader reader(file.path());
    Notebooks out;
    std::int64_t since = 0;
    reader.readPadSince(out, since, nullptr);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.at(0)->getNotebook().sectionAt(0).pageCount(), 1);
    // The mark is 100 although the page also has a stroke at 103. That page must not be taken
    // again by a later read on account of this stroke.
    EXPECT_EQ(since, 100);
    const std::int64_t recorded = PadPageSet(file.path(), 0, nullptr, false).getEndTime();
    EXPECT_EQ(recorded, since);

    appendIncoming(file.path(), [](Upload& u) { u.page(2, 104).stroke(104); });
    reader.readPadSince(out, since, nullptr);
    ASSERT_EQ(out.size(), 1);
    const ScrivelloNotebook fresh = out.at(0)->getNotebook();
    // The new page at 104 lies past the mark of 100 and comes alone; a count of 2 would mean that
    // the first page was delivered twice.
    ASSERT_EQ(fresh.sectionAt(0).pageCount(), 1);
    EXPECT_EQ(fresh.sectionAt(0).pageAt(0).scribbleAt(0).getTimestamp(), 104);
    EXPECT_EQ(since, 104);

    PadPageSet pages(file.path(), 0, nullptr, false);
    // Reading from the same mark, the page set must treat one of its two pages as unread and the
    // other as read, in line with what the reader delivered.
    pages.readPagesSince(recorded);
    EXPECT_TRUE(PadPage(pages.pageAt(0)).isUnread());
    EXPECT_FALSE(PadPage(pages.pageAt(1)).isUnread());

    // Nothing new: nothing again.
    reader.readPadSince(out, since, nullptr);
    EXPECT_EQ(out.size(), 0);
}

TEST(ScrivelloUploadReaderTest, PadLabelQueriesWithoutEventsAnswerNothing) {
    const UploadFile file(incomingPad());
    ScrivelloUploadReader reader(file.path());
    EXPECT_EQ(reader.readLastPadEvent().size(), 0);
    const auto [frame, ink] = reader.readLabelEvent(0, 100);
    // A page without a label choice answers with the null scribble and no ink.
    EXPECT_EQ(frame, Scribble::nullScribble());
    EXPECT_EQ(ink.size(), 0);
    // Page 7 does not exist in this pad of two pages, and the answer is again empty instead of an
    // error.
    EXPECT_EQ(reader.readLabelEvent(7, 100).second.size(), 0);
}

}  // namespace
}  // namespace Lumora
