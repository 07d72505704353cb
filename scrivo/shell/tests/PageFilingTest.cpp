#include "scrivo/shell/PageFiling.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "lumcore/attributes/BookmarkAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Stroke.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/shell/tests/ProgramResources.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;
using Pages = Lumora::InkArray<Lumora::Page>;

namespace {

// A notebook in memory with an undo history.
class FilingNotebook : public DataModelItem {
public:
    std::string getName() const override { return "Notebook Work"; }
    std::string getLocation() const override { return "Work"; }
    Lumora::PageSet getPageSet() override { return pages_; }
    Lumora::ScribbleAttributeIndex getIndex() override {
        return Lumora::ScribbleAttributeIndex(pages_);
    }
    bool save() override { return false; }
    CommandHistory* getHistory() override { return &history; }

    CommandHistory history{20};

private:
    Lumora::PageSet pages_;
};

// A page with `keywords` keyword labels.
Lumora::Page labelled(int keywords) {
    Lumora::Page page;
    for (int i = 0; i < keywords; ++i) {
        const float xs[] = {1.0f, 2.0f};
        const float ys[] = {1.0f + i, 1.0f + i};
        Lumora::Scribble scribble(Lumora::Stroke(xs, ys, 2));
        Lumora::AttributeSet set;
        set.addAttribute(Lumora::makeHandle<Lumora::KeywordAttribute>("word"));
        scribble.setAttributes(set);
        page.addScribble(scribble);
    }
    return page;
}

Pages pagesOf(std::initializer_list<Lumora::Page> list) {
    Pages pages;
    for (const Lumora::Page& page : list) {
        pages.add(page);
    }
    return pages;
}

class PageFilingTest : public ::testing::Test {
protected:
    // The recorded steps hold the notebook that holds them.
    ~PageFilingTest() override { notebook->history.clear(); }

    bool file(Pages& pages, Pages& filed) {
        return filing.InsertPages(pages, notebook, "Pad 1", filed, noToAll, yesToAll);
    }
    std::int32_t count() { return notebook->getPageSet().pageCount(); }
    // The replace dialog answers `button` and notes the page it offered to replace.
    void answerReplace(ui::UiScript& script, int button) {
        script.answerDialog(CReplacePageDlg::IDD, [this, button](ui::Dialog& d) {
            offered.push_back(
                d.control<QLabel>(CReplacePageDlg::kSecondCaption)->text().toStdString());
            d.clickButton(button);
        });
    }

    shelltest::ProgramResources resources_;
    Lumora::Handle<FilingNotebook> notebook = Lumora::makeHandle<FilingNotebook>();
    PageFiling filing{{{Lumora::KeywordAttribute::className, "keyword", "keywords"},
                       {Lumora::BookmarkAttribute::className, "bookmark", "bookmarks"}}};
    bool noToAll = false;
    bool yesToAll = false;
    std::vector<std::string> offered;
};

TEST_F(PageFilingTest, NewPagesAreAppendedAsOneUndoStepWithoutAsking) {
    notebook->getPageSet().addPage(Lumora::Page());
    Pages pages = pagesOf({Lumora::Page(), Lumora::Page(), Lumora::Page()});
    Pages filed;
    ui::UiScript script;
    ASSERT_TRUE(file(pages, filed));
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(filed.size(), 3);
    EXPECT_EQ(pages.size(), 3);
    EXPECT_EQ(notebook->getPageSet().pageAt(3).getOriginID(), pages.at(2).getPageID());
    ASSERT_TRUE(notebook->history.undo());
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(notebook->history.canUndo());
}

TEST_F(PageFilingTest, CopiesAreFoundByOriginAndTheFirstWins) {
    const Lumora::Page pad;
    for (int round = 0; round < 3; ++round) {
        ui::UiScript script;
        answerReplace(script, ui::IDNO);
        Pages pages = pagesOf({pad});
        Pages filed;
        ASSERT_TRUE(file(pages, filed));
        EXPECT_EQ(filed.size(), 1);
    }
    EXPECT_EQ(count(), 3);
    // The second and third filings both offered the first copy.
    EXPECT_EQ(offered,
              (std::vector<std::string>{"Notebook Work, page 1", "Notebook Work, page 1"}));
}

TEST_F(PageFilingTest, ReplacingWithFewerLabelsWarnsEvenWithYesToAll) {
    // The notebook holds a copy of the pad page (same origin) with two keywords.
    const Lumora::Page pad = labelled(0);
    Lumora::Page copy = pad.deepclone();
    const Lumora::Page labels = labelled(2);
    for (std::int32_t i = 0; i < labels.scribbleCount(); ++i) {
        copy.addScribble(labels.scribbleAt(i));
    }
    notebook->getPageSet().addPage(copy);

    Pages filed;
    yesToAll = true;
    ui::UiScript script;
    std::string warning;
    script.answerDialog(CConfirmReplaceDlg::IDD, [&warning](ui::Dialog& d) {
        warning = d.control<QLabel>(CConfirmReplaceDlg::kMessage)->text().toStdString();
        d.clickButton(ui::IDYES);
    });
    Pages pages = pagesOf({pad});
    ASSERT_TRUE(file(pages, filed));
    EXPECT_EQ(warning,
              "Replacing Notebook Work, page 1 loses labels: the new page has fewer keywords or "
              "bookmarks. Replace it anyway?");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(notebook->getPageSet().pageAt(0).scribbleCount(), 0);
    EXPECT_EQ(pages.size(), 0);
    ASSERT_EQ(filed.size(), 1);
}

TEST_F(PageFilingTest, NoToAllAddsSilently) {
    const Lumora::Page pad;
    notebook->getPageSet().addPage(pad.deepclone());
    noToAll = true;
    ui::UiScript script;
    Pages pages = pagesOf({pad});
    Pages filed;
    ASSERT_TRUE(file(pages, filed));
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(count(), 2);
}

TEST_F(PageFilingTest, CancelAfterAReplaceChangesNothing) {
    const Lumora::Page a;
    const Lumora::Page b;
    notebook->getPageSet().addPage(a.deepclone());
    notebook->getPageSet().addPage(b.deepclone());
    ui::UiScript script;
    answerReplace(script, ui::IDYES);
    answerReplace(script, ui::IDCANCEL);
    Pages pages = pagesOf({a, Lumora::Page(), b});
    Pages filed;
    EXPECT_FALSE(file(pages, filed));
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(notebook->history.canUndo());
    EXPECT_EQ(filed.size(), 0);
    EXPECT_EQ(pages.size(), 3);
    EXPECT_FALSE(yesToAll);
}

TEST_F(PageFilingTest, SummariesNameEveryCountableType) {
    std::string existing;
    std::string incoming;
    EXPECT_TRUE(filing.CompareLabelCounts(labelled(2), labelled(1), existing, incoming));
    EXPECT_EQ(existing, "2 keywords, 0 bookmarks");
    EXPECT_EQ(incoming, "1 keyword, 0 bookmarks");
    EXPECT_FALSE(filing.CompareLabelCounts(labelled(0), labelled(1), existing, incoming));
}

TEST_F(PageFilingTest, AFailureShowsTheMessageAndClosesTheGroup) {
    ui::UiScript script;
    script.answerMessageBox(ui::IDOK);
    Pages pages = pagesOf({Lumora::Page()});
    Pages filed;
    const CommandGroup open("elsewhere");  // a second group cannot open
    EXPECT_FALSE(file(pages, filed));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], "The pages could not be filed into Notebook Work.");
    EXPECT_EQ(count(), 0);
}

}  // namespace
