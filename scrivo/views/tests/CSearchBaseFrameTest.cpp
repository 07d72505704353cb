/*
 * Drives the search bar and its frame as a user would, against a document with notebooks and pads.
 * A search goes from the bar's edit controls, through a command sent to the frame, into the
 * document's search list, whose criteria and results the tests read; criteria set directly on the
 * list come back to the controls. Commands for the main window end up in a log that keeps their
 * order. Posted commands reach it only once events are processed, so some tests read the log both
 * before and after that.
 */
#include "scrivo/views/CSearchBaseFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>

#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/UiScript.h"
#include "scrivo/shell/LabelFilter.h"
#include "scrivo/shell/UnfiledPagesFilter.h"
#include "scrivo/views/CQVSearchDlgBar.h"
#include "scrivo/views/CSelectItemDlg.h"
#include "scrivo/views/tests/SearchDocFixture.h"

namespace ui = zoq::platform::ui;
using Texts = std::vector<std::string>;

namespace {

// Sets the mode in its constructor because makeFrame calls create() soon after, and the bar must
// be there, folded, once that returns.
class ThumbnailLikeFrame : public CSearchBaseFrame {
public:
    ThumbnailLikeFrame() { m_nBarMode = kFolded; }
};

// A main window that notes the commands it is sent, in order.
class MainWindow : public ui::MdiFrame {
public:
    // Only these four commands are logged. 33036 also keeps the pad list's current page at the
    // moment it arrives, so a test can tell whether the page was set before or after the command;
    // without a pad list the value is -2.
    MainWindow() {
        for (const unsigned id : {32770U, 32872U, 33035U}) {
            onCommand(id, [this, id] { commands.push_back(id); });
        }
        onCommand(33036, [this] {
            commands.push_back(33036);
            pageWhenPadShown = pads != nullptr ? pads->getCurrentPage() : -2;
        });
    }
    std::vector<unsigned> commands;
    PadList* pads = nullptr;
    std::int32_t pageWhenPadShown = -2;
};

// The main window belongs to app and takes the frames, while main, frame and bar are plain
// pointers to them. They hold good from SetUp until TearDown destroys the window.
class CSearchBaseFrameTest : public viewstest::SearchDocFixture {
protected:
    void SetUp() override {
        SearchDocFixture::SetUp();
        auto window = std::make_unique<MainWindow>();
        main = window.get();
        main->pads = doc_->GetPadList();
        app.setMainWindow(std::move(window));
        frame = makeFrame<CSearchBaseFrame>();
        ASSERT_NE(frame, nullptr);
        bar = frame->searchBar();
        bar->AttachDocument(doc_.get());
    }

    void TearDown() override {
        // The frames and their bars go before the document they follow.
        app.destroyMainWindow();
        SearchDocFixture::TearDown();
    }

    // Gives back a pointer the caller does not own and must not delete, or null when create()
    // fails. The document travels in the context, so it must exist before a frame is made.
    template <class Frame>
    Frame* makeFrame() {
        auto* made = new Frame;  // the main window takes it
        ui::CreateContext context;
        context.currentDoc = doc_.get();
        main->addChild(made);
        return made->create(nullptr, 1, &context) ? made : nullptr;
    }
    QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(bar->control(id)); }
    QDateTimeEdit* picker(int id) const { return qobject_cast<QDateTimeEdit*>(bar->control(id)); }
    // Types what the user types and presses Search.
    void search(const std::string& locations, const std::string& text) {
        // The command is sent, not posted, so the list holds the new criteria on return. A failed
        // assertion here leaves only this helper; the calling test goes on.
        edit(CSearchDlgBar::kLocations)->setText(QString::fromStdString(locations));
        edit(CSearchDlgBar::kText)->setText(QString::fromStdString(text));
        ASSERT_TRUE(ui::sendCommand(frame, CSearchBaseFrame::kSearchCommand));
    }
    // The pad pages and notebook pages of the results, as "location:page".
    Texts results() {
        Texts found;
        // The locator is indexed like the results, from 0 to the result count less one.
        const PageLocator locator = searchList().getPageLocator();
        for (std::int32_t i = 0; i < searchList().getResultCount(); ++i) {
            found.push_back(locator.getLocation(i) + ":" +
                            std::to_string(locator.getPageNumber(i)));
        }
        return found;
    }

    ui::UiScript script;
    ui::App app;
    MainWindow* main = nullptr;
    CSearchBaseFrame* frame = nullptr;
    CQVSearchDlgBar* bar = nullptr;
};

}  // namespace

TEST_F(CSearchBaseFrameTest, FramesCarryTheBarAsTheirModeSays) {
    EXPECT_FALSE(bar->IsFolded());
    ASSERT_EQ(bar->taskItems().size(), 3u);
    EXPECT_EQ(bar->taskItems()[0].text, "Keywords");
    EXPECT_EQ(bar->taskItems()[0].checked, 1);
    EXPECT_EQ(bar->taskItems()[2].text, "Ph. Msgs");
    EXPECT_EQ(bar->controlId(), CSearchBaseFrame::kFirstBarId);

    ThumbnailLikeFrame* thumbnails = makeFrame<ThumbnailLikeFrame>();
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_TRUE(thumbnails->searchBar()->IsFolded());
    EXPECT_EQ(thumbnails->searchBar()->controlId(), CSearchBaseFrame::kFirstBarId + 1);
}

TEST_F(CSearchBaseFrameTest, TypesFollowTheText) {
    const Texts named = CQVSearchDlgBar::namedLabelTypes();
    // The rows below use named[0] and named[1], so with fewer than two types the test must stop
    // here.
    ASSERT_GT(named.size(), 1u) << "the label plug-in of the build offers several types";
    const struct {
        Texts before;
        std::string text;
        Texts after;
    } rows[] = {
        {{}, "milk", named},             // text alone: every named type
        {{named[0], named[1]}, "", {}},  // no text, several types: none
        {{named[1]}, "", {named[1]}},    // one label search stays
        {{named[1]}, "milk", {named[1]}},
    };
    for (const auto& row : rows) {
        // Starts each row from known types. It has to precede search(), which types over the
        // controls that this call has just refilled from the list.
        searchList().setCriteria({}, 0, 0, row.before, "", {}, 0);
        search("Work", row.text);
        Texts types = searchList().getAttributeTypes();
        Texts expected = row.after;
        std::sort(types.begin(), types.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(types, expected) << row.text;
        EXPECT_EQ(searchList().getSearchText(), row.text);
    }
}

TEST_F(CSearchBaseFrameTest, UnfiledSearchesWrapTheFilterOnce) {
    const Lumora::Handle<SearchList::Filter> label(Lumora::makeHandle<LabelFilter>(
        Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter>()));
    searchList().setCriteria({}, 0, 0, {}, "", label, 0);
    // The second run starts with the wrapper already in place. Wrapping it again would make the
    // inner filter the first wrapper instead of the label's filter.
    for (int run = 0; run < 2; ++run) {
        search("Unfiled Pages", "");
        EXPECT_TRUE(frame->unfiledOnly());
        EXPECT_EQ(searchList().getScope(), SearchList::kAllFolders | SearchList::kLivePad);
        const Lumora::Handle<UnfiledPagesFilter> outer(searchList().getExtraFilter());
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->innerFilter().get(), label.get());
    }
    // A search of all pads drops the unfiled filter but keeps the label's.
    search("All Pads", "");
    EXPECT_FALSE(frame->unfiledOnly());
    EXPECT_EQ(searchList().getExtraFilter().get(), label.get());
}

TEST_F(CSearchBaseFrameTest, ResetWaitsForTheSearchButton) {
    search("Work", "");
    const Texts before = results();
    EXPECT_EQ(before, (Texts{"Work:0", "Work:1"}));
    // Reset rewrites the controls only; the list keeps its criteria and results until the search
    // command further down takes the new text over.
    ASSERT_TRUE(ui::sendCommand(bar, CSearchDlgBar::kReset));
    EXPECT_EQ(edit(CSearchDlgBar::kLocations)->text().toStdString(),
              zoq::platform::resourceString(CQVSearchDlgBar::kUnfiledPages));
    EXPECT_EQ(results(), before);
    EXPECT_EQ(searchList().getLocations(), (Texts{"Work"}));
    ASSERT_TRUE(ui::sendCommand(frame, CSearchBaseFrame::kSearchCommand));
    EXPECT_EQ(searchList().getLocations(),
              (Texts{zoq::platform::resourceString(CQVSearchDlgBar::kUnfiledPages)}));
    EXPECT_EQ(searchList().getScope(), SearchList::kAllFolders | SearchList::kLivePad);
}

TEST_F(CSearchBaseFrameTest, TheBarShowsTheListsCriteria) {
    searchList().setCriteria({"Work", "Inbox"}, 0, 0, {}, "milk", {}, 0);
    EXPECT_EQ(edit(CSearchDlgBar::kLocations)->text(), R"("Work" "Inbox")");
    EXPECT_EQ(edit(CSearchDlgBar::kText)->text(), "milk");
    // Attaching again does not make the bar hear twice.
    bar->AttachDocument(doc_.get());
    // The call serves as a counter: it returns the number of registrations, its own included, and
    // takes a listener the list already has. Had the second AttachDocument registered the bar
    // again, the result would be 4.
    EXPECT_EQ(searchList().addListener(bar), 3u);  // the document, the bar, this one
    searchList().removeListener(bar);
    bar->AttachDocument(nullptr);
    EXPECT_EQ(bar->document(), nullptr);
}

TEST_F(CSearchBaseFrameTest, TheLivePadShowsUnderItsFixedName) {
    const std::string live = doc_->GetPadList()->getLivePad()->getLocation();
    EXPECT_EQ(frame->GetLocationDisplayName(live), zoq::platform::resourceString(2556));
    EXPECT_EQ(frame->GetLocationDisplayName("Work"), "Work");
}

TEST_F(CSearchBaseFrameTest, GoingToAPageShowsTheNotebookThenThePage) {
    FolderList* folders = doc_->GetFolderList();
    // For a notebook both commands are posted, 33035 ahead of 32770, so the log stays empty until
    // events are processed.
    frame->GoToItemPage(Lumora::Handle<DataModelItem>(folders->find("Work").get()), 1);
    EXPECT_TRUE(main->commands.empty());  // posted
    QCoreApplication::processEvents();
    EXPECT_EQ(main->commands, (std::vector<unsigned>{33035, 32770}));
    EXPECT_EQ(folders->getActiveItem()->getName(), "Work");
    EXPECT_EQ(folders->getCurrentPage(), 1);

    main->commands.clear();
    PadList* pads = doc_->GetPadList();
    Lumora::Handle<ArchivePad> first = pads->getFirstPad();
    // For a pad, 33036 is sent during the call and before the page is set, so its handler still
    // sees the old page. Only 32770 is posted.
    frame->GoToItemPage(Lumora::Handle<DataModelItem>(first), 1);
    EXPECT_EQ(main->commands, (std::vector<unsigned>{33036}));  // sent at once
    EXPECT_NE(main->pageWhenPadShown, 1);                       // before the page is set
    EXPECT_EQ(pads->getActivePad(), first);
    EXPECT_EQ(pads->getCurrentPage(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->commands, (std::vector<unsigned>{33036, 32770}));
}

TEST_F(CSearchBaseFrameTest, SearchCurrentSearchesTheActivePad) {
    active_.number = 1;  // the pads
    PadList* pads = doc_->GetPadList();
    ASSERT_TRUE(pads->selectPad(pads->getFirstPad()->getName()));
    // While the pads are active, this command starts a search for the current pad and leaves the
    // bar open. The pad is not named in the criteria: the location stays that of all pads, and the
    // start date is set to the pad's own start time.
    ASSERT_TRUE(ui::sendCommand(bar, CSearchDlgBar::kFold));
    EXPECT_EQ(searchList().getLocations(),
              (Texts{zoq::platform::resourceString(CQVSearchDlgBar::kAllPads)}));
    EXPECT_EQ(searchList().getScope(), SearchList::kAllPads);
    EXPECT_EQ(searchList().getStartDate(), pads->getFirstPad()->getStartTime());
    EXPECT_FALSE(searchList().getExtraFilter());
    EXPECT_EQ(main->commands, (std::vector<unsigned>{32872}));
    EXPECT_FALSE(bar->IsFolded());
}

TEST_F(CSearchBaseFrameTest, TheTextChooserOffersTheWordsOfThePlacesSearched) {
    using Lumora::test::keyword;
    // This is a local object, but a page added to it is in the notebook too, since the chooser
    // finds its words.
    Lumora::PageSet work = doc_->GetFolderList()->find("Work").get()->getPageSet();
    Lumora::Page page(Lumora::PageSize::_letterSize, 1000);
    page.addScribble(Lumora::test::labelledScribble(1001, keyword("milk")));
    page.addScribble(Lumora::test::labelledScribble(1002, keyword("Bread")));
    work.addPage(page);
    // Comes before the typing, because the bar copies new criteria into its controls. The place is
    // then only typed, without a search, so the chooser has to work from the controls.
    searchList().setCriteria({}, 0, 0, {}, "", {}, 0);
    edit(CSearchDlgBar::kLocations)->setText("Work");
    edit(CSearchDlgBar::kText)->setText("");
    picker(CSearchDlgBar::kStart)->setDate(QDate(1970, 1, 1));

    Texts offered;
    // Registered before the command, because the dialog is opened and answered inside sendCommand;
    // offered is filled by the time that returns.
    script.answerDialog(CSelectItemDlg::IDD, [&offered](ui::Dialog& d) {
        auto* list = d.findChild<QListWidget*>();
        for (int row = 0; row < list->count(); ++row) {
            offered.push_back(list->item(row)->text().toStdString());
        }
        // Row 0 is the empty text and the words follow in order, so row 2 is milk.
        list->setCurrentRow(2);
        d.clickButton(ui::IDOK);
    });
    ASSERT_TRUE(ui::sendCommand(bar, CSearchDlgBar::kChooseText));
    EXPECT_EQ(offered, (Texts{"", "Bread", "milk"}));
    EXPECT_EQ(edit(CSearchDlgBar::kText)->text(), "milk");
}

TEST_F(CSearchBaseFrameTest, PlacesOfferTheKeywordsThenTheFolders) {
    // The main window always shows the default folder; so does the chooser.
    doc_->GetFolderList()->getDefaultFolder();
    // The stale entry shows that the call replaces what the vector held instead of adding to it.
    Texts choices{"stale"};
    EXPECT_TRUE(bar->FillLocationChoices(choices));
    using zoq::platform::resourceString;
    EXPECT_EQ(choices, (Texts{resourceString(2560), resourceString(2558), resourceString(2561),
                              "Inbox", "Work"}));
}
