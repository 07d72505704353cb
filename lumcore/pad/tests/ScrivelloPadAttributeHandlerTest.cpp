/*
 * Checks how ink inside a drawn frame becomes one labelled scribble. A menu list names the labels,
 * a menu event records a choice together with the page's scribble count, and the next scribble
 * added at that position is the frame. Post-processing then joins the enclosed ink, attaches the
 * label and takes the frame out. Label registrations and the text limit are static, so the fixture
 * sets and undoes them around each test. The last tests write a pad file and read it back, so that
 * the same events come from the file instead of direct calls.
 */
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "lumcore/attributes/IndexedAggregatableAttributeFactory.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/tests/IndexTestSupport.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using Handler = ScrivelloPadAttributeHandler;

class FakeRecognizer : public Handler::Recognizer {
public:
    std::string recognize(const InkArray<Scribble>& ink) override {
        // Counted before the throw, so calls includes failed attempts and a count of zero proves
        // that recognition was not tried.
        ++calls;
        inkSize = ink.size();
        if (fail) {
            throw RecognitionException("no result");
        }
        return text;
    }
    std::string text = "hello";
    bool fail = false;
    int calls = 0;
    std::int32_t inkSize = 0;
};

// A scribble spanning the box (lx, ly) to (ux, uy) in centimetres.
Scribble box(float lx, float ly, float ux, float uy, std::int64_t time = 1) {
    // Two points on the diagonal are enough, because the bounding box of the stroke is then
    // exactly the given box.
    const float x[2] = {lx, ux};
    const float y[2] = {ly, uy};
    return Scribble(time, Stroke(x, y, 2));
}

std::string textOf(const Scribble& scribble) {
    const Handle<TextNoteAttribute> note = TextNoteAttribute::getTextNoteAttribute(scribble);
    return note ? note->getText() : "<none>";
}

class ScrivelloPadAttributeHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Handler::registerLabel("Note", TextNoteAttribute::factory, true);
        const std::int32_t ids[3] = {1, 2, 3};
        // The blanks and the tab around the names must be trimmed for a menu item to match the
        // registered "Note".
        const std::string names[3] = {"  Note  ", "Unused", "\tNote "};
        const std::string texts[3] = {"N", "U", "M"};
        // The count of 2 leaves the third entry out, so identifier 3 stays unknown although its
        // name would trim to "Note".
        handler_.handleLeftMenuList(2, ids, names, texts);
        // Tests go on adding scribbles to page_ after this and expect the handler to find them
        // through pages_, so both must refer to the same page content.
        pages_.addPage(page_);
    }
    void TearDown() override {
        Handler::deregisterLabel("Note");
        // The limit outlives the handler, so a test that lowers it would otherwise cut texts in
        // later tests.
        Handler::setMaximumTextLength(INT_MAX);
    }
    // The device's label choice, then its frame.
    void frame(std::int32_t identifier, float lx, float ly, float ux, float uy) {
        // The event has to come before the frame is added: it stores the current scribble count,
        // which is the index the frame will get. With four scribbles on the page the position is
        // 4.
        handler_.handleLeftMenuEvent(identifier, 77, pages_, 0);
        page_.addScribble(box(lx, ly, ux, uy));
    }

    FakeRecognizer recognizer_;
    Handler handler_{&recognizer_};
    Page page_;
    PageSet pages_;
};

TEST_F(ScrivelloPadAttributeHandlerTest, FramedInkBecomesOneLabelledScribble) {
    page_.addScribble(box(0, 0, 1, 1));
    page_.addScribble(box(5, 5, 6, 6));
    page_.addScribble(box(6.5f, 5, 7, 6));
    page_.addScribble(box(20, 20, 21, 21));
    frame(1, 4, 4, 8, 8);
    ASSERT_EQ(handler_.labelEvents().size(), 1u);
    EXPECT_EQ(handler_.labelEvents()[0].position, 4);

    handler_.postProcess(pages_);
    // Five scribbles go in, four of ink and the frame. The two inside the frame become one and the
    // frame disappears, which leaves 5 - 1 - 1 = 3, with the joined scribble at the place of the
    // first one inside.
    ASSERT_EQ(page_.scribbleCount(), 3);
    const Scribble labelled = page_.scribbleAt(1);
    EXPECT_EQ(textOf(labelled), "hello");
    EXPECT_EQ(labelled.strokeCount(), 2);
    // 77 is the time of the menu event; the ink itself was made with the default time 1.
    EXPECT_EQ(labelled.getTimestamp(), 77);
    EXPECT_EQ(recognizer_.inkSize, 2);
    EXPECT_EQ(textOf(page_.scribbleAt(0)), "<none>");
    EXPECT_EQ(textOf(page_.scribbleAt(2)), "<none>");
    EXPECT_TRUE(handler_.labelEvents().empty());
}

TEST_F(ScrivelloPadAttributeHandlerTest, OnlyOverlappingInkBetweenInsideScribblesJoins) {
    page_.addScribble(box(5, 5, 6, 6));     // inside
    page_.addScribble(box(3, 5, 5, 6));     // overlaps, then more inside
    page_.addScribble(box(6.5f, 5, 7, 6));  // inside
    page_.addScribble(box(7, 7, 9, 9));     // overlaps after the last inside
    frame(1, 4, 4, 8, 8);
    handler_.postProcess(page_, 0);
    // The first three scribbles join because the overlapping one lies between two that are inside.
    // The fourth overlaps as well but has no inside scribble after it, so it stays separate, and
    // with the frame gone two remain.
    ASSERT_EQ(page_.scribbleCount(), 2);
    EXPECT_EQ(page_.scribbleAt(0).strokeCount(), 3);
    EXPECT_EQ(textOf(page_.scribbleAt(0)), "hello");
    EXPECT_EQ(textOf(page_.scribbleAt(1)), "<none>");
}

TEST_F(ScrivelloPadAttributeHandlerTest, FramesThatLabelNothing) {
    struct Case {
        const char* what;
        std::int32_t identifier;
        bool inside;
        std::int32_t left;
    };
    // Identifier 2 names a label nobody registered; a frame around nothing
    // only goes away.
    for (const Case& c : {Case{"unregistered", 2, true, 1}, Case{"empty frame", 1, false, 1}}) {
        Page page;
        PageSet pages;
        pages.addPage(page);
        page.addScribble(c.inside ? box(5, 5, 6, 6) : box(20, 20, 21, 21));
        handler_.handleLeftMenuEvent(c.identifier, 77, pages, 0);
        page.addScribble(box(4, 4, 8, 8));
        handler_.postProcess(pages);
        ASSERT_EQ(page.scribbleCount(), c.left) << c.what;
        EXPECT_EQ(textOf(page.scribbleAt(0)), "<none>") << c.what;
        // The right edge shows which scribble survived: 6 or 21 belongs to the ink, whereas a
        // leftover frame would give 8.
        EXPECT_EQ(page.scribbleAt(0).bound().ux(), c.inside ? 6 : 21) << c.what;
    }
    EXPECT_EQ(recognizer_.calls, 0);
}

TEST_F(ScrivelloPadAttributeHandlerTest, EventsThatAreNotKept) {
    // An identifier the last list did not name records nothing.
    handler_.handleLeftMenuEvent(3, 77, pages_, 0);
    // The set holds one page, so page index 5 does not exist and the event is dropped even though
    // identifier 1 is known.
    handler_.handleLeftMenuEvent(1, 77, pages_, 5);
    EXPECT_TRUE(handler_.labelEvents().empty());

    // Erasing a page forgets its pending events.
    page_.addScribble(box(5, 5, 6, 6));
    frame(1, 4, 4, 8, 8);
    handler_.handlePageErase(78, 0);
    EXPECT_TRUE(handler_.labelEvents().empty());
    handler_.postProcess(pages_);
    // With its event forgotten the frame is ordinary ink, so the framed scribble and the frame
    // both stay.
    EXPECT_EQ(page_.scribbleCount(), 2);

    // A reset drops the menu list too, which is why identifier 1 records nothing afterwards.
    handler_.reset();
    EXPECT_EQ(handler_.leftItemCount(), 0);
    frame(1, 4, 4, 8, 8);
    EXPECT_TRUE(handler_.labelEvents().empty());
}

TEST_F(ScrivelloPadAttributeHandlerTest, RecognitionSettings) {
    struct Case {
        const char* what;
        std::string recognised;
        std::int32_t limit;
        bool recognize;
        bool fail;
        std::string text;
    };
    // The limit counts UTF-8 characters, not bytes: eight two-byte characters are cut to five,
    // which is ten bytes, and two of them pass a limit of 5 unchanged. 0xFF cannot occur in UTF-8,
    // so the text ends before it. The literal is split there because the following letters would
    // otherwise be read as part of the hex escape. With recognition off or failing, the label is
    // still attached, with an empty text.
    const Case cases[] = {
        {"cut to 5", "abcdefgh", 5, true, false, "abcde"},
        {"two-byte characters", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         5, true, false, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"bytes within the limit", "\xC3\xA9\xC3\xA9", 5, true, false, "\xC3\xA9\xC3\xA9"},
        {"broken bytes end the text",
         "ab\xFF"
         "cdefg",
         5, true, false, "ab"},
        {"recognition off", "abc", 5, false, false, ""},
        {"recognition fails", "abc", 5, true, true, ""},
    };
    for (const Case& c : cases) {
        Page page;
        PageSet pages;
        pages.addPage(page);
        page.addScribble(box(5, 5, 6, 6));
        handler_.handleLeftMenuEvent(1, 77, pages, 0);
        page.addScribble(box(4, 4, 8, 8));
        recognizer_.text = c.recognised;
        recognizer_.fail = c.fail;
        // Both settings are changed after the event was recorded and still apply, since they take
        // effect in post-processing. Being static, they carry over from case to case, so each case
        // sets both.
        Handler::setMaximumTextLength(c.limit);
        Handler::setLabelRecognition("Note", c.recognize);
        handler_.postProcess(pages);
        ASSERT_EQ(page.scribbleCount(), 1) << c.what;
        EXPECT_EQ(textOf(page.scribbleAt(0)), c.text) << c.what;
    }
    // Names never registered are ignored.
    Handler::setLabelRecognition("Nobody", true);
    EXPECT_EQ(Handler::registeredLabel("Nobody"), nullptr);
}

// A pad with one framed stroke after the label choice "Note", written by the
// writer; answers the upload.
test::Upload writeLabelledPad(const std::string& path) {
    using test::Upload;
    // The sum starts with a std::string, so the bare characters are appended as bytes instead of
    // being added up as integers.
    const std::string setup = std::string(6, '\0') + Upload::be32(2159) + Upload::be32(2794) +
                              Upload::be32(254) + '\x01' + '\0' + Upload::be32(20) +
                              Upload::be32(22) + Upload::be32(15) + Upload::be32(150) + '\0';
    Upload upload;
    // The frame at time 104 repeats the coordinates of the stroke at 102 and so encloses it, while
    // the stroke at 500, 500 stays outside. The menu choice at 103 must sit directly before the
    // frame.
    upload.event(29, setup, 1)
        .pageTable({})
        .menuList(false, {{1, "Note"}})
        .page(1, 100)
        .stroke(101, 500, 500)
        .stroke(102, 300, 300)
        .leftItem(1, 103)
        .stroke(104, 300, 300);
    // The trunc flag also creates the file; opening for both reading and writing without it fails
    // when the file does not exist.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    IndexedDeviceFileWriter writer(file, 21.59f, 27.94f, 0, 0);
    std::istringstream in(upload.bytes());
    writer.append(in, nullptr);
    return upload;
}

// Read back as a pad page set, the frame comes out and the labelled scribble
// takes the frame's pad location.
TEST_F(ScrivelloPadAttributeHandlerTest, LabelsInAPadReadBack) {
    zoq::test::TempDir dir;
    const std::string path = (dir.path() / "labels.pad").string();
    const test::Upload upload = writeLabelledPad(path);
    // This handler gets no menu list from the test, so it can resolve identifier 1 only through
    // the list stored in the pad.
    Handler handler(&recognizer_);
    PadPageSet pages(path, 0, &handler, true);
    ASSERT_EQ(pages.pageCount(), 1);
    PadPage page(pages.pageAt(0));
    ASSERT_EQ(page.scribbleCount(), 2);
    EXPECT_EQ(textOf(page.scribbleAt(0)), "<none>");
    EXPECT_EQ(textOf(page.scribbleAt(1)), "hello");
    // Index 2 is the third stroke written, the frame, while the ink that carries the label was the
    // second.
    EXPECT_EQ(page.locationOf(1), static_cast<std::int32_t>(8 + upload.strokes()[2]));
    EXPECT_TRUE(handler.labelEvents().empty());
}

// Supplies both ways a keyword label comes about: empty, to be filled by recognition, or rebuilt
// with the text of a stored index entry.
class KeywordAttributes : public IndexedAggregatableAttributeFactory {
public:
    const char* getAttributeName() const override { return indextest::keywordName; }
    Handle<AggregatableAttribute> createAttribute() override {
        return makeHandle<indextest::TestKeyword>("");
    }
    Handle<AggregatableAttribute> createAttributeFromEntry(
        const Handle<ScribbleAttributeIndexEntry>& entry) override {
        return makeHandle<indextest::TestKeyword>(entry->getText());
    }
};

// The keyword text of a scribble, or "<none>".
std::string keywordOf(const Scribble& scribble) {
    const Handle<Attribute> label =
        scribble.getAttributes().getAttributeOfClass(indextest::keywordName);
    const auto* text = dynamic_cast<const TextAttribute*>(label.get());
    return text ? text->getText() : "<none>";
}

TEST_F(ScrivelloPadAttributeHandlerTest, ReReadingAPadRestoresTheLabelFromItsEntry) {
    KeywordAttributes keywords;
    // Takes the place of the registration SetUp made under the same name, so the frame yields a
    // keyword instead of a text note.
    Handler::registerLabel("Note", keywords, true);
    ScribbleAttributeIndexValue::registerIndexEntry(indextest::keywordFactory);
    zoq::test::TempDir dir;
    const std::string path = (dir.path() / "labels.pad").string();
    writeLabelledPad(path);
    // The second read finds the entry at the frame's location and keeps it.
    Handler handler(&recognizer_);
    handler.reset();
    for (const char* text : {"hello", "again"}) {
        recognizer_.text = text;
        PadPageSet pages(path, 0, &handler, true);
        const PadPage page(pages.pageAt(0));
        ASSERT_EQ(page.scribbleCount(), 2) << text;
        // The entry's text wins over a new recognition.
        EXPECT_EQ(keywordOf(page.scribbleAt(1)), "hello") << text;
        const ScribbleAttributeIndex index = handler.getIndex(pages);
        // One entry after both passes shows that reading again reuses the stored entry and adds no
        // duplicate.
        ASSERT_EQ(index.size(), 1) << text;
        const auto entry = index.getEntryAt(0);
        EXPECT_EQ(entry->getText(), "hello") << text;
        EXPECT_EQ(entry->getPageNumber(), 0);
        // Emptying the handler keeps state of the first pass out of the second, where the
        // recognizer would answer "again".
        handler.reset();
    }
}

}  // namespace
}  // namespace Lumora
