/*
 * Checks the records AttributesAggregator writes and reads, byte by byte. The first record of a
 * class introduces its key and gives it the next number; later records carry just that number, a
 * length and the payload. Reading resolves the key through a registry of factories shared by all
 * aggregators, and an unregistered class becomes an UnknownAttribute or nothing. The class
 * numbering lives in each aggregator, so the order of calls within a test matters, and a separate
 * writer or reader is created wherever numbering has to start afresh.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/BookmarkAttribute.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/attributes/ScrivelloNotebookAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/attributes/UnknownAttribute.h"
#include "lumcore/attributes/tests/HexBytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using test::hex;
using test::hexOf;
using test::hexOfText;

// An unknown attribute without an original class is written under this key. It has 16 characters,
// hence the 00 10 before it in the expected records.
const std::string unknownKey = hexOfText("UnknownAttribute");

Handle<UnknownAttribute> unknown(const Bytes& payload) {
    return makeHandle<UnknownAttribute>(payload.data(), payload.length());
}

// Setting an original class makes the attribute write itself under that key, so a test can put
// arbitrary class names into an aggregator's table without registering a factory.
Handle<UnknownAttribute> unknownOfClass(const std::string& key, const Bytes& payload) {
    auto attribute = unknown(payload);
    attribute->setOriginalClass(key, 0);
    return attribute;
}

// The record of a class introduction, as the writer spells it.
std::string introduction(const std::string& key) {
    // Room for five characters and the terminator, which is enough as long as the key length fits
    // in two bytes.
    char length[8];
    std::snprintf(length, sizeof length, "%02X %02X", static_cast<unsigned>(key.size() >> 8),
                  static_cast<unsigned>(key.size() & 0xFF));
    // A 00 marker, the big-endian key length, the key and a closing 00. For "q.Q" this gives 00 00
    // 03 71 2E 51 00.
    return std::string("00 ") + length + " " + hexOfText(key) + " 00";
}

TEST(AttributesAggregatorTag, SpellsTheHeaderAndVersion) {
    AttributesAggregator aggregator;
    // The nine header characters followed by the version, 01 by default.
    EXPECT_EQ(hexOf(aggregator.attributeTag()), "5A 6F 7A 4F 72 69 76 61 32 01");
    EXPECT_STREQ(AttributesAggregator::_tagHeader, "ZozOriva2");
}

TEST(AttributesAggregatorTag, VerifiesOnlyAWholeTag) {
    struct Case {
        const char* tag;
        bool accepted;
    };
    // The refused tags are one without a version, one whose last header character differs, an
    // empty one, and one where FF announces a four-byte version but two bytes follow.
    const Case cases[] = {
        {"5A 6F 7A 4F 72 69 76 61 32 01", true},        {"5A 6F 7A 4F 72 69 76 61 32", false},
        {"5A 6F 7A 4F 72 69 76 61 33 01", false},       {"", false},
        {"5A 6F 7A 4F 72 69 76 61 32 FF 00 00", false},
    };
    for (const Case& c : cases) {
        AttributesAggregator aggregator;
        EXPECT_EQ(aggregator.verifyAttributeTag(hex(c.tag)), c.accepted) << c.tag;
        // Holds for the refused tags as well: a failed check leaves the default version in place.
        EXPECT_EQ(aggregator.version(), 1) << c.tag;
    }
    AttributesAggregator aggregator;
    // After FF the version takes four bytes, here 00 00 01 00 for 256. The aggregator adopts it
    // and writes its own tag in the same long form.
    ASSERT_TRUE(aggregator.verifyAttributeTag(hex("5A 6F 7A 4F 72 69 76 61 32 FF 00 00 01 00")));
    EXPECT_EQ(aggregator.version(), 256);
    EXPECT_EQ(hexOf(aggregator.attributeTag()), "5A 6F 7A 4F 72 69 76 61 32 FF 00 00 01 00");
}

TEST(AttributesAggregatorRecords, IntroduceAClassOnceThenReferToIt) {
    AttributesAggregator aggregator;
    const Scribble scribble;
    // The byte before the payload is its length plus one, so the single byte 7A is preceded by 02.
    // An empty payload is written as a plain 00.
    EXPECT_EQ(hexOf(aggregator.marshallScribbleAttribute(unknown(hex("7A")), scribble)),
              "00 00 10 " + unknownKey + " 00 02 7A");
    // The class is now number 1, which replaces the whole introduction.
    EXPECT_EQ(hexOf(aggregator.marshallScribbleAttribute(unknown(hex("7A")), scribble)),
              "01 02 7A");
    EXPECT_EQ(hexOf(aggregator.marshallScribbleAttribute(unknown(Bytes()), scribble)), "01 00");

    // Resetting forgets the numbering, so the next record has to introduce the class again; a
    // reference to number 1 would mean nothing to a new reader.
    aggregator.resetMarshaller();
    EXPECT_EQ(hexOf(aggregator.marshallScribbleAttribute(unknown(hex("7A")), scribble)),
              "00 00 10 " + unknownKey + " 00 02 7A");
}

TEST(AttributesAggregatorRecords, LengthsAndIdsOf255AndMoreTakeFiveAndThreeBytes) {
    AttributesAggregator aggregator;
    const Scribble scribble;
    const Bytes record = aggregator.marshallScribbleAttribute(unknown(Bytes(300)), scribble);
    // FF switches the length to four bytes, and 01 2D is 301, the 300 payload bytes plus one.
    const std::string head = "00 00 10 " + unknownKey + " 00 FF 00 00 01 2D";
    EXPECT_EQ(hexOf(record).substr(0, head.size()), head);
    // Marker and key length, key, closing 00, long length, payload.
    EXPECT_EQ(record.length(), 3 + 16 + 1 + 5 + 300u);

    // UnknownAttribute already holds number 1, so c2 to c255 receive numbers 2 to 255 and each
    // name matches its number.
    for (int i = 2; i <= 255; ++i) {
        aggregator.marshallScribbleAttribute(unknownOfClass("c" + std::to_string(i), Bytes()),
                                             scribble);
    }
    // FF introduces the long form, so 255 itself no longer fits in one byte and becomes FF 00 FF.
    // The last 00 is the empty payload. Number 254 still takes the single byte FE.
    EXPECT_EQ(
        hexOf(aggregator.marshallScribbleAttribute(unknownOfClass("c255", Bytes()), scribble)),
        "FF 00 FF 00");
    EXPECT_EQ(
        hexOf(aggregator.marshallScribbleAttribute(unknownOfClass("c254", Bytes()), scribble)),
        "FE 00");
}

TEST(AttributesAggregatorRecords, PageSetRecordsCarryTheUnknownFlagUnlessVersionIsZero) {
    PageSet pageSet;
    const auto location = makeHandle<LocationAttribute>("x");
    const std::string intro = introduction(LocationAttribute::className);

    AttributesAggregator current;
    // Page set records have one more byte between the class and the length: 00 for a known
    // attribute and 01 for an unknown one. The 04 after it is the three payload bytes plus one.
    EXPECT_EQ(hexOf(current.marshallPageSetAttribute(location, pageSet)),
              intro + " 00 04 00 01 78");
    EXPECT_EQ(hexOf(current.marshallPageSetAttribute(unknown(hex("7A")), pageSet)),
              introduction("UnknownAttribute") + " 01 02 7A");

    AttributesAggregator old;
    // Accepting a version 0 tag changes how this aggregator writes: the flag byte is left out and
    // the length follows the introduction directly.
    ASSERT_TRUE(old.verifyAttributeTag(hex("5A 6F 7A 4F 72 69 76 61 32 00")));
    const Bytes record = old.marshallPageSetAttribute(location, pageSet);
    EXPECT_EQ(hexOf(record), intro + " 04 00 01 78");

    AttributesAggregator reader;
    // The reader needs the same tag first, because the record itself does not tell whether the
    // flag byte is present.
    ASSERT_TRUE(reader.verifyAttributeTag(hex("5A 6F 7A 4F 72 69 76 61 32 00")));
    const Handle<LocationAttribute> read(reader.demarshallPageSetAttribute(record, pageSet));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getLocation(), "x");
}

TEST(AttributesAggregatorRecords, UnregisteredClassesAreKeptOnlyWhenAskedFor) {
    const Bytes record = hex(introduction("x.y.Z") + " 02 7A");
    Scribble scribble;

    AttributesAggregator dropping(false);
    EXPECT_TRUE(dropping.demarshallScribbleAttribute(record, scribble).isNull());
    // Number 1 refers to the class introduced by the record just dropped. Later references to it
    // are dropped too, without an error.
    EXPECT_TRUE(dropping.demarshallScribbleAttribute(hex("01 02 7A"), scribble).isNull());

    AttributesAggregator keeping;
    const Handle<UnknownAttribute> kept(keeping.demarshallScribbleAttribute(record, scribble));
    ASSERT_TRUE(kept);
    EXPECT_EQ(hexOf(kept->data()), "7A");
    EXPECT_STREQ(kept->getAttributeName(), "x.y.Z");

    // Written back under its own class, so the next reader that knows the
    // class gets it again.
    AttributesAggregator writer;
    EXPECT_EQ(hexOf(writer.marshallScribbleAttribute(kept, scribble)), hexOf(record));
    // The clone keeps the original class, so the writer recognises x.y.Z as number 1 instead of
    // introducing UnknownAttribute.
    EXPECT_EQ(hexOf(writer.marshallScribbleAttribute(kept->clone(), scribble)), "01 02 7A");
}

TEST(AttributesAggregatorRecords, KeysTheClassTableCannotHoldStayUnknownAttribute) {
    AttributesAggregator reader;
    Scribble scribble;
    // The key is the two bytes 41 FF, the second of which is not ASCII. The record is otherwise
    // well formed, so its payload is still read.
    const Handle<Attribute> read =
        reader.demarshallScribbleAttribute(hex("00 00 02 41 FF 00 02 7A"), scribble);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->getAttributeName(), "UnknownAttribute");
    AttributesAggregator writer;
    writer.marshallScribbleAttribute(read, scribble);
    // The table is a four-byte count followed by each key with its two-byte length. Its single
    // entry shows that the attribute was written under UnknownAttribute and not under the unusable
    // key.
    EXPECT_EQ(hexOf(writer.marshallRandomAccessData()), "00 00 00 01 00 10 " + unknownKey);
}

TEST(AttributesAggregatorRecords, EveryUnknownAttributeReadStaysOnItsHolder) {
    AttributesAggregator reader;
    Scribble scribble;
    AttributeSet set;
    // Both handles refer to the same C++ class but to different original classes. If the set
    // treated them as duplicates, the first one's data would be lost when the holder is saved
    // again.
    set.addAttribute(
        reader.demarshallScribbleAttribute(hex(introduction("a.A") + " 02 01"), scribble));
    set.addAttribute(
        reader.demarshallScribbleAttribute(hex(introduction("b.B") + " 02 02"), scribble));
    EXPECT_EQ(set.attributeCount(), 2);
}

TEST(AttributesAggregatorRecords, UnknownIdsAndEmptyRecordsReadAsNothing) {
    AttributesAggregator aggregator;
    Scribble scribble;
    // Number 5 was never introduced here. This and an empty record give a null handle, not an
    // exception.
    EXPECT_TRUE(aggregator.demarshallScribbleAttribute(hex("05 02 7A"), scribble).isNull());
    EXPECT_TRUE(aggregator.demarshallScribbleAttribute(Bytes(), scribble).isNull());
    // The rest of the file is unaffected.
    EXPECT_TRUE(aggregator.demarshallScribbleAttribute(hex(introduction("q.Q") + " 00"), scribble));
    // q.Q was given number 1, so the failed lookup of number 5 used up no number.
    EXPECT_TRUE(aggregator.demarshallScribbleAttribute(hex("01 00"), scribble));
}

TEST(AttributesAggregatorRecords, TruncatedRecordsNameTheirOperation) {
    // A complete introduction with nothing after it, and one that announces 16 key characters but
    // supplies two.
    const Bytes cut = hex(introduction("UnknownAttribute"));
    const Bytes cutInKey = hex("00 00 10 55 6E");
    PageSet pageSet;
    Page page;
    Scribble scribble;
    // Takes any callable, since the three demarshall methods have different holders. An exception
    // other than FileFormatException escapes and fails the test.
    auto message = [](auto&& read) {
        try {
            read();
        } catch (const FileFormatException& e) {
            return e.getMessage();
        }
        return std::string("nothing thrown");
    };
    for (const Bytes& record : {cut, cutInKey}) {
        // A new aggregator for each call keeps a class introduced by one truncated record from
        // influencing the next read.
        AttributesAggregator a;
        EXPECT_EQ(message([&] { a.demarshallPageSetAttribute(record, pageSet); }),
                  "Error in AttributesAggregator::demarshallPageSetAttributes()");
        AttributesAggregator b;
        EXPECT_EQ(message([&] { b.demarshallPageAttribute(record, page); }),
                  "Error in AttributesAggregator::demarshallPageAttributes()");
        AttributesAggregator c;
        EXPECT_EQ(message([&] { c.demarshallScribbleAttribute(record, scribble); }),
                  "Error in AttributesAggregator::demarshallScribbleAttributes()");
    }
    // A payload the attribute cannot read is reported the same way.
    AttributesAggregator d;
    // Length 03 means two payload bytes, and two are present, so the record is intact. The display
    // attribute needs nine, and it is its own read that fails.
    const Bytes shortDisplay = hex(introduction(InkDisplayAttribute::className) + " 03 00 00");
    EXPECT_EQ(message([&] { d.demarshallScribbleAttribute(shortDisplay, scribble); }),
              "Error in AttributesAggregator::demarshallScribbleAttributes()");
}

TEST(AttributesAggregatorRandomAccess, PrimesIdsForReadingAndWriting) {
    AttributesAggregator writer;
    Page page;
    Scribble scribble;
    writer.marshallPageAttribute(makeHandle<HighlightAttribute>(), page);
    writer.marshallScribbleAttribute(makeHandle<InkDisplayAttribute>(), scribble);
    // The table lists the keys in numbering order, so the highlight becomes class 1 and the ink
    // display class 2 for whoever reads it.
    const Bytes table = writer.marshallRandomAccessData();
    EXPECT_EQ(hexOf(table), "00 00 00 02 00 1E " + hexOfText(HighlightAttribute::className) +
                                " 00 1F " + hexOfText(InkDisplayAttribute::className));

    AttributesAggregator reader;
    reader.resetDemarshaller();
    reader.interpretRandomAccessData(table);
    // Class 2 is used without an introduction, which works because the table was read first. 0A is
    // the nine payload bytes plus one.
    const Handle<InkDisplayAttribute> display(
        reader.demarshallScribbleAttribute(hex("02 0A 00 03 02 01 00 00 00 02 06"), scribble));
    ASSERT_TRUE(display);
    EXPECT_EQ(display->getWidth(), 2);
    EXPECT_TRUE(
        Handle<HighlightAttribute>(reader.demarshallPageAttribute(hex("01 05 00 00 00 00"), page)));
    // An introduction of a class in the table finds it rather than adding one.
    EXPECT_TRUE(Handle<HighlightAttribute>(reader.demarshallPageAttribute(
        hex(introduction(HighlightAttribute::className) + " 05 00 00 00 00"), page)));
    // Had the introduction above added a second highlight entry, number 3 would now exist.
    EXPECT_TRUE(reader.demarshallScribbleAttribute(hex("03 00"), scribble).isNull());

    // Writing on with the same aggregator keeps the file's IDs.
    EXPECT_EQ(hexOf(reader.marshallScribbleAttribute(makeHandle<InkDisplayAttribute>(), scribble))
                  .substr(0, 5),
              "02 0A");
    // A class missing from the table gets the next free number, 3, and is added at its end.
    reader.marshallPageSetAttribute(makeHandle<LocationAttribute>(), PageSet());
    // In spaced hex the four-byte count takes 11 characters, so the replacement turns a count of 2
    // into 3 and leaves the old entries untouched.
    EXPECT_EQ(hexOf(reader.marshallRandomAccessData()),
              hexOf(table).replace(0, 11, "00 00 00 03") + " 00 1F " +
                  hexOfText(LocationAttribute::className));
}

TEST(AttributesAggregatorRandomAccess, ADamagedCountEndsWithTheData) {
    AttributesAggregator reader;
    // The count claims 0x7FFFFFFF entries but one follows. Reading has to stop with an error when
    // the data ends instead of working through the claimed number.
    EXPECT_THROW(reader.interpretRandomAccessData(hex("7F FF FF FF 00 01 41")), IOException);
}

// Counts how often it is asked for an attribute, which reveals which of two factories registered
// under the same key was used.
class CountingFactory : public AggregatableAttributeFactory {
public:
    explicit CountingFactory(int tag) : tag(tag) {}
    const char* getAttributeName() const override { return "test.Reregistered"; }
    Handle<AggregatableAttribute> createAttribute() override {
        ++made;
        return makeHandle<UnknownAttribute>();
    }
    int tag;
    int made = 0;
};

TEST(AttributesAggregatorRegistry, TheLastRegistrationWins) {
    // The registry hands back the address of the registered object, as the last check shows, so
    // the factories must outlive this test and are static.
    static CountingFactory first(1);
    static CountingFactory second(2);
    const Bytes record = hex(introduction("test.Reregistered") + " 00");
    Scribble scribble;

    AttributesAggregator::registerAttribute(first);
    AttributesAggregator a;
    EXPECT_TRUE(a.demarshallScribbleAttribute(record, scribble));
    AttributesAggregator::registerAttribute(second);
    // A new aggregator, so its class table holds nothing resolved while the first factory was
    // registered.
    AttributesAggregator b;
    EXPECT_TRUE(b.demarshallScribbleAttribute(record, scribble));
    // Still 1 after the second read: the replaced factory is not asked again.
    EXPECT_EQ(first.made, 1);
    EXPECT_EQ(second.made, 1);
    EXPECT_EQ(AttributesAggregator::findFactory("test.Reregistered"), &second);
}

TEST(AttributesAggregatorRegistry, TheLibraryRegistersItsFactoriesAtLoad) {
    // Nothing is registered by this test, so the lookups succeed just because the library did it
    // before the tests ran.
    for (const char* key : {BookmarkAttribute::className, HighlightAttribute::className,
                            InkDisplayAttribute::className, ScrivelloNotebookAttribute::className,
                            LocationAttribute::className, NotebookPropertiesAttribute::className,
                            TextNoteAttribute::className}) {
        EXPECT_NE(AttributesAggregator::findFactory(key), nullptr) << key;
    }
    // UnknownAttribute is the fallback for keys without a factory and has none itself.
    EXPECT_EQ(AttributesAggregator::findFactory(UnknownAttribute::className), nullptr);
}

}  // namespace
}  // namespace Lumora
