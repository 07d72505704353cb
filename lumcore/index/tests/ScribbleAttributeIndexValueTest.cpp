/*
 * Exercises the value that holds the entries of one page set, ordered by page and then by location
 * as scribbles are updated. Many tests feed it labels directly, with no page set attached, and
 * compare the resulting order as "page:text" strings. Others attach and detach it, where the
 * number of attachments decides when entries lose their page set. The last group writes a type map
 * and blocks of entries and reads them back; the map has to be read first, because records name
 * their class by a number in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/index/tests/IndexTestSupport.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using namespace indextest;

// Scribble locations are scribble positions, as in a notebook.
class TestIndexValue : public PlainIndexValue {
public:
    TestIndexValue() : PlainIndexValue("test.index.Value") {}
    // The copy starts without entries and builds its own when it is first attached to a page set.
    Handle<Attribute> clone() override { return makeHandle<TestIndexValue>(*this); }
};

// Puts page and text in one string, so a single comparison covers order, page numbers and count.
std::vector<std::string> describe(const TestIndexValue& value) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < value.size(); ++i) {
        const auto e = value.entryAt(i);
        out.push_back(std::to_string(e->getPageNumber()) + ":" + e->getText());
    }
    return out;
}

class IndexValueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTestFactories(); }

    // Labels at (page 1, location 5) and (page 2, location 0).
    void fillTwo() {
        value->updateScribble(Bytes(), labelled(10, {toDo("a")}), 1, 5);
        value->updateScribble(Bytes(), labelled(11, {toDo("b")}), 2, 0);
    }

    Handle<TestIndexValue> value = makeHandle<TestIndexValue>();
};

// The entries are at (1,5) and (2,0), numbered 0 and 1. Key (1,6) falls between them and gives 1,
// while (2,1) is past both and gives the size, 2. The page outranks the location, so (0,9) still
// gives 0.
TEST_F(IndexValueTest, IndexForFindsFirstEntryNotBeforeTheKey) {
    EXPECT_EQ(value->indexFor(0, 0), 0);
    fillTwo();
    struct Case {
        std::int32_t page, location, expected;
    };
    for (const Case c : {Case{1, 5, 0}, Case{1, 6, 1}, Case{3, 0, 2}, Case{0, 9, 0}, Case{1, 0, 0},
                         Case{2, 0, 1}, Case{2, 1, 2}}) {
        EXPECT_EQ(value->indexFor(c.page, c.location), c.expected) << c.page << "/" << c.location;
    }
}

// Six different locations with two labels each make 12 entries. Locations 0, 1 and 2 fill 0 to 5,
// so location 4 starts at 6, the first of its pair, and the absent location 5 leads to location 7
// at 8.
TEST_F(IndexValueTest, IndexForStepsWithinALongPageRun) {
    for (std::int32_t location : {0, 1, 1, 2, 4, 4, 4, 7, 9}) {
        value->updateScribble(Bytes(), labelled(1, {toDo("x"), keyword("y")}), 3, location);
    }
    // Each location's second update replaces the first.
    ASSERT_EQ(value->size(), 12);
    EXPECT_EQ(value->indexFor(3, 4), 6);
    EXPECT_EQ(value->indexFor(3, 5), 8);
    EXPECT_EQ(value->indexFor(3, 10), 12);
    EXPECT_EQ(value->indexFor(2, 100), 0);
}

TEST_F(IndexValueTest, LabelsOfOneScribbleSitSideBySideInAttributeOrder) {
    fillTwo();
    // Location 7 on page 1 lies after a at location 5 and before b on page 2, so both new entries
    // go between them.
    value->updateScribble(Bytes(), labelled(5, {keyword("k"), toDo("t", 1234)}), 1, 7);
    EXPECT_EQ(describe(*value), (std::vector<std::string>{"1:a", "1:k", "1:t", "2:b"}));
    const auto dated = Handle<DatedLabelAttributeIndexEntry>(value->entryAt(2));
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->getDate(), 1234);
    // The time comes from the scribble, 5, and is separate from the date 1234 that the label
    // itself carries.
    EXPECT_EQ(dated->getTimestamp(), 5);
    EXPECT_EQ(value->getEntry(keywordName, 1, 7), value->entryAt(1));
    EXPECT_EQ(value->indexOfFirstEntry(keywordName, 1), 1);
    EXPECT_EQ(value->indexOfFirstEntry(keywordName, 2), -1);
}

TEST_F(IndexValueTest, UnregisteredClassesAddNothing) {
    value->updateScribble(Bytes(), labelled(1, {makeHandle<TestUnindexed>("u")}), 0, 0);
    EXPECT_EQ(value->size(), 0);
    const Bytes map = value->marshallTypeMap();
    // Four zero bytes are a class count of 0: a class without a factory does not get a number
    // either.
    EXPECT_EQ(std::string(map.data(), map.length()), std::string(4, '\0'));
}

TEST_F(IndexValueTest, TypeNumbersFollowFirstUse) {
    value->updateScribble(Bytes(), labelled(1, {keyword("k")}), 0, 0);
    value->updateScribble(Bytes(), labelled(1, {toDo("t")}), 0, 1);
    // An update without labels removes the entries at that place.
    value->updateScribble(Bytes(), labelled(1, {}), 0, 0);
    value->updateScribble(Bytes(), labelled(1, {}), 0, 1);
    EXPECT_EQ(value->size(), 0);
    // The class keys used stay numbered after their entries are gone.
    BytesStream sink;
    // The expected bytes are the class count, then the keys in order of first use: keyword is
    // number 0 and the to-do 1. Records refer to classes by these numbers, so removing entries
    // must not renumber them.
    InkOutputStream out(sink);
    out.writeInt(2);
    out.writeUTF(keywordName);
    out.writeUTF(TestToDo::className);
    const Bytes expected = sink.getBytes();
    const Bytes map = value->marshallTypeMap();
    EXPECT_EQ(std::string(map.data(), map.length()),
              std::string(expected.data(), expected.length()));
}

TEST_F(IndexValueTest, UpdateScribbleTellsDeletionsThenAdditions) {
    fillTwo();
    const auto listener = makeHandle<RecordingListener>();
    value->addListener(listener);
    // Taken before the update, because b is no longer in the value afterwards; the pointer serves
    // for comparison alone.
    ScribbleAttributeIndexEntry* old = value->entryAt(1).get();
    value->updateScribble(Bytes(), labelled(11, {keyword("c"), toDo("d")}), 2, 0);
    ASSERT_EQ(listener->notices.size(), 3U);
    EXPECT_EQ(listener->notices[0].kind, 'd');
    // The position is the one b had before it was removed.
    EXPECT_EQ(listener->notices[0].position, 1);
    EXPECT_EQ(listener->notices[0].entry, old);
    EXPECT_EQ(listener->notices[1].kind, 'a');
    EXPECT_EQ(listener->notices[2].kind, 'a');
    EXPECT_EQ(describe(*value), (std::vector<std::string>{"1:a", "2:c", "2:d"}));
    value->removeListener(listener);
}

TEST_F(IndexValueTest, AttachCountsAndOnlyLastDetachReleasesEntries) {
    PageSet pageSet;
    Page page;
    page.addScribble(labelled(1, {toDo("a")}));
    pageSet.addPage(page);
    value->addIndex(pageSet);
    value->updatePage(page, 0);
    const auto entry = value->entryAt(0);
    // The second attachment means that the first removeIndex leaves the page set reachable, and
    // the next one cuts it off.
    value->addIndex(pageSet);
    value->removeIndex();
    EXPECT_EQ(value->getPageSet(), pageSet);
    EXPECT_EQ(entry->getPage(), page);
    EXPECT_EQ(entry->getScribbleNumber(), 0);
    value->removeIndex();
    EXPECT_THROW(value->getPageSet(), ScribbleAttributeIndexException);
    EXPECT_THROW(entry->getPage(), ScribbleAttributeIndexException);
    EXPECT_THROW(entry->getLocationName(), ScribbleAttributeIndexException);
    // Detaching keeps the entries and their count; what goes is the way from them to the page set.
    // The value then reports an empty location name, while its entry throws.
    EXPECT_EQ(value->size(), 1);
    EXPECT_EQ(value->getLocationName(), "");
}

TEST_F(IndexValueTest, CopyRebuildsAtFirstAttachAndPendingPagesApply) {
    PageSet pageSet;
    Page page;
    page.addScribble(labelled(1, {toDo("a"), keyword("b")}));
    pageSet.addPage(Page());
    pageSet.addPage(page);
    // Gives the original entries that the copy must not carry over. They would read "1:a" and
    // "2:b", whereas rebuilding from the page set gives "1:a" and "1:b".
    fillTwo();
    const auto copy = Handle<TestIndexValue>(value->clone());
    EXPECT_EQ(copy->size(), 0);
    copy->addIndex(pageSet);
    EXPECT_EQ(describe(*copy), (std::vector<std::string>{"1:a", "1:b"}));
    copy->removeIndex();

    auto fresh = makeHandle<TestIndexValue>();
    // Pages noted before there is a page set wait until addIndex, which finds their numbers,
    // indexes those that belong to the set and empties the list.
    fresh->pendingPages().add(page);
    fresh->pendingPages().add(Page());  // not in the page set
    fresh->addIndex(pageSet);
    EXPECT_EQ(describe(*fresh), (std::vector<std::string>{"1:a", "1:b"}));
    EXPECT_EQ(fresh->pendingPages().size(), 0);
    fresh->removeIndex();
}

// Entries are the same when class, page, location and time agree. Here a and b match although one
// is dated and their texts differ, while c is at location 3 instead of 2.
TEST(IndexEntryTest, SameAsIgnoresTextAndDatedEntryIgnoresUndatedLabels) {
    const auto a = makeHandle<DatedLabelAttributeIndexEntry>(0, "k", 1, 2, 3, "one");
    const auto b = makeHandle<LabelAttributeIndexEntry>(0, "k", 1, 2, 3, "two");
    const auto c = makeHandle<LabelAttributeIndexEntry>(0, "k", 1, 3, 3, "one");
    EXPECT_TRUE(a->isSameAs(b));
    EXPECT_FALSE(a->isSameAs(c));
    EXPECT_FALSE(a->isSameAs(Handle<ScribbleAttributeIndexEntry>()));
    // A keyword has no date to offer, so the entry keeps date 0, and its text stays as it was
    // made.
    a->initializeEntry(keyword("kw"), PageSet());
    EXPECT_EQ(a->getDate(), 0);
    EXPECT_EQ(a->getText(), "one");
}

// Writes one entry record by hand.
void writeRecord(InkOutputStream& out, std::int32_t type, std::int32_t page, std::int32_t location,
                 const std::string& text, const Bytes& payload) {
    // The fixed part takes 26 bytes: four each for type, page and location, eight for the time,
    // two for the text length and four for the payload length.
    out.writeInt(type);
    out.writeInt(page);
    out.writeInt(location);
    out.writeSDKTime(77);
    out.writeUTF(text);
    out.writeInt(static_cast<std::int32_t>(payload.length()));
    out.write(payload);
}

TEST_F(IndexValueTest, BlocksRoundTripIntoAFreshValue) {
    fillTwo();
    value->updateScribble(Bytes(), labelled(5, {keyword("k"), toDo("t", 99)}), 1, 7);
    const Bytes page2 = value->marshallEntries(2);
    EXPECT_EQ(page2.length(), 26U + 1U + 8U);  // the text "b", a dated payload
    EXPECT_EQ(value->marshallEntries(0).length(), 0U);

    auto fresh = makeHandle<TestIndexValue>();
    std::vector<ScribbleAttributeIndexEntryFactory*> factories;
    fresh->demarshallTypeMap(value->marshallTypeMap(), factories);
    ASSERT_EQ(factories.size(), 2U);
    // The factory is shared by the tests, so its counter is compared by difference. The to-dos a,
    // b and t make three; the keyword k goes through another factory.
    const int made = toDoFactory.made;
    // Page 2 is read ahead of page 1 to show that the order of blocks does not affect the order of
    // entries.
    fresh->demarshallEntries(page2, factories);
    fresh->demarshallEntries(value->marshallEntries(1), factories);
    EXPECT_EQ(toDoFactory.made, made + 3);
    EXPECT_EQ(describe(*fresh), describe(*value));
    for (std::int32_t i = 0; i < value->size(); ++i) {
        // The strings compared above leave out class, location and time, which this check covers.
        EXPECT_TRUE(fresh->entryAt(i)->isSameAs(value->entryAt(i))) << i;
    }
    EXPECT_EQ(Handle<DatedLabelAttributeIndexEntry>(fresh->entryAt(2))->getDate(), 99);
}

TEST_F(IndexValueTest, BlockEntriesGoAheadOfThatPagesEntries) {
    value->updateScribble(Bytes(), labelled(1, {keyword("old")}), 1, 0);
    std::vector<ScribbleAttributeIndexEntryFactory*> factories;
    // Reading back the value's own map yields the factory list in which number 0 is the keyword
    // class, as the records below assume.
    value->demarshallTypeMap(value->marshallTypeMap(), factories);
    BytesStream sink;
    InkOutputStream out(sink);
    // Locations 9 and 8 are out of order on purpose: entries of one block keep the order in which
    // they were written.
    writeRecord(out, 0, 1, 9, "x", Bytes());
    writeRecord(out, 0, 1, 8, "y", Bytes());
    writeRecord(out, 0, 0, 0, "z", Bytes());
    value->demarshallEntries(sink.getBytes(), factories);
    EXPECT_EQ(describe(*value), (std::vector<std::string>{"0:z", "1:x", "1:y", "1:old"}));
}

TEST_F(IndexValueTest, DamagedBlocksSkipOrFail) {
    std::vector<ScribbleAttributeIndexEntryFactory*> factories;
    {
        // A count beyond the keys present keeps what was read.
        BytesStream sink;
        InkOutputStream out(sink);
        out.writeInt(1000000);
        out.writeUTF(keywordName);
        value->demarshallTypeMap(sink.getBytes(), factories);
        ASSERT_EQ(factories.size(), 1U);
        EXPECT_EQ(factories[0], &keywordFactory);
    }
    BytesStream sink;
    InkOutputStream out(sink);
    // With one factory known, 0 is the sole valid type. The records with -1 and 5 must still be
    // read to their ends, or the third would not be found.
    writeRecord(out, -1, 0, 0, "skipped", Bytes());
    writeRecord(out, 5, 0, 0, "beyond", Bytes());
    writeRecord(out, 0, 0, 1, "kept", Bytes());
    value->demarshallEntries(sink.getBytes(), factories);
    EXPECT_EQ(describe(*value), (std::vector<std::string>{"0:kept"}));

    // Ends inside the fixed fields.
    const Bytes whole = sink.getBytes();
    // Ten bytes cover the type, the page and half of the location.
    EXPECT_THROW(value->demarshallEntries(Bytes(whole.data(), 10), factories), IOException);

    // A payload length far beyond the block reads what is there.
    BytesStream big;
    InkOutputStream bigOut(big);
    writeRecord(bigOut, 0, 4, 0, "long", Bytes());
    Bytes record = big.getBytes();
    // With no payload the record ends in its four-byte payload length. Changing the first of those
    // bytes makes it claim data that is not there.
    record.data()[record.length() - 4] = 0x7f;
    value->demarshallEntries(record, factories);
    EXPECT_EQ(value->size(), 2);
}

}  // namespace
}  // namespace Lumora
