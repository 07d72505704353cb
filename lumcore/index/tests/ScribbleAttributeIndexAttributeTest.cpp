/*
 * Follows the notebook index attribute through page and scribble changes, attaching and detaching,
 * and its written forms. Most cases start from a small page set with an attached index and a
 * recording listener, make one change, then compare the notices and the resulting entries with
 * exact lists. Two things are checked apart: the order in which listeners are told, and whether
 * entry objects are kept or made again. The later cases write the index as an attribute, inside an
 * ink file and to storage, then read it back whole, cut short or with bad lengths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/WriterV8.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/index/tests/IndexTestSupport.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/PageValue.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using namespace indextest;

// "page.scribble:text" for every entry of an attached index.
std::vector<std::string> describe(const ScribbleAttributeIndexValue& value) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < value.size(); ++i) {
        const auto e = value.entryAt(i);
        out.push_back(std::to_string(e->getPageNumber()) + "." +
                      std::to_string(e->getScribbleNumber()) + ":" + e->getText());
    }
    return out;
}

// Plain pointers for comparing identity: equal lists mean the very same entries in the same order,
// not just equal texts. They don't keep the entries alive.
std::vector<ScribbleAttributeIndexEntry*> objects(const ScribbleAttributeIndexValue& value) {
    std::vector<ScribbleAttributeIndexEntry*> out;
    out.reserve(static_cast<std::size_t>(value.size()));
    for (std::int32_t i = 0; i < value.size(); ++i) {
        out.push_back(value.entryAt(i).get());
    }
    return out;
}

// "kind page" for each notice, e.g. "m3", "d2@4" (with the position).
std::vector<std::string> kinds(const RecordingListener& listener) {
    std::vector<std::string> out;
    for (const Notice& n : listener.notices) {
        std::string text = std::string(1, n.kind) + std::to_string(n.page);
        // Only deletions carry a real position; the other notices hold -1, which is left out of
        // the text.
        if (n.kind == 'd') {
            text += "@" + std::to_string(n.position);
        }
        out.push_back(text);
    }
    return out;
}

Page pageOf(const std::vector<Scribble>& scribbles) {
    Page page;
    for (const Scribble& s : scribbles) {
        page.addScribble(s);
    }
    return page;
}

// Four pages: "a" on page 0, none on page 1, "b" and "c" (two labels) on
// page 2, "d" on page 3. The index is attached for the test's length.
class IndexAttributeTest : public ::testing::Test {
protected:
    // Has to come before SetUp builds its first index, as entries are made through the registered
    // factories.
    static void SetUpTestSuite() { registerTestFactories(); }

    void SetUp() override {
        pageSet.addPage(pageOf({labelled(1, {toDo("a")})}));
        pageSet.addPage(pageOf({Scribble(2)}));
        pageSet.addPage(
            pageOf({labelled(3, {keyword("b")}), labelled(4, {toDo("c"), keyword("c")})}));
        pageSet.addPage(pageOf({labelled(5, {keyword("d")})}));
        // Attaching puts the index attribute on the page set, which is why it can be fetched on
        // the next line and not earlier.
        index.emplace(pageSet);
        attribute = indexAttributeOf(pageSet);
        ASSERT_TRUE(attribute);
        // Added after the index is built, so the five first entries leave no notices and each test
        // starts with an empty list.
        attribute->addListener(listener);
    }

    void TearDown() override {
        attribute->removeListener(listener);
        index.reset();
    }

    PageSet pageSet;
    // Optional so that a test can detach the index with reset and attach it again with emplace
    // while the page set lives on.
    std::optional<ScribbleAttributeIndex> index;
    Handle<ScribbleAttributeIndexAttribute> attribute;
    Handle<RecordingListener> listener = makeHandle<RecordingListener>();
};

TEST_F(IndexAttributeTest, MadeFromAPageSetIndexesEveryLabel) {
    // "2.1:c" stands twice because that scribble has two labels, a to-do and a keyword, and each
    // gets its own entry.
    EXPECT_EQ(describe(*attribute),
              (std::vector<std::string>{"0.0:a", "2.0:b", "2.1:c", "2.1:c", "3.0:d"}));
    // Building the index again finds the same attribute.
    ScribbleAttributeIndex again(pageSet);
    EXPECT_EQ(indexAttributeOf(pageSet), attribute);
    EXPECT_EQ(pageSet.getAttributes().attributeCount(), 1);
}

TEST_F(IndexAttributeTest, InsertingAPageAtZeroRenumbersWithNoticesFirst) {
    const Page added = pageOf({labelled(9, {keyword("new")})});
    pageSet.insertPageAt(added, 0);
    // The five old entries are told first with their new page numbers: a goes from 0 to 1, b and
    // both c from 2 to 3, d from 3 to 4. Only then is the new entry announced on page 0.
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"m1", "m3", "m3", "m3", "m4", "a0"}));
    EXPECT_EQ(describe(*attribute),
              (std::vector<std::string>{"0.0:new", "1.0:a", "3.0:b", "3.1:c", "3.1:c", "4.0:d"}));
}

TEST_F(IndexAttributeTest, ThePageDeletedAndPutBackUnchangedGetsItsOwnEntries) {
    const Page page = pageSet.pageAt(2);
    // Taken before the deletion, to be matched by address once the page is back.
    const auto before = objects(*attribute);
    const int made = toDoFactory.made + keywordFactory.made;

    pageSet.deletePageAt(2);
    // The entry of d moves from page 3 to 2 first. The page's own entries then go from the last to
    // the first, so the positions 3, 2, 1 are those they had before the deletion.
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"m2", "d2@3", "d2@2", "d2@1"}));
    EXPECT_EQ(describe(*attribute), (std::vector<std::string>{"0.0:a", "2.0:d"}));
    EXPECT_EQ(attribute->removedPageCount(), 1);

    listener->notices.clear();
    pageSet.insertPageAt(page, 2);
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"m3", "a2", "a2", "a2"}));
    // The entries kept for the removed page return themselves. The unchanged factory counts below
    // confirm that none was built again.
    EXPECT_EQ(objects(*attribute), before);
    EXPECT_EQ(toDoFactory.made + keywordFactory.made, made);
    EXPECT_EQ(attribute->removedPageCount(), 0);
    EXPECT_EQ(describe(*attribute),
              (std::vector<std::string>{"0.0:a", "2.0:b", "2.1:c", "2.1:c", "3.0:d"}));
}

TEST_F(IndexAttributeTest, ThePageChangedWhileDeletedIsIndexedAgain) {
    Page page = pageSet.pageAt(2);
    const std::int64_t deleted = page.getModifyDate();
    pageSet.deletePageAt(2);
    page.deleteScribbleAt(0);
    // Set well past the date read before the deletion, so the page counts as changed however
    // quickly the test runs.
    page.setModifyDate(deleted + 1000);
    const int made = keywordFactory.made;
    pageSet.insertPageAt(page, 1);
    // Only scribble c is left on the page and it has one keyword, so one keyword entry is made.
    // Its to-do is counted by the other factory.
    EXPECT_EQ(keywordFactory.made, made + 1);
    EXPECT_EQ(describe(*attribute), (std::vector<std::string>{"0.0:a", "1.0:c", "1.0:c", "3.0:d"}));
    EXPECT_EQ(attribute->removedPageCount(), 0);

    // Page listeners follow the page: changes on it reach the index again.
    listener->notices.clear();
    page.addScribble(labelled(8, {keyword("e")}));
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"a1"}));
}

TEST_F(IndexAttributeTest, OnlyPagesWithEntriesOnOrBeforeThemAreRecorded) {
    // An empty page put in front of everything has no entry on it or before it, so deleting it
    // again leaves no record.
    pageSet.insertPageAt(Page(), 0);
    pageSet.deletePageAt(0);
    EXPECT_EQ(attribute->removedPageCount(), 0);
    const Page first = pageSet.pageAt(0);
    pageSet.deletePageAt(0);
    EXPECT_EQ(attribute->removedPageCount(), 1);
    pageSet.deletePageAt(0);  // nothing on it or before it
    EXPECT_EQ(attribute->removedPageCount(), 1);
    index->releaseRemovedPage(first);
    EXPECT_EQ(attribute->removedPageCount(), 0);
}

TEST_F(IndexAttributeTest, MovingAPageRenumbersSilentlyAndMovesItsEntries) {
    const auto aEntry = attribute->entryAt(0).get();
    pageSet.movePageAt(0, 3);
    // The remaining entries change page number too, b from 2 to 1 for instance, but a move sends
    // no 'm' notices for them.
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"d0@0", "a3"}));
    EXPECT_EQ(listener->notices[1].entry, aEntry);
    EXPECT_EQ(describe(*attribute),
              (std::vector<std::string>{"1.0:b", "1.1:c", "1.1:c", "2.0:d", "3.0:a"}));

    listener->notices.clear();
    const auto cEntries = std::vector<ScribbleAttributeIndexEntry*>{
        attribute->entryAt(0).get(), attribute->entryAt(1).get(), attribute->entryAt(2).get()};
    pageSet.movePageAt(1, 0);
    // Here the entries leave from the front, so each one is at position 0 when it goes. A page
    // deletion works from the back instead.
    EXPECT_EQ(kinds(*listener),
              (std::vector<std::string>{"d1@0", "d1@0", "d1@0", "a0", "a0", "a0"}));
    // Added notices come last entry first; the entries keep their order.
    EXPECT_EQ(listener->notices[3].entry, cEntries[2]);
    EXPECT_EQ(objects(*attribute)[0], cEntries[0]);
    EXPECT_EQ(describe(*attribute),
              (std::vector<std::string>{"0.0:b", "0.1:c", "0.1:c", "2.0:d", "3.0:a"}));
}

TEST_F(IndexAttributeTest, ScribbleChangesShiftLocationsAndReplaceEntries) {
    Page page = pageSet.pageAt(2);
    page.insertScribbleAt(labelled(7, {keyword("z")}), 0);
    // b and c move up by one scribble without a notice; only the new entry is announced.
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"a2"}));
    EXPECT_EQ(describe(*attribute),
              (std::vector<std::string>{"0.0:a", "2.0:z", "2.1:b", "2.2:c", "2.2:c", "3.0:d"}));

    listener->notices.clear();
    const Scribble c = page.scribbleAt(2);
    // Keeping a handle holds the old entry alive, so a new entry can't turn up at the same address
    // and pass for it.
    const auto oldC = attribute->entryAt(3);
    AttributeSet labels;
    labels.addAttribute(toDo("c"));
    // Setting the labels through a copy changes the same scribble that c refers to, because a
    // Scribble shares its data with its copies.
    Scribble(c).setAttributes(labels);
    page.notifyScribbleAttributeChanged(c);
    // Both c entries are told at position 3: once the first is gone, the second has moved into its
    // place. One is added, since only the to-do is left.
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"d2@3", "d2@3", "a2"}));
    EXPECT_FALSE(attribute->entryAt(3) == oldC);

    listener->notices.clear();
    page.deleteScribbleAt(1);
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"d2@2"}));
    EXPECT_EQ(describe(*attribute), (std::vector<std::string>{"0.0:a", "2.0:z", "2.1:c", "3.0:d"}));
}

TEST_F(IndexAttributeTest, DetachedScribbleChangesWaitAsPendingPages) {
    index.reset();
    Page page = pageSet.pageAt(1);
    // With the index detached the page is merely noted as pending. Two additions to one page check
    // that a second change to a pending page is not lost.
    page.addScribble(labelled(6, {keyword("late")}));
    page.addScribble(labelled(6, {keyword("later")}));
    EXPECT_TRUE(listener->notices.empty());
    // Writing applies them first.
    const Bytes bytes = attribute->marshall(pageSet);
    index.emplace(pageSet);
    EXPECT_EQ(describe(*attribute), (std::vector<std::string>{"0.0:a", "1.1:late", "1.2:later",
                                                              "2.0:b", "2.1:c", "2.1:c", "3.0:d"}));
    const auto fresh = Handle<ScribbleAttributeIndexAttribute>(
        ScribbleAttributeIndexAttribute::factory.createAttribute());
    PageSet none = ScribbleAttributeIndexValue::nullPageSet();
    fresh->demarshall(bytes, 0, none);
    // Five entries from the set-up and the two late ones, so the pending page was indexed before
    // the bytes were written.
    EXPECT_EQ(fresh->size(), 7);
}

TEST(IndexAttributeLifetimeTest, PendingPagesDoNotKeepAnIndexNobodyHolds) {
    registerTestFactories();
    // Told when the index lets its listeners go, that is when it goes.
    struct Watch : RecordingListener {
        explicit Watch(bool& gone) : gone(gone) {}
        ~Watch() override { gone = true; }
        bool& gone;
    };
    // Declared outside the block because the listener's destructor writes to it while the page set
    // is being torn down.
    bool gone = false;
    {
        PageSet pageSet;
        pageSet.addPage(pageOf({Scribble(1)}));
        {
            const ScribbleAttributeIndex index(pageSet);
            // The attribute is left as the listener's holder, so the flag turns true when the
            // attribute lets go of it.
            indexAttributeOf(pageSet)->addListener(makeHandle<Watch>(gone));
        }
        // Detached, the index keeps the page until it is attached again.
        pageSet.pageAt(0).addScribble(labelled(2, {keyword("late")}));
    }
    // Would stay false if the pending page and the index kept each other alive after the page set
    // is gone.
    EXPECT_TRUE(gone);
}

TEST_F(IndexAttributeTest, PageBeyondTheSetDropsThatEntryAndAllAfterIt) {
    // An index read for a longer set than the one it is attached to.
    const Bytes bytes = attribute->marshall(pageSet);
    const auto stale = Handle<ScribbleAttributeIndexAttribute>(
        ScribbleAttributeIndexAttribute::factory.createAttribute());
    PageSet none = ScribbleAttributeIndexValue::nullPageSet();
    stale->demarshall(bytes, 0, none);
    // Three pages for an index written over four, so the entry of d, on page 3, points past the
    // end.
    PageSet shorter;
    shorter.addPage(pageSet.pageAt(0));
    shorter.addPage(pageSet.pageAt(1));
    shorter.addPage(pageSet.pageAt(2));
    ScribbleAttributeIndex staleIndex(shorter, stale);
    const auto staleListener = makeHandle<RecordingListener>();
    stale->addListener(staleListener);

    // The handle keeps the entry usable after the index has dropped it, which the second getPage
    // call needs.
    const auto last = stale->entryAt(4);
    EXPECT_THROW(last->getPage(), InkException);
    EXPECT_EQ(kinds(*staleListener), (std::vector<std::string>{"d3@4"}));
    EXPECT_EQ(stale->size(), 4);
    EXPECT_THROW(last->getPage(), ScribbleAttributeIndexException);  // no longer in an index
    stale->removeListener(staleListener);
}

TEST_F(IndexAttributeTest, AttributeOfARemovedLabelIsEmptyAndDropsStaleEntries) {
    // The first of the two c entries, the to-do, as the next lines make sure before its label is
    // taken away.
    const auto entry = attribute->entryAt(2);
    ASSERT_EQ(entry->getText(), "c");
    EXPECT_EQ(entry->getAttribute()->getAttributeName(), std::string(TestToDo::className));
    // The scribble loses its to-do without the page telling anyone.
    Scribble scribble = pageSet.pageAt(2).scribbleAt(1);
    AttributeSet labels;
    labels.addAttribute(keyword("c"));
    scribble.setAttributes(labels);
    EXPECT_FALSE(entry->getAttribute());
    // The failed lookup indexes the scribble again: both old entries go, each from position 2, and
    // one comes back for the keyword that is still there.
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"d2@2", "d2@2", "a2"}));
    EXPECT_EQ(describe(*attribute), (std::vector<std::string>{"0.0:a", "2.0:b", "2.1:c", "3.0:d"}));

    // A scribble number beyond its page brings the page's entries in line.
    pageSet.pageAt(3).getPageValue()->deleteScribbleAt(0);
    listener->notices.clear();
    const auto d = attribute->entryAt(3);
    EXPECT_THROW(d->getScribble(), InkException);
    EXPECT_EQ(kinds(*listener), (std::vector<std::string>{"d3@3"}));
}

TEST_F(IndexAttributeTest, IndexFormRoundTripsIntoAFreshAttributeThatFollowsItsSet) {
    const Bytes bytes = attribute->marshall(pageSet);
    PageSet copy = pageSet.clone();
    const auto fresh = Handle<ScribbleAttributeIndexAttribute>(
        AttributesAggregator::findFactory(ScribbleAttributeIndexAttribute::className)
            ->createAttribute());
    ASSERT_TRUE(fresh);
    const int made = toDoFactory.made;
    fresh->demarshall(bytes, 0, copy);
    // The set holds two to-dos, a and c, and reading makes one entry for each from the bytes.
    EXPECT_EQ(toDoFactory.made, made + 2);
    ScribbleAttributeIndex freshIndex(copy, fresh);
    ASSERT_EQ(fresh->size(), attribute->size());
    for (std::int32_t i = 0; i < fresh->size(); ++i) {
        EXPECT_TRUE(fresh->entryAt(i)->isSameAs(attribute->entryAt(i))) << i;
        EXPECT_EQ(fresh->entryAt(i)->getText(), attribute->entryAt(i)->getText());
    }
    copy.deletePageAt(0);
    EXPECT_EQ(describe(*fresh), (std::vector<std::string>{"1.0:b", "1.1:c", "1.1:c", "2.0:d"}));
}

TEST_F(IndexAttributeTest, TravelsInsideAnInkFileAsAPageSetAttribute) {
    std::stringstream file;
    {
        // The block ends the writer's life before the stream is read back.
        AttributesAggregator marshaller;
        WriterV8 writer(file, nullptr);
        writer.writePageSet(pageSet, &marshaller);
    }
    AttributesAggregator demarshaller;
    Reader reader(file, nullptr);
    PageSet read = reader.readPageSet(&demarshaller);
    const auto readIndex = indexAttributeOf(read);
    ASSERT_TRUE(readIndex);
    // Checked before an index is attached, so the entries must have come from the file and not
    // from indexing the set again.
    ASSERT_EQ(readIndex->size(), attribute->size());
    const ScribbleAttributeIndex joined(read);
    EXPECT_EQ(indexAttributeOf(read), readIndex);
    for (std::int32_t i = 0; i < readIndex->size(); ++i) {
        EXPECT_TRUE(readIndex->entryAt(i)->isSameAs(attribute->entryAt(i))) << i;
    }
    // It follows the set it was read with.
    read.deletePageAt(0);
    // With page 0 and its entry gone, the first entry is b, which moved from page 2 to 1.
    EXPECT_EQ(readIndex->entryAt(0)->getPageNumber(), 1);
}

TEST(IndexAttributeFormTest, OutOfOrderRecordsStillGiveASortedIndex) {
    registerTestFactories();
    BytesStream sink;
    InkOutputStream out(sink);
    // One type name follows, then the count of records.
    out.writeInt(1);
    out.writeUTF(keywordName);
    out.writeInt(4);
    // The single name has type number 0, so the records with types 7 and -1 match nothing and are
    // left out. The other two come as page 2, then page 1, and must end up sorted as 1, 2.
    for (const auto& [type, page, location] :
         {std::tuple{0, 2, 0}, std::tuple{7, 1, 0}, std::tuple{0, 1, 3}, std::tuple{-1, 0, 0}}) {
        out.writeInt(type);
        out.writeInt(page);
        out.writeInt(location);
        out.writeSDKTime(0);
        out.writeUTF("x");
        out.writeInt(0);
    }
    const auto attribute = makeHandle<ScribbleAttributeIndexAttribute>();
    PageSet none = ScribbleAttributeIndexValue::nullPageSet();
    attribute->demarshall(sink.getBytes(), 0, none);
    ASSERT_EQ(attribute->size(), 2);
    EXPECT_EQ(attribute->entryAt(0)->getPageNumber(), 1);
    EXPECT_EQ(attribute->entryAt(1)->getPageNumber(), 2);

    // Ends inside a record's fixed fields.
    const Bytes whole = sink.getBytes();
    const auto cut = makeHandle<ScribbleAttributeIndexAttribute>();
    EXPECT_THROW(cut->demarshall(Bytes(whole.data(), whole.length() - 40), 0, none), IOException);
    // The record for page 2 comes first in the data and stays. The next has an unknown type, and
    // the third is not reached whole, which leaves one entry.
    EXPECT_EQ(cut->size(), 1);
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, whereas formatted reading would skip
    // whitespace.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is closed at the end of the statement and can be
    // opened by the caller at once.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(IndexAttributeStorageTest, EmptyIndexWritesLengthEightAndTwoZeroInts) {
    const zoq::test::TempDir dir;
    FileStorage storage((dir / "index").string());
    makeHandle<ScribbleAttributeIndexAttribute>()->writeToStorage(storage);
    // The lengths are passed explicitly because the text contains zero bytes, at which a plain
    // string literal would end. The first four bytes are the length 8, high byte first.
    EXPECT_EQ(fileBytes(dir / "index"), std::string("\0\0\0\x08", 4) + std::string(8, '\0'));
}

TEST_F(IndexAttributeTest, StorageFormRoundTripsThroughAFile) {
    const zoq::test::TempDir dir;
    FileStorage storage((dir / "index").string());
    attribute->writeToStorage(storage);
    const auto read = ScribbleAttributeIndexAttribute::readFromStorage(storage);
    ASSERT_EQ(read->size(), attribute->size());
    for (std::int32_t i = 0; i < read->size(); ++i) {
        EXPECT_TRUE(read->entryAt(i)->isSameAs(attribute->entryAt(i))) << i;
    }
    // It follows nothing: changing the set leaves it alone.
    pageSet.deletePageAt(0);
    EXPECT_EQ(read->size(), 5);

    // Cut inside the fourth record: the first three stay.
    const std::string whole = fileBytes(dir / "index");
    // The length at the front still states the full size. Unlike demarshall, which throws on cut
    // data, readFromStorage returns the entries it got.
    writeFile(dir / "cut", whole.substr(0, whole.size() - 40));
    FileStorage cut((dir / "cut").string());
    EXPECT_EQ(ScribbleAttributeIndexAttribute::readFromStorage(cut)->size(), 3);
}

TEST(IndexAttributeStorageTest, BadLengthsReadAsEmptyOrAsFarAsTheDataGoes) {
    registerTestFactories();
    const zoq::test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t size;
    };
    const std::string emptyForm = std::string(8, '\0');
    // The length in front is 0, -1 and 2147483647 in the first three cases. The last two have too
    // few bytes for a length at all; "missing" is an existing file with nothing in it.
    const Case cases[] = {
        {"zero", std::string(4, '\0') + emptyForm, 0},
        {"negative", std::string("\xff\xff\xff\xff", 4) + emptyForm, 0},
        {"huge", std::string("\x7f\xff\xff\xff", 4) + emptyForm, 0},
        {"short", std::string("\0\0", 2), 0},
        {"missing", std::string(), 0},
    };
    for (const Case& c : cases) {
        writeFile(dir / c.name, c.bytes);
        FileStorage storage((dir / c.name).string());
        EXPECT_EQ(ScribbleAttributeIndexAttribute::readFromStorage(storage)->size(), c.size)
            << c.name;
    }
    // The directory does not exist either, so writing can't create the file. Reading answers with
    // an empty index, while writing has to report the failure.
    FileStorage absent((dir / "absent" / "file").string());
    EXPECT_EQ(ScribbleAttributeIndexAttribute::readFromStorage(absent)->size(), 0);
    EXPECT_THROW(makeHandle<ScribbleAttributeIndexAttribute>()->writeToStorage(absent),
                 IOException);
}

}  // namespace
}  // namespace Lumora
