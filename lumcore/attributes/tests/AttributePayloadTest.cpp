/*
 * Pins the bytes that attribute classes write and read, along with their editing and copying
 * rules. A typical payload case compares the hex of marshall() with a literal, then feeds literal
 * or freshly written bytes to demarshall() and checks the getters. Truncated input goes through
 * failureOf, which turns the thrown exception into its message so that the exact wording is
 * compared. Two small local structs make the abstract dated classes constructible. The tests share
 * no objects, but several reuse one attribute for successive reads, which also shows that a later
 * read replaces earlier state.
 */
#include <gtest/gtest.h>

#include <string>

#include "lumcore/attributes/BookmarkAttribute.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/attributes/tests/HexBytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using test::hex;
using test::hexOf;
using test::hexOfFloat;

// The message of the AttributeCreationException that reading throws.
template <class Read>
std::string failureOf(Read&& read) {
    // Another exception type is not caught here and fails the calling test. The fallback string
    // makes a read that unexpectedly succeeds show up as a mismatch with the expected message.
    try {
        read();
    } catch (const AttributeCreationException& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

// Concrete stand-ins for the abstract dated classes.
struct DatedText : DatedTextAttribute {
    // The text starts empty, so these payloads begin with a zero length unless demarshall() has
    // filled it in.
    explicit DatedText(std::int64_t date = 0) : DatedTextAttribute(std::string(), date) {}
    Handle<Attribute> clone() override { return makeHandle<DatedText>(getDate()); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return "test.DatedText"; }
};

// Unlike DatedText, this one has to supply marshall and demarshall itself. Both ignore the holder
// and hand over to the base class helpers, so the tests exercise the base layout and its error
// messages under this struct's name.
struct DatedLabel : DatedLabelAttribute {
    DatedLabel() = default;
    DatedLabel(const std::string& text, std::int64_t date) : DatedLabelAttribute(text, date) {}
    Handle<Attribute> clone() override { return makeHandle<DatedLabel>(getText(), getDate()); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return "test.DatedLabel"; }
    Bytes marshall(const Scribble&) override { return datedTextPayload(); }
    void demarshall(const Bytes& payload, std::int32_t, Scribble&) override {
        readDatedTextPayload(payload);
    }
};

// Text is written as a two-byte big-endian length and then its characters: "abc" gives 00 03 and
// 61 62 63.
TEST(TextAttributePayload, TextForEveryHolder) {
    TextNoteAttribute note("abc");
    Scribble scribble;
    EXPECT_EQ(hexOf(note.marshall(scribble)), "00 03 61 62 63");
    // The text note belongs to scribbles; the plain text payload serves any holder.
    EXPECT_EQ(hexOf(note.TextAttribute::marshall(Page())), "00 03 61 62 63");
    EXPECT_EQ(hexOf(note.TextAttribute::marshall(PageSet())), "00 03 61 62 63");

    TextNoteAttribute read;
    read.demarshall(hex("00 03 61 62 63"), 0, scribble);
    EXPECT_EQ(read.getText(), "abc");
    // The length promises five characters but two follow. The text is cut to what is there instead
    // of failing; what does fail, further down, is a missing length.
    read.demarshall(hex("00 05 61 62"), 0, scribble);
    EXPECT_EQ(read.getText(), "ab");
    read.demarshall(hex("00 00"), 0, scribble);
    EXPECT_FALSE(read.hasText());

    EXPECT_EQ(failureOf([&] { read.demarshall(Bytes(), 0, scribble); }),
              "Error in demarshalling lumora.util.TextNoteAttribute: end of file");
}

TEST(TextAttributePayload, DatedTextEndsWithMilliseconds) {
    Scribble scribble;
    // The date is held in seconds but stored as eight bytes of milliseconds: 1 becomes 1000, which
    // is 03 E8, after the 00 00 of the empty text.
    EXPECT_EQ(hexOf(DatedText(1).marshall(scribble)), "00 00 00 00 00 00 00 00 03 E8");
    EXPECT_EQ(hexOf(DatedText(0).marshall(Page())), "00 00 00 00 00 00 00 00 00 00");

    DatedText text(5);
    // 07 D0 is 2000 milliseconds, read back as 2 seconds in place of the 5 given at construction.
    text.demarshall(hex("00 01 41 00 00 00 00 00 00 07 D0"), 0, scribble);
    EXPECT_EQ(text.getText(), "A");
    EXPECT_EQ(text.getDate(), 2);
    // The empty text takes two bytes, leaving three where the date needs eight.
    EXPECT_EQ(failureOf([&] { text.demarshall(hex("00 00 00 00 03"), 0, scribble); }),
              "Error in demarshalling test.DatedText: end of file");
}

TEST(TextAttributePayload, DatedLabelSpellsItsDateFailureWithOneL) {
    Scribble scribble;
    DatedLabel label("x", 1);
    EXPECT_EQ(hexOf(label.marshall(scribble)), "00 01 78 00 00 00 00 00 00 03 E8");
    DatedLabel read;
    read.demarshall(label.marshall(scribble), 0, scribble);
    EXPECT_EQ(read.getDate(), 1);
    // Which spelling appears depends on where the data ends. Here the text is complete and the
    // date is cut, giving "demarshaling"; a single byte fails in the text length, giving
    // "demarshalling". Making the two strings alike would break one of these checks.
    EXPECT_EQ(failureOf([&] { read.demarshall(hex("00 00 00 00"), 0, scribble); }),
              "Error in demarshaling test.DatedLabel: end of file");
    EXPECT_EQ(failureOf([&] { read.demarshall(hex("00"), 0, scribble); }),
              "Error in demarshalling test.DatedLabel: end of file");
}

TEST(TextAttributePayload, DatedLabelsMadeWithoutADateCarryNow) {
    // Taken before construction, so it is a lower bound in whole seconds. The upper bound leaves
    // five seconds of slack for a slow run.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    DatedLabel label;
    EXPECT_GE(label.getDate(), before);
    EXPECT_LE(label.getDate(), before + 5);
}

TEST(TextNoteAttributePayload, KeepsANonDefaultDisplayMode) {
    Scribble scribble;
    TextNoteAttribute note("hi");
    // The default mode adds nothing, so the payload equals that of plain text. Another mode
    // appends one byte, 02 for text display.
    EXPECT_EQ(hexOf(note.marshall(scribble)), "00 02 68 69");
    note.setTextDisplayMode();
    EXPECT_EQ(hexOf(note.marshall(scribble)), "00 02 68 69 02");
    // The note is in text mode at this point, but its clone starts in the default mode.
    EXPECT_TRUE(Handle<TextNoteAttribute>(note.clone())->isShowingDefault());

    TextNoteAttribute read;
    read.demarshall(hex("00 02 68 69 01"), 0, scribble);
    EXPECT_TRUE(read.isShowingScribble());
    // The same object was in scribble mode after the previous read. A payload without the trailing
    // byte must set the default mode again, not leave the old one standing.
    read.demarshall(hex("00 02 68 69"), 0, scribble);
    EXPECT_TRUE(read.isShowingDefault());
    // A page is no holder for a text note, so the payload is empty, in contrast to the qualified
    // base class call in the first test.
    EXPECT_EQ(hexOf(read.marshall(Page())), "");
}

TEST(TextNoteAttribute, LabelsGroupsOfScribblesOnAPage) {
    Page page;
    InkArray<Scribble> group;
    for (float x : {1.0f, 2.0f}) {
        InkArray<Point> points;
        points.add(Point(x, 1));
        points.add(Point(x, 2));
        group.add(Scribble(0, points));
        // The page receives the group's own element, so the scribbles to be labelled are on the
        // page before the note is added.
        page.addScribble(group.at(group.size() - 1));
    }
    const Scribble noted = TextNoteAttribute::addAttributeTo(page, group, "t");
    ASSERT_TRUE(TextNoteAttribute::getTextNoteAttribute(noted));
    EXPECT_EQ(TextNoteAttribute::getTextNoteAttribute(noted)->getText(), "t");
    // indexOf returns scribbleCount() for a scribble that is not on the page, so a smaller index
    // means it was found.
    EXPECT_LT(page.indexOf(noted), page.scribbleCount());

    // noted is never reassigned, yet it reads "u" afterwards: the copy held here shares its
    // attributes with the scribble on the page.
    TextNoteAttribute::editAttributeOn(page, noted, "u");
    EXPECT_EQ(TextNoteAttribute::getTextNoteAttribute(noted)->getText(), "u");
    // Editing never adds a note, nor touches a scribble of another page.
    InkArray<Point> points;
    points.add(Point(5, 5));
    Scribble plain(0, points);
    page.addScribble(plain);
    TextNoteAttribute::editAttributeOn(page, plain, "v");
    EXPECT_FALSE(TextNoteAttribute::getTextNoteAttribute(plain));
    Page other;
    TextNoteAttribute::editAttributeOn(other, noted, "w");
    EXPECT_EQ(TextNoteAttribute::getTextNoteAttribute(noted)->getText(), "u");

    // Removing the note also takes the scribble off the page, which is why indexOf gives the
    // not-found value below.
    TextNoteAttribute::removeAttributeFrom(page, noted);
    EXPECT_FALSE(TextNoteAttribute::getTextNoteAttribute(noted));
    EXPECT_EQ(page.indexOf(noted), page.scribbleCount());
}

// The layout is a four-byte count, then for each region four floats for the corners and four bytes
// of colour.
TEST(HighlightAttributePayload, SnapsCornersToDevicePoints) {
    Page page;
    HighlightAttribute highlights;
    EXPECT_EQ(hexOf(highlights.marshall(page)), "00 00 00 00");

    highlights.addHighlight(makeHandle<HighlightRegion>(BoundingBox(1.234f, 0.0f, 2.0f, 1.0f),
                                                        HighlightAttribute::defaultColor));
    highlights.addHighlight(
        makeHandle<HighlightRegion>(BoundingBox(0.125f, 0.0f, 1.0f, 1.0f), Color(1, 2, 3)));
    // Corners are stored as whole device points converted back to centimetres, 100 points to one
    // unit here. 1.234 becomes point 123, and 0.125 falls on 12.5 and rounds up to 13.
    const auto snapped = [](int points) {
        return hexOfFloat(static_cast<float>(points) * CoordinateTransform::_cmPerDevicePoint);
    };
    const Bytes payload = highlights.marshall(page);
    // Colour bytes are a zero followed by the components in reverse, so Color(1, 2, 3) is written
    // as 00 03 02 01.
    EXPECT_EQ(hexOf(payload), "00 00 00 02 " + snapped(123) + " " + snapped(0) + " " +
                                  snapped(200) + " " + snapped(100) + " 00 00 FF FF " +
                                  snapped(13) + " " + snapped(0) + " " + snapped(100) + " " +
                                  snapped(100) + " 00 03 02 01");

    HighlightAttribute read;
    read.demarshall(payload, 0, page);
    ASSERT_EQ(read.highlightCount(), 2);
    // Snapping loses precision: the region was added with 1.234 and comes back as 1.23.
    EXPECT_FLOAT_EQ(read.highlightAt(0)->bound().lx(), 1.23f);
    EXPECT_EQ(read.highlightAt(1)->getColor(), Color(1, 2, 3));
    EXPECT_EQ(hexOf(read.marshall(Scribble())), "");
}

TEST(HighlightAttributePayload, ShortPayloadsThrowWithoutReservingTheirCount) {
    Page page;
    HighlightAttribute read;
    // In turn: no data, a count of one without its region, a count of 0x7FFFFFFF followed by four
    // bytes, and half a count. Storage sized from the third count would exhaust memory before the
    // missing data was noticed.
    for (const char* payload : {"", "00 00 00 01", "7F FF FF FF 00 00 00 00", "00 00"}) {
        EXPECT_EQ(failureOf([&] { read.demarshall(hex(payload), 0, page); }),
                  "Error in demarshalling lumora.util.HighlightAttribute: end of file")
            << payload;
    }
    // One attribute took all the failing reads, so this also shows that none of them left a region
    // behind.
    EXPECT_EQ(read.highlightCount(), 0);
    // A box whose corners are the wrong way round is the box's own error.
    EXPECT_THROW(read.demarshall(hex("00 00 00 01 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                     "00 00 00 00 00"),
                                 0, page),
                 InkException);
}

TEST(HighlightAttribute, EditsItsRegions) {
    HighlightAttribute highlights;
    auto a = makeHandle<HighlightRegion>(BoundingBox(0, 0, 1, 1), Color::yellow);
    auto b = makeHandle<HighlightRegion>(BoundingBox(5, 5, 6, 6), Color::yellow);
    highlights.addHighlight(a);
    // Index 1 equals the current size, which is allowed and appends. With two regions in place,
    // index 3 lies beyond the size and throws.
    highlights.insertHighlightAt(b, 1);
    try {
        highlights.insertHighlightAt(b, 3);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Attempt to access HandleVector<> element at index > size()!");
    }
    // An index of -1 and a region that was never added are both ignored, so the count stays at
    // two.
    highlights.deleteHighlightAt(-1);
    highlights.removeHighlight(makeHandle<HighlightRegion>());
    EXPECT_EQ(highlights.highlightCount(), 2);

    // clone() shares the region handles and deepclone() copies the regions. Recolouring through a
    // therefore shows in the shallow copy, while the deep one stays yellow.
    const Handle<HighlightAttribute> shallow(highlights.clone());
    const Handle<HighlightAttribute> deep(highlights.deepclone());
    a->setColor(1, 2, 3);
    EXPECT_EQ(shallow->highlightAt(0)->getColor(), Color(1, 2, 3));
    EXPECT_EQ(deep->highlightAt(0)->getColor(), Color::yellow);

    // The first region, 0 to 1, lies inside this box and goes; b, from 5 to 6, is outside and
    // stays.
    highlights.removeHighlightsWithin(BoundingBox(0, 0, 2, 2));
    ASSERT_EQ(highlights.highlightCount(), 1);
    EXPECT_EQ(highlights.highlightAt(0), b);
}

TEST(InkDisplayAttributePayload, ColourWidthAndFlags) {
    Scribble scribble;
    InkDisplayAttribute display;
    // Four bytes of colour, four of signed width and one of flags. An untouched attribute has
    // width 1 and flags 0; setting colour and width turns the flags into 06.
    EXPECT_EQ(hexOf(display.marshall(scribble)), "00 00 00 00 00 00 00 01 00");
    display.setColor(1, 2, 3);
    display.setWidth(2);
    EXPECT_EQ(hexOf(display.marshall(scribble)), "00 03 02 01 00 00 00 02 06");

    struct Case {
        const char* payload;
        std::int32_t width;
        std::uint8_t flags;
    };
    // Reading is more lenient than the setters: FF FF FF FD is accepted as width -3, although
    // setWidth refuses such a value. Flags 06 and 04 are kept as read, whereas 07 comes back as 0.
    const Case cases[] = {
        {"00 03 02 01 00 00 00 02 06", 2, 6},
        {"00 00 00 00 00 00 00 01 07", 1, 0},
        {"00 00 00 00 FF FF FF FD 04", -3, 4},
    };
    for (const Case& c : cases) {
        InkDisplayAttribute read;
        read.demarshall(hex(c.payload), 0, scribble);
        EXPECT_EQ(read.getWidth(), c.width) << c.payload;
        EXPECT_EQ(read.getFlags(), c.flags) << c.payload;
        // Copies of whatever was read never fail.
        EXPECT_EQ(Handle<InkDisplayAttribute>(read.clone())->getWidth(), c.width);
    }
    InkDisplayAttribute read;
    // Colour and width are complete here; the one missing byte is the flags.
    EXPECT_EQ(failureOf([&] { read.demarshall(hex("00 03 02 01 00 00 00 02"), 0, scribble); }),
              "Error in demarshalling lumora.util.InkDisplayAttribute: end of file");
}

TEST(InkDisplayAttribute, RefusesWidthsBelowOne) {
    EXPECT_EQ(failureOf([] { InkDisplayAttribute(Color::red, 0); }),
              "Invalid width in InkDisplayAttribute: 0");
    InkDisplayAttribute display(Color::red, 3);
    // The refused call must leave the attribute as it was, so the width is still 3 afterwards.
    EXPECT_EQ(failureOf([&] { display.setWidth(-3); }), "Invalid width in InkDisplayAttribute: -3");
    EXPECT_EQ(display.getWidth(), 3);
    display.setToDefaultWidth();
    EXPECT_TRUE(display.isDefaultWidth());
    EXPECT_FALSE(display.isDefaultColor());
    EXPECT_TRUE(display.equals(makeHandle<InkDisplayAttribute>(Color::red, 1)));
}

TEST(InkDisplayAttribute, ClonesChooseBothParts) {
    InkDisplayAttribute display;
    // The source has never had a colour or width set, yet its copies behave as if both had been:
    // the deep clone has flags 6, the same value that setColor and setWidth produce in the payload
    // test.
    EXPECT_TRUE(display.getStatus());
    EXPECT_FALSE(Handle<InkDisplayAttribute>(display.clone())->getStatus());
    EXPECT_EQ(Handle<InkDisplayAttribute>(display.deepclone())->getFlags(), 6);
}

TEST(InkDisplayAttribute, WideBoundAddsHalfTheWidth) {
    InkArray<Point> points;
    points.add(Point(1, 1));
    points.add(Point(2, 3));
    Scribble scribble(0, points);
    // Without a display attribute, and also with width 1, the wide bound is the plain bound of the
    // points.
    EXPECT_FLOAT_EQ(InkDisplayAttribute::getWideBound(scribble).lx(), 1.0f);

    AttributeSet attributes;
    attributes.addAttribute(makeHandle<InkDisplayAttribute>(Color::black, 1));
    scribble.setAttributes(attributes);
    EXPECT_FLOAT_EQ(InkDisplayAttribute::getWideBound(scribble).lx(), 1.0f);

    // The set already holds a display attribute of width 1, and the later one decides the result.
    // Width 3 moves each side out by 0.01, so x from 1 to 2 becomes 0.99 to 2.01.
    attributes.addAttribute(makeHandle<InkDisplayAttribute>(Color::black, 3));
    scribble.setAttributes(attributes);
    const BoundingBox wide = InkDisplayAttribute::getWideBound(scribble);
    EXPECT_FLOAT_EQ(wide.lx(), 0.99f);
    EXPECT_FLOAT_EQ(wide.ly(), 0.99f);
    EXPECT_FLOAT_EQ(wide.ux(), 2.01f);
    EXPECT_FLOAT_EQ(wide.uy(), 3.01f);
}

TEST(BookmarkAttributePayload, TimeThenText) {
    Page page;
    // The page index counts from zero and the text from one, so index 4 gives "-page 5-".
    BookmarkAttribute bookmark(0, 4);
    EXPECT_EQ(bookmark.text(), "-page 5-");
    // Eight bytes of time come first, then the length 00 08 and the eight characters of the text.
    EXPECT_EQ(hexOf(bookmark.marshall(page)),
              "00 00 00 00 00 00 00 00 00 08 2D 70 61 67 65 20 35 2D");
    EXPECT_EQ(BookmarkAttribute().text(), "-bookmark-");

    BookmarkAttribute read;
    read.demarshall(BookmarkAttribute(7, std::string("b")).marshall(page), 0, page);
    EXPECT_EQ(read.timestamp(), 7);
    EXPECT_EQ(read.text(), "b");
    // The first payload ends inside the time; the second has the whole time but no text length.
    // Both give the same message.
    for (const char* payload : {"00 00 00 00", "00 00 00 00 00 00 00 00"}) {
        EXPECT_EQ(failureOf([&] { read.demarshall(hex(payload), 0, page); }),
                  "Error in demarshalling lumora.util.BookmarkAttribute: end of file");
    }
}

TEST(BookmarkAttribute, APageKeepsEveryBookmarkInOrder) {
    Page page;
    AttributeSet attributes = page.getAttributes();
    // Bookmarks of one class have to coexist in the set. If adding one replaced the last, the
    // count below would be 1 instead of 3.
    for (int i = 0; i < 3; ++i) {
        attributes.addAttribute(makeHandle<BookmarkAttribute>(0, i));
    }
    page.setAttributes(attributes);
    const AttributeSet bookmarks = BookmarkAttribute::getBookmarks(page);
    ASSERT_EQ(bookmarks.attributeCount(), 3);
    auto e = bookmarks.getEnumeration();
    for (int i = 0; i < 3; ++i, e.advance()) {
        EXPECT_EQ(Handle<BookmarkAttribute>(e.getItem())->text(),
                  "-page " + std::to_string(i + 1) + "-");
    }
}

TEST(LocationAttributePayload, PassesTheStreamErrorOn) {
    PageSet pageSet;
    LocationAttribute location("x");
    EXPECT_EQ(hexOf(location.marshall(pageSet)), "00 01 78");
    LocationAttribute read;
    read.demarshall(hex("00 01 78"), 0, pageSet);
    EXPECT_EQ(read.getLocation(), "x");
    // Half of the length prefix. The stream's IOException is expected unwrapped, so failureOf,
    // which catches AttributeCreationException, is not used here.
    EXPECT_THROW(read.demarshall(hex("00"), 0, pageSet), IOException);
}

TEST(LocationAttribute, SetLocationChangesTheOneAttribute) {
    PageSet pageSet;
    EXPECT_FALSE(LocationAttribute::hasLocation(pageSet));
    // A page set without a location reads as an empty string rather than failing.
    EXPECT_EQ(LocationAttribute::getLocation(pageSet), "");
    LocationAttribute::setLocation(pageSet, "a");
    // Kept from before the second setLocation so that the last check can compare handles: the
    // existing attribute is edited in place, not replaced by a new one.
    const Handle<Attribute> first =
        pageSet.getAttributes().getAttributeOfClass(LocationAttribute::className);
    LocationAttribute::setLocation(pageSet, "b");
    EXPECT_EQ(LocationAttribute::getLocation(pageSet), "b");
    EXPECT_EQ(pageSet.getAttributes().attributeCount(), 1);
    EXPECT_EQ(pageSet.getAttributes().getAttributeOfClass(LocationAttribute::className), first);
}

TEST(NotebookPropertiesAttributePayload, DescriptionThenColour) {
    PageSet pageSet;
    NotebookPropertiesAttribute properties;
    // The empty description takes 00 00, and the default colour follows in the same zero-first,
    // reversed order as in the other payloads.
    EXPECT_EQ(hexOf(properties.marshall(pageSet)), "00 00 00 FF 00 00");
    NotebookPropertiesAttribute read;
    read.demarshall(NotebookPropertiesAttribute("n", Color(1, 2, 3)).marshall(pageSet), 0, pageSet);
    EXPECT_EQ(read.getDescription(), "n");
    EXPECT_EQ(read.getColor(), Color(1, 2, 3));
    // Two bytes of description length leave two of the four colour bytes.
    EXPECT_EQ(failureOf([&] { read.demarshall(hex("00 00 00 FF"), 0, pageSet); }),
              "Error in demarshalling lumora.scrivo.NotebookPropertiesAttribute: end of file");
}

}  // namespace
}  // namespace Lumora
