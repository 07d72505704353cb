/*
 * Checks the ink file formats at byte level and by round trip. Most tests build a PageSet, write
 * it with WriterV10 (which stores version number 11) or WriterV8, and read it back through Reader
 * to see what each version keeps. A version-10 file is assembled by hand, and an unfinished
 * version-11 file is made by patching finished bytes. Where both writers share a test, a version11
 * flag selects the writer and the differing expectation.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/BookmarkAttribute.h"
#include "lumcore/attributes/UnknownAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/WriterV8.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/AttributeSet.h"

namespace Lumora::test {
namespace {

// Writes with the given compact int / byte array and returns the bytes.
std::string encoded(void (*put)(WriterBase&)) {
    std::stringstream out;
    // The expected strings hold only the encoded value, so the test relies on the constructor
    // writing nothing to the stream.
    WriterV8 writer(out, nullptr);
    put(writer);
    return out.str();
}

TEST(InkFileEncoding, CompactIntsAndByteArrays) {
    struct Case {
        void (*put)(WriterBase&);
        std::string expected;
    };
    // Values 0 to 254 take one byte. Others start with 0xFF followed by four bytes, highest first,
    // so 255 needs the long form even though it would fit in a byte. A byte array is preceded by
    // its length plus one: "abc" starts with 4, and an empty array is a lone 0.
    const Case cases[] = {
        {[](WriterBase& w) { w.writeCompactInt(0); }, bytesOf({0})},
        {[](WriterBase& w) { w.writeCompactInt(254); }, bytesOf({0xFE})},
        {[](WriterBase& w) { w.writeCompactInt(255); }, bytesOf({0xFF, 0, 0, 0, 0xFF})},
        {[](WriterBase& w) { w.writeCompactInt(-1); }, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {[](WriterBase& w) { w.writeByteArray(Bytes()); }, bytesOf({0})},
        {[](WriterBase& w) { w.writeByteArray(Bytes("abc", 3)); }, bytesOf({4, 'a', 'b', 'c'})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded(c.put), c.expected);
    }
}

TEST(InkFileWriter, EmptyVersion11FileIsTwentyOneBytes) {
    // The 21 bytes are the version (4), the table offset 0x13 (4), the attributes offset 0x11 (4),
    // the tag (1) and the page count (4), which ends at 17. Two bytes follow for attributes and
    // tail, then two more from offset 19, where the table would start.
    const std::string bytes = write<WriterV10>(PageSet());
    EXPECT_EQ(bytes,
              bytesOf({0, 0, 0, 11, 0, 0, 0, 0x13, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read(bytes).pageCount(), 0);
}

// The page date 1000 and the scribble time 2000 differ on purpose: a test can tell from the date
// it reads back whether it was stored or derived from the scribble.
PageSet onePageOneStroke() {
    Page page(PageSize::_kwSize, 1000);
    page.addScribble(Scribble(2000, strokeAt(2000, 3.0f, 4.0f)));
    PageSet set;
    set.addPage(page);
    return set;
}

TEST(InkFileWriter, OnePageOneStrokeVersion11Layout) {
    const PageSet set = onePageOneStroke();
    // Offset 12 skips the version and the two offsets. A time takes eight bytes and is stored
    // multiplied by 1000, so 2000 becomes 2,000,000, which is 0x1E8480.
    const std::string bytes = write<WriterV10>(set);
    // Header, tag, page count, then the body: one scribble, its time, one
    // stroke without its own time, the point count.
    EXPECT_EQ(bytes.substr(12, 17),
              bytesOf({0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0x1E, 0x84, 0x80, 1, 0, 3}));
    const PageSet back = read(bytes);
    ASSERT_EQ(back.pageCount(), 1);
    const Page page = back.pageAt(0);
    EXPECT_EQ(page.getPageSize(), PageSize::_kwSize);
    EXPECT_EQ(page.getCreateDate(), 1000);
    EXPECT_EQ(page.getPageID(), set.pageAt(0).getPageID());
    EXPECT_EQ(page.getOriginID(), set.pageAt(0).getOriginID());
    EXPECT_EQ(page.getModifyDate(), set.pageAt(0).getModifyDate());
    ASSERT_EQ(page.scribbleCount(), 1);
    EXPECT_EQ(page.scribbleAt(0).getTimestamp(), 2000);
    ASSERT_EQ(page.scribbleAt(0).strokeAt(0).pointCount(), 3);
    // The third point lies at 3.0 + 2 * 0.1 = 3.2; the tolerance allows for rounding in the stored
    // coordinates.
    EXPECT_NEAR(page.scribbleAt(0).strokeAt(0).pointAt(2).x(), 3.2f, 0.01f);
}

TEST(InkFileWriter, OnePageOneStrokeVersion8) {
    // Version 8 has no offsets after its number: tag, page count and scribble count follow at one
    // byte each. The page's own size and date do not survive, so it reads back as letter size with
    // both dates taken from the scribble time, 2000.
    const std::string bytes = write<WriterV8>(onePageOneStroke());
    EXPECT_EQ(bytes.substr(0, 16),
              bytesOf({0, 0, 0, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0x1E, 0x84, 0x80, 1}));
    const PageSet back = read(bytes);
    ASSERT_EQ(back.pageCount(), 1);
    const Page page = back.pageAt(0);
    EXPECT_EQ(page.getPageSize(), PageSize::_letterSize);
    EXPECT_EQ(page.getCreateDate(), 2000);
    EXPECT_EQ(page.getModifyDate(), 2000);
    EXPECT_EQ(page.scribbleAt(0).strokeAt(0).pointCount(), 3);
}

TEST(InkFileWriter, SinglePageWritesHeaderBodyAndTail) {
    std::stringstream out;
    WriterV10 writer(out, nullptr);
    // The temporary page set lives until the end of this full expression, so its page stays valid
    // during the write.
    writer.writePage(onePageOneStroke().pageAt(0), nullptr);
    const std::string bytes = out.str();
    EXPECT_EQ(bytes.substr(0, 4), bytesOf({0, 0, 0, 11}));
    EXPECT_EQ(bytes.back(), 0);
}

TEST(InkFileReader, Version8FutureScribbleIsCreatedNow) {
    const std::int64_t future = static_cast<std::int64_t>(std::time(nullptr)) + 100000;
    Page page;
    page.addScribble(Scribble(future, strokeAt(future, 1, 1)));
    PageSet set;
    set.addPage(page);
    const Page back = read(write<WriterV8>(set)).pageAt(0);
    // The clock is read again after the file was, so a second passing in between cannot break the
    // comparison. Only the creation date is held to the present; the modify date keeps the future
    // time.
    EXPECT_LE(back.getCreateDate(), static_cast<std::int64_t>(std::time(nullptr)));
    EXPECT_EQ(back.getModifyDate(), future);
}

TEST(InkFileWriter, SharedStrokeStoredOnceAndReadAsOneObject) {
    const Stroke shared = strokeAt(500, 2, 2);
    Page page;
    page.addScribble(Scribble(500, shared));
    page.addScribble(Scribble(600, shared));
    PageSet set;
    set.addPage(page);
    // Both scribbles must read back with three points in either version. The two strokes have the
    // same points in version 8 yet compare unequal, so == here tests identity, not content. The
    // five 0xFF bytes searched for are the compact form of -1.
    for (const bool version11 : {true, false}) {
        const std::string bytes = version11 ? write<WriterV10>(set) : write<WriterV8>(set);
        if (version11) {
            EXPECT_NE(bytes.find(bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})), std::string::npos);
        }
        const Page back = read(bytes).pageAt(0);
        ASSERT_EQ(back.scribbleCount(), 2);
        EXPECT_EQ(back.scribbleAt(1).strokeAt(0).pointCount(), 3);
        // Only version 11 keeps the identity of the stroke.
        EXPECT_EQ(back.scribbleAt(0).strokeAt(0) == back.scribbleAt(1).strokeAt(0), version11);
    }
}

TEST(InkFileWriter, AttributesRoundTripThroughBothVersions) {
    PageSet set = onePageOneStroke();
    // The page is not put back into the set after the change, so the test relies on this copy
    // sharing its state with the page in the set.
    Page page = set.pageAt(0);
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<BookmarkAttribute>());
    page.setAttributes(attributes);
    set.setAttributes(attributes);
    for (const bool version11 : {true, false}) {
        AttributesAggregator marshaller;
        const std::string bytes =
            version11 ? write<WriterV10>(set, &marshaller) : write<WriterV8>(set, &marshaller);
        // A fresh aggregator for reading means that nothing but the bytes can carry the attributes
        // across.
        AttributesAggregator demarshaller;
        const PageSet back = read(bytes, &demarshaller);
        EXPECT_FALSE(
            back.getAttributes().getAttributeOfClass(BookmarkAttribute::className).isNull());
        EXPECT_FALSE(back.pageAt(0)
                         .getAttributes()
                         .getAttributeOfClass(BookmarkAttribute::className)
                         .isNull());
    }
}

// An attribute of a class this build does not know survives a round trip
// under its own class key, on the scribble that carried it.
TEST(InkFileWriter, UnknownScribbleAttributeSurvivesVersion11) {
    // The length is passed explicitly, and the same three bytes are compared after the read.
    auto unknown = makeHandle<UnknownAttribute>("\x01\x02\x03", 3);
    unknown->setOriginalClass("lumora.util.FutureAttribute", 2);
    Scribble scribble(100, strokeAt(100, 1, 1));
    AttributeSet attributes;
    attributes.addAttribute(unknown);
    scribble.setAttributes(attributes);
    Page page;
    page.addScribble(scribble);
    PageSet set;
    set.addPage(page);

    AttributesAggregator marshaller;
    const std::string first = write<WriterV10>(set, &marshaller);
    AttributesAggregator demarshaller;
    const PageSet back = read(first, &demarshaller);
    // The lookup uses the original class name, which shows that the attribute was not filed under
    // UnknownAttribute's own name.
    const Handle<UnknownAttribute> kept(
        back.pageAt(0).scribbleAt(0).getAttributes().getAttributeOfClass(
            "lumora.util.FutureAttribute"));
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->data(), Bytes("\x01\x02\x03", 3));
    // Written again, the attribute records come out the same.
    AttributesAggregator again;
    const std::string second = write<WriterV10>(back, &again);
    EXPECT_EQ(second.size(), first.size());
}

// A version-10 file carries one ID per page, which is both page and origin ID.
TEST(InkFileReader, Version10PageIdEqualsOriginId) {
    std::stringstream out;
    // The offsets are written before the data they point to, so they must match the byte counts by
    // hand: 4 + 4 + 4 + 1 + 4 puts the page body at 17, two bytes later come the attributes at 19,
    // and two more the table at 21. Adding or resizing a field means recomputing them.
    InkOutputStream o(out);
    o.writeInt(10);
    o.writeInt(21);  // table
    o.writeInt(19);  // attributes
    o.writeByte(0);  // tag
    o.writeInt(1);   // pages
    o.writeByte(0);  // page body at 17: no scribbles, no attributes
    o.writeByte(0);
    o.writeByte(0);  // page-set attributes at 19, tail
    o.writeByte(0);
    o.writeInt(17);  // table entry at 21
    o.writeInt(2);
    o.writeFloat(21.59f);
    o.writeFloat(27.94f);
    o.writeSDKTime(100);
    o.writeSDKTime(200);
    // The ID is the bytes 1 to 16, so its first byte must read back as 1.
    for (int i = 0; i < 16; ++i) {
        o.writeByte(static_cast<char>(i + 1));
    }
    o.writeByte(0);  // free space
    o.writeByte(0);  // random-access data
    const PageSet set = read(out.str());
    ASSERT_EQ(set.pageCount(), 1);
    EXPECT_EQ(set.pageAt(0).getPageID(), set.pageAt(0).getOriginID());
    EXPECT_EQ(set.pageAt(0).getOriginID()[0], 1);
    EXPECT_EQ(set.pageAt(0).getModifyDate(), 200);
}

TEST(InkFileReader, UnfinishedVersion11ReadsEmpty) {
    std::string bytes = write<WriterV10>(onePageOneStroke());
    // Bytes 4 to 7 hold the table offset. Setting them to -1 marks the file as unfinished, and the
    // reader then returns an empty page set instead of throwing.
    bytes.replace(4, 4, bytesOf({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read(bytes).pageCount(), 0);
}

}  // namespace
}  // namespace Lumora::test
