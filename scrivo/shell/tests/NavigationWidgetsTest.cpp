/*
 * Runs the shell's calculations and clipboard readers on fixed inputs and creates no window. The
 * height sharing is driven by a table of bar descriptions built with small helpers, while the pad
 * block and the ink file are first written and then read back. Damaged input must end in an
 * exception, and the remaining tests pin the limits on menu names and timer intervals.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "platform/ui/controls/ShortcutBar.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CQVShortcutBar.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/shell/PageClipboard.h"

namespace {

using Bar = zoq::platform::ui::Bar;

// The 20 is the label height, taken off before anything is shared, and the 1 marks the bar as
// open. closed() has 0 there and gets no height, although it carries hints.
PaneSpec open(int minimum, int preferred, int maximum) {
    return PaneSpec{20, Bar::Toggle, 1, true, minimum, preferred, maximum};
}
PaneSpec openFree() {
    return PaneSpec{20, Bar::Toggle, 1, false, 0, 0, 0};
}
PaneSpec closed() {
    return PaneSpec{20, Bar::Toggle, 0, true, 20, 25, 35};
}

TEST(SharePaneHeights, FollowsTheHintsOpenAndClosed) {
    struct Case {
        const char* what;
        std::vector<PaneSpec> bars;
        int height;
        std::vector<int> expected;
    };
    // Expected heights leave out the labels. In the third case 160 - 60 leaves 100, all for the
    // one open bar; in the overflow case 240 - 40 leaves 200, the first bar stops at its maximum
    // of 35 and 165 remain.
    const std::vector<Case> cases = {
        // 200 - 40 of labels = 160; minimums 20 + 20, spare 120 shared 25 : 75.
        {"fitting", {open(20, 25, 1000), open(20, 75, 1000)}, 200, {50, 110}},
        // Two minimums of 20 over 30 pixels: each gets 30 * 20 / 40.
        {"not fitting", {open(20, 25, 35), open(20, 25, 35)}, 70, {15, 15}},
        {"closed and label-only",
         {closed(), PaneSpec{20, Bar::LabelOnly, 0, false, 0, 0, 0}, open(20, 25, 1000)},
         160,
         {0, 0, 100}},
        // The capped bar gives its excess to the bar without hints.
        {"overflow", {open(20, 25, 35), openFree()}, 240, {35, 165}},
        // A plain bar takes the open toggle bars' share: one pixel without any.
        {"plain bar", {PaneSpec{20, 0, 0, false, 0, 0, 0}, open(20, 25, 1000)}, 140, {100, 100}},
        {"no bars", {}, 100, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SharePaneHeights(c.bars, c.height), c.expected) << c.what;
    }
}

TEST(PadInfoBlock, ReadsWhatIsWrittenAndRefusesBadLengths) {
    const PageClipboard::PadInfo info{"Pad 7", {0, 3, 12}};
    const QByteArray block = PageClipboard::WritePadInfo(info);
    // Two bytes of name length, the five characters of the name, four bytes of count and three
    // indexes of four bytes: 23 in all.
    EXPECT_EQ(block.size(), 2 + 5 + 4 + 12);
    const PageClipboard::PadInfo read = PageClipboard::ReadPadInfo(block);
    EXPECT_EQ(read.padName, "Pad 7");
    EXPECT_EQ(read.pageIndexes, (std::vector<std::int32_t>{0, 3, 12}));

    // The count claims 2147483647 indexes but only one follows, so it has to be checked against
    // the bytes that remain.
    const QByteArray hugeCount = QByteArray::fromHex(
        "0001"
        "41"
        "7fffffff"
        "00000001");
    const QByteArray longName = QByteArray::fromHex(
        "00ff"
        "4142");
    const QByteArray negative = QByteArray::fromHex(
        "0001"
        "41"
        "00000001"
        "ffffffff");
    const QByteArray negativeCount = QByteArray::fromHex(
        "0001"
        "41"
        "80000000");
    // The explicit length 1 matters: without it QByteArray would stop at the zero byte and repeat
    // the empty case. The last entry cuts the final index one byte short.
    for (const QByteArray& bad : {QByteArray(), QByteArray("\x00", 1), hugeCount, longName,
                                  negative, negativeCount, block.left(block.size() - 1)}) {
        EXPECT_THROW(PageClipboard::ReadPadInfo(bad), PageClipboard::BadData) << bad.toHex().data();
    }
}

TEST(PageSetBlock, ReadsAWrittenInkFile) {
    Lumora::PageSet set;
    set.addPage(Lumora::Page());
    set.addPage(Lumora::Page());
    Lumora::AttributesAggregator marshaller;
    const std::string bytes = Lumora::test::write<Lumora::WriterV10>(set, &marshaller);
    EXPECT_EQ(
        PageClipboard::ReadPageSet(QByteArray(bytes.data(), qsizetype(bytes.size()))).pageCount(),
        2);
    // Twenty bytes are only the start of the file; reading them must throw, whatever the exception
    // type.
    EXPECT_ANY_THROW(PageClipboard::ReadPageSet(QByteArray(bytes.data(), 20)));
}

TEST(RecentFileMenuName, KeepsTheNameWithinThirtyCharacters) {
    EXPECT_EQ(CScrivoApp::RecentFileMenuName("/home/a/b.nbk"), "/home/a/b.nbk");
    // These 46 characters exceed the limit, so the directories collapse into "..." and the file
    // name stays whole. The next path has a name too long for that and is cut to exactly 30.
    const std::string deep = "/home/somebody/notebooks/for/work/meetings.nbk";
    EXPECT_EQ(CScrivoApp::RecentFileMenuName(deep), "/.../meetings.nbk");
    const std::string longName = "/x/" + std::string(40, 'n') + ".nbk";
    EXPECT_EQ(CScrivoApp::RecentFileMenuName(longName).size(), 30U);
}

TEST(AutoSaveInterval, ClampsToWhatATimerTakes) {
    EXPECT_EQ(CMainFrame::AutoSaveMilliseconds(0), 0);
    EXPECT_EQ(CMainFrame::AutoSaveMilliseconds(90), 90000);
    // Multiplying this value by 1000 wraps around to what a signed type reads as -1000, so a
    // positive result shows that the limit is applied before the conversion can overflow.
    EXPECT_GT(CMainFrame::AutoSaveMilliseconds(std::numeric_limits<unsigned long>::max()), 0);
}

}  // namespace
