#include <gtest/gtest.h>

#include <sstream>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/tests/PadFixtures.h"

namespace Lumora {
namespace {

using test::intAt;
using test::standardHead;
using test::Upload;

// One index entry as the file holds it.
struct Entry {
    std::int32_t page;
    std::int32_t rightMenuID;
    std::int64_t time;
    std::int32_t offset;
    std::int32_t length;
    bool pageData;
    std::string pageID;
};

std::int64_t longAt(const std::string& bytes, std::size_t at) {
    return (static_cast<std::int64_t>(intAt(bytes, at)) << 32) |
           static_cast<std::uint32_t>(intAt(bytes, at + 4));
}

// Reads the version-3 index of a pad; a page's data follows its first entry.
std::vector<Entry> entriesOf(const std::string& bytes) {
    std::size_t at = static_cast<std::size_t>(intAt(bytes, 4));
    EXPECT_EQ(intAt(bytes, at), 3);
    at += 4 + 16 + 16;
    const std::int32_t count = intAt(bytes, at);
    at += 4;
    std::vector<Entry> entries;
    std::vector<bool> seen;
    for (std::int32_t i = 0; i < count; ++i) {
        Entry e{};
        e.page = static_cast<std::int16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                           static_cast<std::uint8_t>(bytes[at + 1]));
        e.rightMenuID = static_cast<std::int8_t>(static_cast<std::uint8_t>(bytes[at + 2]));
        e.time = longAt(bytes, at + 3) / 1000;
        e.offset = intAt(bytes, at + 11);
        e.length = intAt(bytes, at + 15);
        at += 19;
        if (seen.size() <= static_cast<std::size_t>(e.page)) {
            seen.resize(static_cast<std::size_t>(e.page) + 1);
        }
        e.pageData = !seen[static_cast<std::size_t>(e.page)];
        seen[static_cast<std::size_t>(e.page)] = true;
        if (e.pageData) {
            e.pageID = bytes.substr(at + 8, 16);
            at += 8 + 16 + 4 + 16 * static_cast<std::size_t>(intAt(bytes, at + 24));
        }
        entries.push_back(e);
    }
    return entries;
}

std::string idOf(const IndexedDeviceFileWriter& writer, std::int32_t page) {
    const auto& id = writer.pageRecords().at(page)->pageID;
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

class PadPageEditTest : public ::testing::Test {
protected:
    void append(const Upload& upload) {
        IndexedDeviceFileWriter writer(pad_, 20.0f, 27.0f, 0, 0);
        std::istringstream in(upload.bytes());
        writer.append(in, nullptr);
    }
    std::string eventArea() const {
        return pad_.str().substr(0, static_cast<std::size_t>(intAt(pad_.str(), 4)));
    }

    std::stringstream pad_{std::ios::in | std::ios::out | std::ios::binary};
};

TEST_F(PadPageEditTest, MovingAMiddleScribbleAddsOneEntryAndTheFirstReassignsTheBlock) {
    Upload upload = standardHead();
    upload.page(1, 100).stroke(101).stroke(102).stroke(103).page(2, 110).stroke(111);
    append(upload);
    const std::string events = eventArea();
    const auto before = entriesOf(pad_.str());
    ASSERT_EQ(before.size(), 2u);
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        EXPECT_TRUE(writer.insertPageEvent(0, 1, 4, false));
    }
    // Only the index changed; the split starts at the second stroke.
    EXPECT_EQ(eventArea(), events);
    auto after = entriesOf(pad_.str());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].page, 0);
    EXPECT_EQ(after[0].time, 101);
    EXPECT_EQ(after[0].length,
              static_cast<std::int32_t>(8 + upload.strokes()[1]) - after[0].offset);
    EXPECT_EQ(after[1].page, 4);
    EXPECT_EQ(after[1].time, 102);
    EXPECT_EQ(after[1].offset, static_cast<std::int32_t>(8 + upload.strokes()[1]));
    EXPECT_EQ(after[1].offset + after[1].length, after[2].offset);
    EXPECT_TRUE(after[1].pageData);
    EXPECT_EQ(after[2].page, 1);

    // The split-off block now opens with the scribble: moving it again
    // reassigns the whole block, and page 4 keeps no entry.
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        EXPECT_TRUE(writer.insertPageEvent(4, 0, 4, false));
        EXPECT_TRUE(writer.insertPageEvent(4, 0, 6, false));
    }
    after = entriesOf(pad_.str());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].page, 6);
    EXPECT_EQ(after[1].offset, static_cast<std::int32_t>(8 + upload.strokes()[1]));

    IndexedDeviceFileWriter reopened(pad_, 1, 1, 0, 0);
    ASSERT_EQ(reopened.pageRecords().size(), 7);
    EXPECT_FALSE(reopened.pageRecords().at(4));
    EXPECT_EQ(reopened.pageRecords().at(6)->firstBlock.get(), reopened.blocks().at(1).get());
    EXPECT_EQ(reopened.pageRecords().at(6)->time, 102);
    EXPECT_NE(idOf(reopened, 6), idOf(reopened, 0));
}

TEST_F(PadPageEditTest, PropagationShiftsTheFollowingPagesWithTheirRecords) {
    Upload upload = standardHead();
    upload.page(4, 100).stroke(101).stroke(102).page(6, 110).stroke(111).page(7, 120).stroke(121);
    append(upload);
    const std::string original = pad_.str();
    std::string id5;
    std::string id6;
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        id5 = idOf(writer, 5);
        id6 = idOf(writer, 6);
    }
    struct Case {
        std::int32_t target;
        std::vector<std::int32_t> pages;
    };
    // Down by one frees page 5 before page 6 needs it; up by one the reverse.
    for (const Case& c : {Case{2, {3, 2, 4, 5}}, Case{4, {3, 4, 6, 7}}}) {
        pad_.str(original);
        {
            IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
            EXPECT_TRUE(writer.insertPageEvent(3, 1, c.target, true));
        }
        const auto entries = entriesOf(pad_.str());
        ASSERT_EQ(entries.size(), c.pages.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].page, c.pages[i]) << c.target << " " << i;
            EXPECT_TRUE(entries[i].pageData) << i;
        }
        EXPECT_EQ(entries[2].pageID, id5);
        EXPECT_EQ(entries[3].pageID, id6);

        IndexedDeviceFileWriter reopened(pad_, 1, 1, 0, 0);
        EXPECT_EQ(idOf(reopened, c.pages[2]), id5);
        EXPECT_EQ(idOf(reopened, c.pages[3]), id6);
        EXPECT_EQ(reopened.pageRecords().at(c.target)->time, 102);
        // The page the shift vacated keeps no record.
        const std::int32_t vacated = c.target == 2 ? 6 : 5;
        EXPECT_TRUE(vacated >= reopened.pageRecords().size() ||
                    !reopened.pageRecords().at(vacated));
    }
}

TEST_F(PadPageEditTest, RightMenuIdentifiersFollowTheMovedInk) {
    // Pages 1 to 3 are "Todo" (1) by the page table; page 2 turns "Memo" (2)
    // before its second stroke.
    std::vector<std::uint8_t> table(99, 0);
    table[0] = table[1] = table[2] = 1;
    Upload upload;
    upload.start3()
        .pageTable(table)
        .menuList(true, {{1, "Todo"}, {2, "Memo"}})
        .page(1, 100)
        .stroke(101)
        .page(2, 110)
        .stroke(111)
        .rightItem(2, 112)
        .stroke(113)
        .page(3, 120)
        .stroke(121);
    append(upload);
    ASSERT_EQ(entriesOf(pad_.str())[1].rightMenuID, 2);
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        EXPECT_TRUE(writer.movePageEvent(1, 1));
    }
    const auto entries = entriesOf(pad_.str());
    ASSERT_EQ(entries.size(), 4u);
    // The shortened block goes back to the type in force before it; the moved
    // ink carries its menu item to page 3, whose later ink follows it.
    EXPECT_EQ(entries[1].page, 1);
    EXPECT_EQ(entries[1].rightMenuID, 1);
    EXPECT_EQ(entries[2].page, 2);
    EXPECT_EQ(entries[2].rightMenuID, 2);
    EXPECT_EQ(entries[2].time, 113);
    EXPECT_TRUE(entries[2].pageData);
    EXPECT_EQ(entries[3].page, 2);
    EXPECT_EQ(entries[3].rightMenuID, 2);
    EXPECT_FALSE(entries[3].pageData);

    // The moved ink is older than page 3's first stroke.
    IndexedDeviceFileWriter reopened(pad_, 1, 1, 0, 0);
    EXPECT_EQ(reopened.pageRecords().at(2)->time, 113);
    EXPECT_EQ(reopened.pageRecords().at(2)->firstBlock->next.get(), reopened.blocks().at(3).get());
}

TEST_F(PadPageEditTest, MovingByPageAndScribble) {
    Upload upload = standardHead();
    upload.page(1, 100).stroke(101, 100, 100).stroke(102, 300, 300).page(2, 110).stroke(111);
    append(upload);
    Bytes pageID;
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        const std::string id = idOf(writer, 0);
        pageID = Bytes(id.data(), 16);
    }
    Page page(makeHandle<SimplePageValue>(PageSize::_letterSize, 1, pageID, pageID));
    for (int i = 0; i < 2; ++i) {
        const float x[2] = {1.0f + i, 1.5f + i};
        const float y[2] = {1.0f, 1.5f};
        page.addScribble(Scribble(90, Stroke(x, y, 2)));
    }
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        EXPECT_TRUE(writer.movePageEvent(page, page.scribbleAt(1)));
    }
    const auto entries = entriesOf(pad_.str());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].page, 1);
    EXPECT_EQ(entries[1].offset, static_cast<std::int32_t>(8 + upload.strokes()[1]));
    // The scribble's own timestamp dates the block and the page.
    EXPECT_EQ(entries[1].time, 90);
    IndexedDeviceFileWriter reopened(pad_, 1, 1, 0, 0);
    EXPECT_EQ(reopened.pageRecords().at(1)->time, 90);
}

TEST_F(PadPageEditTest, RefusedEditsWriteNothing) {
    Upload upload = standardHead();
    upload.page(1, 100)
        .stroke(101)
        .event(84, Upload::be32(1) + std::string(1, '\0'), 105)
        .stroke(106)
        .page(3, 110)
        .stroke(111)
        .page(2, 120)
        .stroke(121);
    append(upload);
    const std::string before = pad_.str();
    IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
    const std::int32_t records = writer.pageRecords().size();
    EXPECT_FALSE(writer.insertPageEvent(0, 5, 3, false)) << "no such scribble";
    EXPECT_FALSE(writer.insertPageEvent(9, 0, 3, false)) << "no such page";
    EXPECT_FALSE(writer.insertPageEvent(0, 0, -1, false)) << "negative target";
    EXPECT_FALSE(writer.insertPageEvent(0, 0, 40000, false)) << "target beyond a short";
    EXPECT_FALSE(writer.insertPageEvent(0, 0, 32768, true)) << "target beyond a short";
    // Shifting by -2 would put page 2 (index 1) at -1.
    EXPECT_FALSE(writer.insertPageEvent(2, 0, 0, true)) << "shifted below page 0";
    EXPECT_FALSE(writer.movePageEvent(0, 0)) << "flagged page event in the way";
    EXPECT_FALSE(writer.movePageEvent(1, 0)) << "no later page";
    EXPECT_FALSE(writer.movePageEvent(0, 7)) << "no such scribble";
    EXPECT_EQ(pad_.str(), before);
    EXPECT_EQ(writer.pageRecords().size(), records);
}

TEST_F(PadPageEditTest, AJoinedPairSpanningTwoUploadsIsNotSplit) {
    Upload first = standardHead();
    first.page(1, 100).stroke(101).joiningItem(1, 102).stroke(103, 500, 500);
    append(first);
    Upload second;
    second.start3().page(1, 200).stroke(201, 300, 300);
    append(second);
    const std::string before = pad_.str();
    IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
    ASSERT_EQ(writer.blocks().size(), 2);
    // Scribble 1 starts in the first block and ends in the second: no
    // offset in either block stands for it.
    EXPECT_FALSE(writer.insertPageEvent(0, 1, 2, false));
    EXPECT_FALSE(writer.movePageEvent(0, 1));
    EXPECT_EQ(pad_.str(), before);
    for (std::int32_t i = 0; i < writer.blocks().size(); ++i) {
        EXPECT_GE(writer.blocks().at(i)->length, 0) << i;
    }
}

// Fails every write into the pad once `failing` is set.
class SwitchedFailingBuf : public std::stringbuf {
public:
    explicit SwitchedFailingBuf(const std::string& bytes)
        : std::stringbuf(bytes, std::ios::in | std::ios::out | std::ios::binary) {}
    bool failing = false;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return failing ? 0 : std::stringbuf::xsputn(s, n);
    }
};

TEST_F(PadPageEditTest, FailedRewriteAnswersFalseAndKeepsTheIndex) {
    Upload upload = standardHead();
    upload.page(1, 100).stroke(101).stroke(102).page(2, 110).stroke(111);
    append(upload);
    const std::string before = pad_.str();
    SwitchedFailingBuf buf(before);
    std::iostream stream(&buf);
    IndexedDeviceFileWriter writer(stream, 1, 1, 0, 0);
    buf.failing = true;
    EXPECT_FALSE(writer.insertPageEvent(0, 1, 1, true));
    EXPECT_FALSE(writer.movePageEvent(0, 1));
    EXPECT_EQ(buf.str(), before);
    // The writer still matches the file and can edit once the stream works.
    EXPECT_EQ(writer.blocks().size(), 2);
    EXPECT_EQ(writer.blocks().at(0)->length,
              writer.blocks().at(1)->offset - writer.blocks().at(0)->offset);
    buf.failing = false;
    EXPECT_TRUE(writer.movePageEvent(0, 1));
    const auto entries = entriesOf(buf.str());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].page, 1);
}

}  // namespace
}  // namespace Lumora
