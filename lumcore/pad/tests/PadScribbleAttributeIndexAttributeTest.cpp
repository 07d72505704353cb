/*
 * Checks an index of labelled scribbles that files entries by page number and pad location and has
 * to cope with page numbers that have gone stale. LabelledPad builds a two-page pad in which the
 * true page of each stroke is known, and addEntry files entries under chosen, possibly wrong,
 * pages. TestStorage listens to the index and records each notice as text, so that tests can
 * compare what was told and in which order; it also hands stored blocks back for reading.
 * Validating corrects entries across the index, while a lookup corrects or drops the entry it was
 * asked about. The last tests change labels on pages the index follows.
 */
#include "lumcore/pad/PadScribbleAttributeIndexAttribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexStorage.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"

namespace Lumora {
namespace {

using test::BytesStorage;
using test::PadFileBuilder;
using test::Upload;

// Keyword and its factory must report the same name, which is also the one the lookups pass to
// getEntry.
const char* const keywordName = "test.pad.Keyword";

class Keyword : public LabelAttribute {
public:
    explicit Keyword(const std::string& text) : LabelAttribute(text) {}
    Handle<Attribute> clone() override { return makeHandle<Keyword>(*this); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return keywordName; }
};

// Makes the entries for Keyword labels. Each LabelledPad registers the one shared object before a
// test adds entries, so the registration is repeated from test to test.
class KeywordFactory : public ScribbleAttributeIndexEntryFactory {
public:
    const char* getAttributeName() const override { return keywordName; }
    Handle<ScribbleAttributeIndexEntry> createEntry(std::int32_t type, const char* name,
                                                    std::int32_t page, std::int32_t location,
                                                    std::int64_t timestamp,
                                                    const std::string& text) override {
        return makeHandle<LabelAttributeIndexEntry>(type, name, page, location, timestamp, text);
    }
};

KeywordFactory keywordFactory;

// Stands in for the page-information file: stored blocks and the notices.
class TestStorage : public ScribbleAttributeIndexStorage {
public:
    Bytes getStoredHeader() override { return header; }
    bool hasMoreStoredEntries() override { return next < blocks.size(); }
    // Valid only while hasMoreStoredEntries() is true; past the last block the subscript is out of
    // range.
    Bytes getStoredEntries() override { return blocks[next]; }
    void advanceStoredEntries() override { ++next; }
    void restartStoredEntries() override { next = 0; }
    void updateEntryAdded(Handle<ScribbleAttributeIndexEntry>& entry, const Bytes& id) override {
        notices.push_back("added " + entry->getText() + " " + idName(id));
    }
    void updateEntryDeleted(Handle<ScribbleAttributeIndexEntry>& entry, std::int32_t position,
                            const Bytes& id) override {
        notices.push_back("deleted " + entry->getText() + " " + std::to_string(position) + " " +
                          idName(id));
    }
    void updateEntryModified(Handle<ScribbleAttributeIndexEntry>& entry, const Bytes& id) override {
        notices.push_back("modified " + entry->getText() + " " + idName(id));
    }
    // The pad's page ids can be told apart by their first byte, 'A' or 'B'. An id that is not 16
    // bytes long, such as an empty one, shows as "-".
    static std::string idName(const Bytes& id) {
        return id.length() == 16 ? std::string(1, id[0]) : "-";
    }

    Bytes header;
    std::vector<Bytes> blocks;
    std::size_t next = 0;
    std::vector<std::string> notices;
};

// Page 0 ('A') holds stroke 0; page 1 ('B') holds strokes 1 and 2 in one
// block and stroke 3 in another.
struct LabelledPad {
    LabelledPad() {
        ScribbleAttributeIndexValue::registerIndexEntry(keywordFactory);
        upload.start3();
        std::vector<std::int32_t> starts{size()};
        upload.page(1, 100).stroke(100);
        starts.push_back(size());
        upload.page(2, 200).stroke(200).stroke(201);
        starts.push_back(size());
        upload.page(2, 300).stroke(300);
        starts.push_back(size());
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, -1});
        builder.block({0, 0, 100, starts[0], starts[1] - starts[0], 100, 'A'});
        builder.block({1, 0, 200, starts[1], starts[2] - starts[1], 200, 'B'});
        // Gives no id letter, since page 1 already has 'B' from the block before.
        builder.block({1, 0, 300, starts[2], starts[3] - starts[2]});
        storage = std::make_unique<BytesStorage>(builder.bytes());
        set = PadPageSet(*storage, 0, nullptr, false);
        // Page 1's page event lies inside its block, yet no stroke starts there.
        pageEvent = 8 + starts[1];
    }
    std::int32_t size() const { return static_cast<std::int32_t>(upload.bytes().size()); }
    std::int32_t location(std::size_t stroke) const {
        return 8 + static_cast<std::int32_t>(upload.strokes()[stroke]);
    }
    // An entry for a labelled scribble at a pad location, filed under `page`.
    static void addEntry(PadScribbleAttributeIndexAttribute& index, const std::string& text,
                         std::int32_t page, std::int32_t location) {
        Scribble scribble(5);
        AttributeSet attributes;
        attributes.addAttribute(makeHandle<Keyword>(text));
        scribble.setAttributes(attributes);
        // The page number is taken as given, which lets a test file an entry under a wrong page.
        // The empty Bytes supplies no page id.
        index.updateScribble(Bytes(), scribble, page, location);
    }

    Upload upload;
    // Declared before set and so destroyed after it, because unread pages still read their blocks
    // from this storage.
    std::unique_ptr<BytesStorage> storage;
    PadPageSet set;
    std::int32_t pageEvent = 0;
};

TEST(PadScribbleAttributeIndexAttributeTest, ValidatingMovesEntriesToTheirPadPages) {
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, std::int32_t, std::size_t>> entries;
        std::vector<std::string> notices;
    };
    // Each entry gives label, filed page and stroke number. In "moving", c is filed under page 0
    // but stroke 3 is on page 1, so c leaves position 1 of a, c, e, b and is added under B; b then
    // leaves position 3. The pad has no page 5, so its id shows as "-". In "in place", b is alone
    // and keeps its position, so it is reported as modified, once for the old page and once for
    // the new.
    const std::vector<Case> cases = {
        {"in place", {{"b", 5, 1}}, {"modified b -", "modified b B"}},
        {"moving",
         {{"a", 0, 0}, {"c", 0, 3}, {"e", 1, 2}, {"b", 5, 1}},
         {"deleted c 1 A", "added c B", "deleted b 3 -", "added b B"}},
        {"all right", {{"a", 0, 0}, {"e", 1, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelledPad pad;
        auto index = makeHandle<PadScribbleAttributeIndexAttribute>();
        for (const auto& [text, page, stroke] : c.entries) {
            LabelledPad::addEntry(*index, text, page, pad.location(stroke));
        }
        auto storage = makeHandle<TestStorage>();
        // Added after the entries are filed, so that only notices from validateEntries are
        // recorded.
        index->addListener(storage);
        index->validateEntries(pad.set);
        EXPECT_EQ(storage->notices, c.notices);
        for (std::int32_t i = 0; i < index->size(); ++i) {
            const Handle<ScribbleAttributeIndexEntry> entry = index->entryAt(i);
            EXPECT_EQ(entry->getPageNumber(), entry->getText() == "a" ? 0 : 1);
            if (i > 0) {
                EXPECT_LE(index->entryAt(i - 1)->getPageNumber(),
                          index->entryAt(i)->getPageNumber());
            }
        }
    }
}

TEST(PadScribbleAttributeIndexAttributeTest, LookupsFixStalePagesAndDropLostEntries) {
    LabelledPad pad;
    auto index = makeHandle<PadScribbleAttributeIndexAttribute>();
    LabelledPad::addEntry(*index, "stale", 0, pad.location(3));
    LabelledPad::addEntry(*index, "lost", 0, 5);
    LabelledPad::addEntry(*index, "between", 1, pad.pageEvent);
    auto storage = makeHandle<TestStorage>();
    index->addListener(storage);
    // Attached as the program attaches it, for the wrapper's lifetime.
    const ScribbleAttributeIndex attached(pad.set, index);

    // The entries are fetched first, while each still has the page number it was filed under;
    // pageFor below changes that of stale from 0 to 1.
    const Handle<ScribbleAttributeIndexEntry> stale =
        index->getEntry(keywordName, 0, pad.location(3));
    const Handle<ScribbleAttributeIndexEntry> lost = index->getEntry(keywordName, 0, 5);
    const Handle<ScribbleAttributeIndexEntry> between =
        index->getEntry(keywordName, 1, pad.pageEvent);
    ASSERT_TRUE(stale && lost && between);
    EXPECT_EQ(index->pageFor(stale).getPageID(), pad.set.pageAt(1).getPageID());
    EXPECT_EQ(stale->getPageNumber(), 1);
    // Page 1 holds strokes 1, 2 and 3 across its two blocks, so stroke 3 has index 2 on the page.
    EXPECT_EQ(index->scribbleNumberFor(stale), 2);
    EXPECT_EQ(index->scribbleFor(stale).getTimestamp(), 300);
    // Unlike validateEntries, the lookup corrects the page number without telling the listeners.
    EXPECT_TRUE(storage->notices.empty());

    // Location 5 is on no page, hence the "-" for lost; between is on page 1 but matches no
    // stroke. Dropping lost from position 0 leaves stale and then between, so between goes from
    // position 1.
    for (const auto& [entry, notice] :
         {std::pair{lost, "deleted lost 0 -"}, std::pair{between, "deleted between 1 B"}}) {
        SCOPED_TRACE(notice);
        const std::int32_t before = index->size();
        // The handle outlives the entry's removal, so a second attempt must fail in the same way
        // without removing anything more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                index->scribbleFor(entry);
                FAIL() << "found";
            } catch (const ScribbleAttributeIndexException& e) {
                EXPECT_STREQ(e.what(), "invalid Entry");
            }
        }
        EXPECT_EQ(index->size(), before - 1);
        EXPECT_EQ(storage->notices.back(), notice);
    }
}

TEST(PadScribbleAttributeIndexAttributeTest, StoredFormsRoundTrip) {
    LabelledPad pad;
    auto index = makeHandle<PadScribbleAttributeIndexAttribute>();
    LabelledPad::addEntry(*index, "one", 0, pad.location(0));
    LabelledPad::addEntry(*index, "two", 1, pad.location(1));
    LabelledPad::addEntry(*index, "three", 1, pad.location(3));
    auto storage = makeHandle<TestStorage>();
    storage->header = index->getHeaderBytes();
    // Page 1's block is stored first, yet the index read back must begin with page 0's entry.
    storage->blocks = {index->getEntryBytes(1), index->getEntryBytes(0)};

    const auto read = PadScribbleAttributeIndexAttribute::readFromStorage(storage);
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ(read->entryAt(0)->getText(), "one");
    EXPECT_EQ(read->entryAt(2)->getText(), "three");
    EXPECT_FALSE(read->isAttached());
    EXPECT_EQ(PadScribbleAttributeIndexAttribute::readFromStorage({})->size(), 0);

    // A block cut to 6 bytes must fail the whole read, not give a partial index. The first read
    // moved next on, and only restartStoredEntries brings it back to this block.
    storage->blocks = {Bytes(index->getEntryBytes(1).data(), 6)};
    try {
        PadScribbleAttributeIndexAttribute::readFromStorage(storage);
        FAIL() << "read";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.what(), "Error reading PadScribbleAttributeIndex from storage");
    }
}

TEST(PadScribbleAttributeIndexAttributeTest, FollowedPagesReportLabelChangesOnly) {
    LabelledPad pad;
    auto index = makeHandle<PadScribbleAttributeIndexAttribute>(pad.set);
    // Attached as the program attaches it, for the wrapper's lifetime.
    const ScribbleAttributeIndex attached(pad.set, index);
    Page page = pad.set.pageAt(1);
    Scribble scribble = page.scribbleAt(1);
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<Keyword>("new"));
    scribble.setAttributes(attributes);
    // The index hears of the new label through the page, which passes the change on to its
    // listeners.
    page.notifyScribbleAttributeChanged(scribble);
    ASSERT_EQ(index->size(), 1);
    EXPECT_EQ(index->entryAt(0)->getPageNumber(), 1);
    EXPECT_EQ(index->scribbleNumberFor(index->entryAt(0)), 1);

    // Neither the added nor the deleted scribble has a label, so the index keeps its one entry;
    // the labelled stroke merely moves from index 1 to 0.
    page.addScribble(Scribble(9));
    page.deleteScribbleAt(0);
    EXPECT_EQ(index->size(), 1);

    // Cloning gives an empty notebook index.
    const Handle<ScribbleAttributeIndexValue> copy(index->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), 0);
    EXPECT_STREQ(copy->getAttributeName(), "Lumora.util.ScribbleAttributeIndex");
    // Marshalling gives no bytes, as the entries are stored through getHeaderBytes and
    // getEntryBytes instead.
    EXPECT_EQ(index->marshall(pad.set).length(), 0u);
}

TEST(PadScribbleAttributeIndexAttributeTest, FollowedPagesDoNotKeepTheIndex) {
    // Told when the index lets its listeners go, that is when it goes.
    struct Watch : TestStorage {
        // Keeps a reference to the flag, which therefore has to be declared outside the block that
        // ends the index.
        explicit Watch(bool& gone) : gone(gone) {}
        ~Watch() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    LabelledPad pad;
    {
        auto index = makeHandle<PadScribbleAttributeIndexAttribute>(pad.set);
        // The index gets the only handle to the watch, so the watch is destroyed only once the
        // index lets go of it.
        index->addListener(makeHandle<Watch>(gone));
        // Detached, a label change leaves the page pending in the index.
        Page page = pad.set.pageAt(1);
        // The index now holds the page, and the page holds its listener. If that listener owned
        // the index, the cycle would keep both alive and gone would stay false.
        page.notifyScribbleAttributeChanged(page.scribbleAt(0));
    }
    EXPECT_TRUE(gone);
    // The pages still tell their listeners, which reach nothing now.
    Page page = pad.set.pageAt(1);
    // pad.set has kept the page, so this notice is sent after the index is destroyed and must pass
    // without effect.
    page.notifyScribbleAttributeChanged(page.scribbleAt(0));
}

}  // namespace
}  // namespace Lumora
