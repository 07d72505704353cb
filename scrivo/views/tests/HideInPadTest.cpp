// Hiding selected pad ink through the transfer program, served in this
// process on a bus of the test's own.
#include <gtest/gtest.h>

#include "lumcore/pad/PadPage.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/views/CInkPageFrame.h"
#include "scrivo/views/CQVSelectionSet.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;
using quenby::test::archiveKey;
using quenby::test::seedPad;

namespace {

// Sets up one pad twice over: as an entry in the served archive and as a local ScrivelloPad. Both
// use number 1, the same file and the same bounds, 100 and end_, so a request made through the
// local pad reaches the matching one in the archive.
class HideInPadTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        padFile_ = archiveDir_ / "p1.pad";
        end_ = notebook::test::writePad(padFile_, 1);
        archiveKey("Archive").setDword("Pad Count", 1);
        seedPad(1, padFile_, 100, static_cast<quenby::test::reg::DWORD>(end_));
        archiveKey("Archive").setDword("Active Pad", 1);
        // Serving starts after the pad file and the archive's settings are written, so they are in
        // place from the first request.
        serveArchive();
        pad_ = Lumora::makeHandle<ScrivelloPad>(
            padFile_.string(), (archiveDir_ / "p1.ppi").string(), 1, 100, end_, 10);
        item_ = Lumora::Handle<DataModelItem>(pad_);
    }

    std::filesystem::path padFile_;
    std::int64_t end_ = 0;
    Lumora::Handle<ScrivelloPad> pad_;
    Lumora::Handle<DataModelItem> item_;
};

}  // namespace

TEST_F(HideInPadTest, ARefusedRequestShowsTheMessageAndADoneOneClears) {
    Lumora::Page page = pad_->getPageSet().pageAt(0);
    // Without a pad index and some ink the checks below would prove nothing, so the test stops
    // here.
    ASSERT_NE(Lumora::PadPage(page).getPageIndex(), -1);
    ASSERT_GT(page.scribbleCount(), 0);
    ui::UiScript script;
    script.answerMessageBox(ui::IDOK);

    // Ink that is not on the page has no index the pad knows.
    Lumora::Page elsewhere;
    elsewhere.addScribble(drawing::Line({{1, 1}, {2, 2}}));
    CQVSelectionSet selection;
    // Selects a stroke from another page as if it belonged to this one, which makes the pad
    // refuse. The selection must survive the refusal.
    selection.SelectScribbles(page, item_, elsewhere);
    selection.HideInPad();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0],
              zoq::platform::resourceString(CQVSelectionSet::kHideInkFailedString));
    EXPECT_FALSE(selection.IsEmpty());

    // The box reaches far beyond the page and so takes in its ink. The stroke from the other page
    // must be gone from the selection, or this request would be refused as well.
    selection.SelectInBox(page, item_, {-1000, -1000, 1000, 1000});
    selection.HideInPad();
    EXPECT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(selection.IsEmpty());
}

// The item is a real pad while the page is not a pad page, so it is the page that decides. No
// answer is scripted, as no message may appear.
TEST_F(HideInPadTest, NothingHappensOffAPad) {
    ui::UiScript script;
    Lumora::Page page;
    page.addScribble(drawing::Line({{1, 1}, {2, 2}}));
    CQVSelectionSet selection;
    selection.SelectInBox(page, item_, {-1000, -1000, 1000, 1000});
    selection.HideInPad();  // a page that is not a pad page
    EXPECT_TRUE(script.messages().empty());
    EXPECT_FALSE(selection.IsEmpty());
}

TEST_F(HideInPadTest, ThePageFrameHidesAfterAskingAndReportsARefusal) {
    ui::CreateContext context;
    context.newViewClass = &CInkPageView::classObject;
    CInkPageFrame frame;
    ASSERT_TRUE(frame.create(nullptr, 0, &context));
    // The frame is created and given its first update before the page set is handed to it.
    frame.initialUpdateFrame(false);
    frame.GetPageSetHandler()->SetPageSet(pad_->getPageSet(), 0, PageLocator(item_));
    const Lumora::Page page = frame.GetCurrentPage();
    ui::UiScript script;

    // Refused by the pad: an index it does not know.
    Lumora::Page elsewhere;
    elsewhere.addScribble(drawing::Line({{1, 1}, {2, 2}}));
    frame.GetSelection().SelectScribbles(page, elsewhere);
    script.answerMessageBox(ui::IDOK);  // the question
    script.answerMessageBox(ui::IDOK);  // the refusal
    frame.onCmdMsg(CInkPageFrame::kHideInk, nullptr);
    // The question is message 0 and the refusal message 1, in the order the answers were queued.
    ASSERT_EQ(script.messages().size(), 2u);
    EXPECT_EQ(script.messages()[1],
              zoq::platform::resourceString(CInkPageFrame::kHideFailedString));

    // Cancelled: nothing asked of the pad.
    frame.SelectInRect({-100000, -100000, 100000, 100000});
    ASSERT_FALSE(frame.GetSelection().IsEmpty());
    script.answerMessageBox(ui::IDCANCEL);
    frame.onCmdMsg(CInkPageFrame::kHideInk, nullptr);
    EXPECT_FALSE(frame.GetSelection().IsEmpty());

    script.answerMessageBox(ui::IDOK);
    frame.onCmdMsg(CInkPageFrame::kHideInk, nullptr);
    // Two messages from the refused try, one cancelled question and one confirmed question make 4;
    // another refusal would make 5.
    EXPECT_EQ(script.messages().size(), 4u);  // asked twice more, no refusal
    EXPECT_TRUE(frame.GetSelection().IsEmpty());
}
