/*
 * Drives the search frame over a small document and checks what the active search gives it:
 * columns, filters, actions, sorting, cell editing and painting. The fixture registers the UI
 * entities and adds the labelled pages; open() then picks a search, sets the criteria and builds
 * the frame, in that order. Most tests act through command ids, then compare the shared search
 * list, the list control and the folder's undo history, which must agree after each change. Some
 * call a column's callback directly, and the last one lets a document template make the frame
 * instead of open().
 */
#include "scrivo/views/CSearchFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/model/Stroke.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/DC.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CQVSearchData.h"
#include "scrivo/views/CQVSearchDlgBar.h"
#include "scrivo/views/tests/SearchDocFixture.h"

namespace ui = zoq::platform::ui;
using Texts = std::vector<std::string>;
using Lumora::Handle;

namespace {

constexpr const char* kKeyword = Lumora::KeywordAttribute::className;
constexpr const char* kToDo = Lumora::ToDoAttribute::className;
constexpr int kByName = 40000;
constexpr int kToDoList = 40001;
// This name belongs to no known record, so picking it leaves the frame on its default columns
// although a search is active.
constexpr int kOther = 40002;

QIcon someIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// A labelled scribble with a little ink.
Lumora::Scribble inked(std::int64_t time, const Handle<Lumora::Attribute>& label, float x) {
    const float xs[] = {x, x + 1.0f, x + 1.5f};
    const float ys[] = {1.0f, 1.6f, 1.2f};
    Lumora::Scribble scribble(time, Lumora::Stroke(xs, ys, 3));
    Lumora::AttributeSet attributes;
    attributes.addAttribute(label);
    scribble.setAttributes(attributes);
    return scribble;
}

// The view-by choices as "popup[item=command,-,…]", mnemonics left out.
Texts choiceTexts(const ViewByUIEntity& viewBy) {
    const auto plain = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        return text;
    };
    Texts texts;
    for (const auto& choice : viewBy.choices()) {
        std::string line = plain(choice->text()) + "[";
        for (int i = 0; i < choice->itemCount(); ++i) {
            const UIEntity::MenuInfo* item = choice->item(i);
            // A command id of 0 marks a separator. A popup "Show" holding "New" with command 7, a
            // separator and "Old" with command 8 becomes "Show[New=7,-,Old=8]".
            line += (i > 0 ? "," : "") +
                    (item->commandId() == 0
                         ? std::string("-")
                         : plain(item->text()) + "=" + std::to_string(item->commandId()));
        }
        texts.push_back(line + "]");
    }
    return texts;
}

// The search frame over the fixture's document: "Work" gains a page of three
// keywords and a page of three to-do items.
class CSearchFrameTest : public viewstest::SearchDocFixture {
protected:
    void SetUp() override {
        // The base fixture must run first, since it provides doc_, whose folder list is used
        // further down.
        SearchDocFixture::SetUp();
        app.setMainWindow(std::make_unique<ui::MdiFrame>());
        main = dynamic_cast<ui::MdiFrame*>(app.mainWindow());
        viewBy = Lumora::makeHandle<ViewByUIEntity>(CSearchFrame::kViewByEntity);
        searches = Lumora::makeHandle<SearchUIEntity>(204, UIEntity::kSearchList, someIcon());
        for (const auto& [name, id] :
             {std::pair{"Keywords by Name", kByName}, std::pair{"To Do List", kToDoList},
              std::pair{"Nothing like it", kOther}}) {
            searches->addSearch(name, id, someIcon(), someIcon());
        }
        UIModel::instance().addEntity(Handle<UIEntity>(viewBy));
        UIModel::instance().addEntity(Handle<UIEntity>(searches));

        using Lumora::test::keyword;
        work = doc_->GetFolderList()->find("Work").get();
        Lumora::PageSet pages = work->getPageSet();
        // The folder already holds two pages, so this one gets index 2 and the task page index 3;
        // later tests rely on those positions. The page times 1000 and 2000 and the scribble times
        // decide the order when sorting by date.
        Lumora::Page words(Lumora::PageSize::_letterSize, 1000);
        words.addScribble(inked(1001, keyword("milk"), 1.0f));
        words.addScribble(inked(1002, keyword("Bread"), 4.0f));
        words.addScribble(
            inked(1003, keyword("eggs and a very long text that will not fit"), 7.0f));
        pages.addPage(words);
        Lumora::Page tasks(Lumora::PageSize::_letterSize, 2000);
        for (int p = 0; p < 3; ++p) {
            // Task p gets priority p + 1, so "task 0" to "task 2" carry 1 to 3, and the scribbles
            // sit at x = 1, 4 and 7, clear of each other.
            tasks.addScribble(inked(2001 + p,
                                    Lumora::makeHandle<Lumora::ToDoAttribute>(
                                        "task " + std::to_string(p), 0, char(p + 1), false),
                                    1.0f + 3.0f * float(p)));
        }
        pages.addPage(tasks);
    }
    void TearDown() override {
        // The window goes first, because its frames work on the document and the entities. The UI
        // model is one instance for the whole process and has to be emptied, or these entities
        // would still be registered in the next test.
        app.destroyMainWindow();
        UIModel::instance().clear();
        SearchDocFixture::TearDown();
    }

    // Searches `types` in "Work" with the search `picked` active, and opens the frame.
    void open(const Texts& types, int picked = 0) {
        // The search has to be active before the frame is created, as the columns, filters and
        // actions are expected right after open(). With 0 no search is activated.
        if (picked != 0) {
            searches->selectSearch(picked);
            UIModel::instance().setActiveEntity(Handle<UIEntity>(searches));
        }
        searchList().setCriteria({"Work"}, 0, 0, types, "", {}, 0);
        // Room for the whole search bar: it is cut at a narrower frame's edge.
        main->resize(1000, 800);
        frame = new CSearchFrame;  // the main window takes it
        frame->resize(800, 600);
        ui::CreateContext context;
        context.currentDoc = doc_.get();
        context.newViewClass = &CSearchView::classObject;
        // The frame joins the main window before it is created, and the initial update comes after
        // creation; only then is the list fetched.
        main->addChild(frame);
        ASSERT_TRUE(frame->create(nullptr, 1, &context));
        frame->initialUpdateFrame(true);
        list = frame->GetList();
        ASSERT_NE(list, nullptr);
        list->resize(780, 400);
    }
    Texts headings() const {
        Texts texts;
        for (int c = 0; c < list->getColumnCount(); ++c) {
            texts.push_back(list->getColumnHeading(c));
        }
        return texts;
    }
    Texts rowTexts() {
        Texts texts;
        // Reads the shared search list and not the control, so it shows the result of sorting and
        // filtering even when the control has not been refreshed.
        for (int row = 0; row < searchList().getResultCount(); ++row) {
            texts.push_back(searchList().getResult(row)->getText());
        }
        return texts;
    }
    ui::CmdUI state(unsigned id) {
        // Sends an empty command state through the frame's update handlers, which fill in the
        // check mark and whether the command is enabled.
        ui::CmdUI cmd(id);
        ui::updateCommandUI(*frame, cmd);
        return cmd;
    }
    template <class T>
    T* callbackOf(int column) const {
        // Null covers a column without a handler as well as a callback of another type, so callers
        // assert on the result before using it.
        CColumnHandler* handler = list->GetColumnHandler(column);
        return handler != nullptr ? dynamic_cast<T*>(handler->GetCallback()) : nullptr;
    }

    // Members are built in the order declared and destroyed in reverse, so the script is in place
    // before the application object exists and outlasts it.
    ui::UiScript script;
    ui::App app;
    ui::MdiFrame* main = nullptr;
    Handle<ViewByUIEntity> viewBy;
    Handle<SearchUIEntity> searches;
    Handle<ScrivelloFolder> work;
    CSearchFrame* frame = nullptr;
    CQVListCtrl* list = nullptr;
};

// A string of the program, mnemonics left out.
std::string resource(unsigned id) {
    std::string text = zoq::platform::resourceString(id);
    // choiceTexts drops the mnemonic marks too; both sides have to do so for the texts to compare
    // equal.
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

}  // namespace

TEST_F(CSearchFrameTest, SeveralTypesShowTheDefaultColumnsWithoutText) {
    open({kKeyword, kToDo});
    EXPECT_EQ(headings(), (Texts{resource(2581), resource(2582), resource(2583)}));
    // Three keywords and three to-do items make six rows.
    EXPECT_EQ(list->getItemCount(), 6);
    EXPECT_EQ(list->GetItemHeight(), 30);
    EXPECT_EQ(list->getExtendedStyle(),
              ui::LVS_EX_GRIDLINES | ui::LVS_EX_HEADERDRAGDROP | ui::LVS_EX_FULLROWSELECT);
    // The ink is neither sorted nor edited; the date only sorted.
    EXPECT_EQ(list->GetColumnHandler(0)->GetSortFlags(), 0);
    EXPECT_FALSE(list->GetColumnHandler(1)->IsEditable());
    // A sort command is 32940 plus the column's index. The ink is column 0 here and cannot be
    // sorted, so the list starts at 32941.
    EXPECT_EQ(choiceTexts(*viewBy), (Texts{resource(2585) + "[" + resource(2582) + "=32941," +
                                           resource(2583) + "=32942]"}));
    EXPECT_EQ(frame->ActionCount(), 0u);
}

TEST_F(CSearchFrameTest, OneTypeWithoutAMatchingRecordShowsTheTextToo) {
    open({kKeyword}, kOther);
    // With a single type the text column comes back in front of the three default ones, even
    // though the active search matches no record.
    EXPECT_EQ(headings(), (Texts{resource(2580), resource(2581), resource(2582), resource(2583)}));
    EXPECT_TRUE(frame->FilterNames().empty());
    EXPECT_EQ(list->GetRButtonHandler(), nullptr);
}

TEST_F(CSearchFrameTest, ThePickedRecordGivesColumnsFiltersAndActions) {
    open({kKeyword}, kByName);
    EXPECT_EQ(headings(), (Texts{"Keyword", "Ink", "Verified", "Date", "Location"}));
    EXPECT_EQ(frame->FilterNames(), (Texts{"Verified", "Unverified"}));
    // The sort ids keep the column's index: ink is column 1, so 32941 is skipped and Verified
    // stays 32942. Filters are numbered from 32992 in the record's order, with the command that
    // shows all after a separator.
    EXPECT_EQ(
        choiceTexts(*viewBy),
        (Texts{resource(2584) + "[Verified=32992,Unverified=32993,-," + resource(2546) + "=33002]",
               "[]", resource(2585) + "[Keyword=32940,Verified=32942,Date=32943,Location=32944]"}));
    // Sorted by the record's first column: by text, case aside.
    EXPECT_EQ(list->GetSortColumn(), 0);
    EXPECT_EQ(rowTexts(), (Texts{"Bread", "eggs and a very long text that will not fit", "milk"}));
    EXPECT_TRUE(state(32940).check());
    EXPECT_FALSE(state(32943).check());

    auto* handler = dynamic_cast<CSearchRButtonHandler*>(list->GetRButtonHandler());
    ASSERT_NE(handler, nullptr);
    // Actions on the selected rows are numbered from 33039, those on all rows from 33060; id 0
    // stands for the separator between the two groups.
    EXPECT_EQ(handler->MenuItems(),
              (std::vector<std::pair<unsigned, std::string>>{
                  {33039, "Verify"}, {0, ""}, {33060, "Mark the keyword as verified"}}));
}

// An empty caption gives no item but still uses up its number: "a1" in second place keeps 33040
// and "b1" keeps 33061. The separator appears only when both groups have at least one item.
TEST_F(CSearchFrameTest, ActionCaptionsMakeTheMenuWithOneSeparatorAtMost) {
    const struct {
        Texts selected;
        Texts all;
        std::vector<std::pair<unsigned, std::string>> items;
    } cases[] = {
        {{}, {}, {}},
        {{"", ""}, {"b0", ""}, {{33060, "b0"}}},
        {{"a0", ""}, {"", "b1"}, {{33039, "a0"}, {0, ""}, {33061, "b1"}}},
        {{"", "a1"}, {"", ""}, {{33040, "a1"}}},
    };
    for (const auto& c : cases) {
        // The menu is worked out from the captions alone, so a null frame is enough here.
        EXPECT_EQ(CSearchRButtonHandler(nullptr, c.selected, c.all).MenuItems(), c.items);
    }
}

TEST_F(CSearchFrameTest, FiltersApplyAndShowAllRemovesThem) {
    open({kKeyword}, kByName);
    // The keywords start unverified, so this filter leaves no rows and the opposite one leaves all
    // three.
    ASSERT_TRUE(ui::executeCommand(*frame, 32992));  // verified only
    EXPECT_EQ(searchList().getResultCount(), 0);
    EXPECT_TRUE(state(32992).check());
    EXPECT_FALSE(state(32993).check());
    EXPECT_FALSE(state(CSearchFrame::kShowAll).check());
    EXPECT_FALSE(state(32994).enabled());  // no third filter

    ASSERT_TRUE(ui::executeCommand(*frame, 32993));
    // Three rows also show that the second filter replaced the first: applied together, the two
    // would match nothing.
    EXPECT_EQ(searchList().getResultCount(), 3);
    EXPECT_TRUE(state(32993).check());

    ASSERT_TRUE(ui::executeCommand(*frame, CSearchFrame::kShowAll));
    EXPECT_TRUE(state(CSearchFrame::kShowAll).check());
    EXPECT_EQ(searchList().getResultCount(), 3);
}

TEST_F(CSearchFrameTest, AnActionOnAllRowsIsOneUndoStepAndNeedsNoSelection) {
    open({kKeyword}, kByName);
    // Nothing is selected, so the action on selected rows is disabled while the one on all rows
    // stays available. 33061 would be a second action on all rows, which this record lacks.
    EXPECT_FALSE(state(33039).enabled());
    EXPECT_TRUE(state(33060).enabled());
    EXPECT_FALSE(state(33061).enabled());
    ASSERT_TRUE(ui::executeCommand(*frame, 33060));
    ASSERT_TRUE(ui::executeCommand(*frame, 32992));  // verified only
    EXPECT_EQ(searchList().getResultCount(), 3);
    // One undo must take back the change to all three keywords. The verified filter is still on,
    // so the list empties, and a history with nothing left to undo proves there was a single step.
    ASSERT_TRUE(work->getHistory()->undo());
    EXPECT_EQ(searchList().getResultCount(), 0);
    EXPECT_FALSE(work->getHistory()->canUndo());
}

TEST_F(CSearchFrameTest, TheSelectionFollowsItsEntryThroughChanges) {
    open({kKeyword}, kByName);
    const int milk = 2;
    ASSERT_EQ(searchList().getResult(milk)->getText(), "milk");
    list->setItemState(milk, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // Taken before any sorting, as the reference for the position on screen checked at the end.
    const int top = list->getItemRect(milk).top;

    // Descending by text: "milk" moves to the top, and stays selected.
    list->SortColumn(0);
    ASSERT_EQ(rowTexts().front(), "milk");
    // The update is run by hand after each sort, before the selection is read. The entry moved
    // from row 2 to row 0, and the selection has to follow the entry, not the row number.
    frame->OnUpdateList(nullptr, 0, nullptr);
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{0}));

    // An action on the selected row keeps it selected where it was on screen.
    list->SortColumn(0);  // ascending again
    frame->OnUpdateList(nullptr, 0, nullptr);
    ASSERT_EQ(list->selectedRows(), (std::vector<int>{milk}));
    ASSERT_TRUE(ui::executeCommand(*frame, 33039));
    const int row = searchList().indexOfEntry(searchList().getResult(milk));
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{row}));
    // Comparing the pixel position as well as the row catches a list that keeps the right row
    // selected but scrolls while it is being refilled.
    EXPECT_EQ(list->getItemRect(row).top, top);
    EXPECT_EQ(searchList().getResultCount(), 3);
}

TEST_F(CSearchFrameTest, SortCommandsSortOnlySortableColumns) {
    open({kKeyword}, kByName);
    // 32943 is 32940 + 3, the date column. The long keyword has the latest time, 1003, and
    // therefore comes first.
    ASSERT_TRUE(ui::executeCommand(*frame, 32943));  // date: newest first
    EXPECT_EQ(list->GetSortColumn(), 3);
    EXPECT_EQ(rowTexts().front(), "eggs and a very long text that will not fit");
    EXPECT_TRUE(state(32943).check());
    // Both calls still count as handled, hence the ASSERT_TRUE. Column 1 cannot be sorted and
    // 32949 would be column 9 of five, so the sort stays on column 3.
    ASSERT_TRUE(ui::executeCommand(*frame, 32941));  // the ink: nothing
    EXPECT_EQ(list->GetSortColumn(), 3);
    ASSERT_TRUE(ui::executeCommand(*frame, 32949));  // no such column
    EXPECT_EQ(list->GetSortColumn(), 3);
}

// --- callbacks ---------------------------------------------------------------------------

TEST_F(CSearchFrameTest, ClickingTheSortedColumnOnlyFlipsTheDirection) {
    open({kKeyword}, kByName);
    const Handle<SearchList::Comparator> comparator = searchList().getComparator();
    auto* text = callbackOf<CQVTextCallback>(0);
    ASSERT_NE(text, nullptr);
    // The last argument asks for ascending order, so false means descending. The comparator must
    // remain the same object; only the direction of the list changes.
    EXPECT_TRUE(text->SortItems(list, 0, false));
    EXPECT_EQ(searchList().getComparator().get(), comparator.get());
    EXPECT_TRUE(searchList().isSortDescending());
    EXPECT_EQ(rowTexts().front(), "milk");
    // Another column brings its own order.
    auto* date = callbackOf<CQVDateCallback>(3);
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->SortItems(list, 3, true));
    EXPECT_NE(searchList().getComparator().get(), comparator.get());
    // Not descending, although dates run newest first: that order lies in the date comparator
    // itself, and the direction flag is relative to it.
    EXPECT_FALSE(searchList().isSortDescending());
}

TEST_F(CSearchFrameTest, APageSearchKeepsPageOrderByTextAndPutsNewPagesFirstByDate) {
    Lumora::PageSet pages = work->getPageSet();
    // Becomes page index 4, and its time of 5000 makes it newer than the two pages added in SetUp.
    pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 5000));
    open({}, 0);
    ASSERT_EQ(searchList().getResultCount(), 5);
    // The callbacks are built here directly, so the page order is tested apart from the columns
    // the frame chose.
    CQVTextCallback text(frame);
    EXPECT_TRUE(text.SortItems(list, 0, true));
    const PageLocator byText = searchList().getPageLocator();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(byText.getPageNumber(i), i);
    }
    CQVDateCallback date(frame, nullptr, {});
    EXPECT_TRUE(date.SortItems(list, 1, true));
    const PageLocator byDate = searchList().getPageLocator();
    // The pages made now are newer than the dated ones.
    EXPECT_EQ(byDate.getPageNumber(2), 4);
    EXPECT_EQ(byDate.getPageNumber(3), 3);
    EXPECT_EQ(byDate.getPageNumber(4), 2);
    EXPECT_EQ(date.GetDate(4, 1, 0), 1000);
}

TEST_F(CSearchFrameTest, EditingAKeywordMarksItVerifiedInOneUndoStep) {
    open({kKeyword}, kByName);
    auto* text = callbackOf<CQVTextCallback>(0);
    ASSERT_NE(text, nullptr);
    // Row 0 is "Bread" in the sort by text. Storing the same text reports false, and the empty
    // history after a single undo at the end shows that it recorded no step.
    EXPECT_FALSE(text->SetText(0, 0, 0, "Bread"));  // unchanged
    ASSERT_TRUE(text->SetText(0, 0, 0, "Butter"));
    const Texts after = rowTexts();
    EXPECT_NE(std::find(after.begin(), after.end(), "Butter"), after.end());
    ASSERT_TRUE(ui::executeCommand(*frame, 32992));  // verified only
    EXPECT_EQ(rowTexts(), (Texts{"Butter"}));
    ASSERT_TRUE(work->getHistory()->undo());
    // The verified filter is still on, so an empty list means the undo also took back the mark;
    // the row texts below show that it restored the wording.
    EXPECT_EQ(searchList().getResultCount(), 0);
    ASSERT_TRUE(ui::executeCommand(*frame, CSearchFrame::kShowAll));
    EXPECT_EQ(rowTexts(), (Texts{"Bread", "eggs and a very long text that will not fit", "milk"}));
    EXPECT_FALSE(work->getHistory()->canUndo());
}

// A text no label can store is refused at the edit, with the reason; one
// that fits is kept whole.
TEST_F(CSearchFrameTest, ALabelTextTooLongToStoreIsRefusedAtTheEdit) {
    open({kKeyword}, kByName);
    auto* text = callbackOf<CQVTextCallback>(0);
    ASSERT_NE(text, nullptr);
    const Texts before = rowTexts();
    {
        // Hides the fixture's script, so the count of messages covers this one edit alone.
        ui::UiScript script;
        // The limit is 65535 characters, the largest unsigned 16-bit number: one more is refused
        // here without touching rows or history, and exactly that many are accepted below.
        EXPECT_FALSE(text->SetText(0, 0, 0, std::string(65536, 'a')));
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_NE(script.messages().front().find("too long for a label"), std::string::npos);
    }
    EXPECT_EQ(rowTexts(), before);
    EXPECT_FALSE(work->getHistory()->canUndo());
    const std::string longest(65535, 'b');
    ASSERT_TRUE(text->SetText(0, 0, 0, longest));
    const Texts after = rowTexts();
    EXPECT_NE(std::find(after.begin(), after.end(), longest), after.end());
}

TEST_F(CSearchFrameTest, PriorityStepsFromTheSecondClickOnTheIcon) {
    open({kToDo}, kToDoList);
    ASSERT_EQ(headings().at(1), "Priority");
    auto* priority = callbackOf<CQVPriorityCallback>(1);
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(list->GetColumnHandler(1)->GetSortFlags(), 0x77);
    // The row of priority 1.
    int row = -1;
    for (int i = 0; i < 3; ++i) {
        if (searchList().getResult(i)->getText() == "task 0") {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    const ui::Rect cell{0, 0, 40, 60};
    const QPoint centre(20, 30);
    const auto value = [&] {
        const Handle<Lumora::ToDoAttribute> toDo(searchList().getResult(row)->getAttribute());
        // The handle is empty when the attribute is not a to-do item; -1 then fails the
        // comparisons, as no expected priority has that value.
        return toDo ? int(toDo->getPriority()) : -1;
    };
    priority->OnFocusCell(row);
    // The first click after the cell gains focus is used up by focusing: it reports true but
    // leaves the priority at 1.
    EXPECT_TRUE(priority->OnClick(row, 1, 0, cell, centre));
    EXPECT_EQ(value(), 1);
    Texts seen;
    // From the second click on, each one advances by a step and 3 wraps round to 1, so three
    // clicks return to the starting value.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(priority->OnClick(row, 1, 0, cell, centre));
        seen.push_back(std::to_string(value()));
    }
    EXPECT_EQ(seen, (Texts{"2", "3", "1"}));
    // The corner at (1, 1) is outside the icon drawn round the cell's centre; the click is still
    // reported as handled, but does not step the priority.
    EXPECT_TRUE(priority->OnClick(row, 1, 0, cell, QPoint(1, 1)));  // beside the icon
    EXPECT_EQ(value(), 1);
    priority->OnKillFocusCell(row);
    EXPECT_TRUE(priority->OnClick(row, 1, 0, cell, centre));  // focusing again
    EXPECT_EQ(value(), 1);
}

TEST_F(CSearchFrameTest, OnlyPrioritiesOneToThreeDrawAnIcon) {
    open({kToDo}, kToDoList);
    auto* priority = callbackOf<CQVPriorityCallback>(1);
    ASSERT_NE(priority, nullptr);
    Lumora::PageSet pages = work->getPageSet();
    Lumora::Page page = pages.pageAt(3);
    // 0 and 4 are the values just outside the range 1 to 3. The search is set again afterwards so
    // that it covers the scribbles added here.
    for (const int p : {0, 4}) {
        page.addScribble(inked(2100 + p,
                               Lumora::makeHandle<Lumora::ToDoAttribute>("odd " + std::to_string(p),
                                                                         0, char(p), false),
                               12.0f));
    }
    searchList().setCriteria({"Work"}, 0, 0, {kToDo}, "", {}, 0);
    for (int row = 0; row < searchList().getResultCount(); ++row) {
        const std::string text = searchList().getResult(row)->getText();
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the drawing context before the pixels are read, so that
            // painting is finished by then.
            ui::DC dc(image);
            // Draw returns true for the odd priorities too; the difference shows only in the
            // pixels, where one that is not white counts as an icon.
            EXPECT_TRUE(priority->Draw(dc, ui::Rect{0, 0, 40, 40}, row, 1, 0));
        }
        bool drawn = false;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                drawn = drawn || image.pixel(x, y) != QColor(Qt::white).rgb();
            }
        }
        // rfind with position 0 tests for a prefix: it returns 0 for texts starting with "odd", so
        // an icon is expected just for the other rows.
        EXPECT_EQ(drawn, text.rfind("odd", 0) != 0) << text;
    }
}

TEST_F(CSearchFrameTest, TheViewShowsShadedRowsTheSelectionTheSortTriangleAndInk) {
    open({kKeyword}, kByName);
    list->setItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // The whole frame, as it is painted; cells are found in viewport pixels.
    const QImage shot = frame->grab().toImage();
    // Saves the picture for viewing when the variable holds a path; the checks below do not depend
    // on it.
    if (const char* path = std::getenv("SEARCH_VIEW_SHOT")) {
        shot.save(path);
    }
    // The list reports cell rectangles relative to its viewport while the picture covers the whole
    // frame, so the viewport's part is cut out first and the cell coordinates then apply
    // unchanged.
    const QPoint offset = list->viewport()->mapTo(frame, QPoint(0, 0));
    const QImage rows = shot.copy(QRect(offset, list->viewport()->size()));
    // Probed at the location column's right end, where no text lies.
    const int x = list->getSubItemRect(0, 4).right - 3;
    const auto middle = [&](int row) {
        return (list->getItemRect(row).top + list->getItemRect(row).bottom) / 2;
    };
    // Row 0 has the selection colour, row 1 the shade, and row 2 the palette's plain base.
    EXPECT_EQ(QColor(rows.pixel(x, middle(0))), QColor(255, 255, 224));
    EXPECT_EQ(QColor(rows.pixel(x, middle(1))), QColor(224, 224, 224));
    EXPECT_EQ(QColor(rows.pixel(x, middle(2))), list->palette().color(QPalette::Base));

    // The ink column draws ink: dark pixels in the first row's ink cell.
    const ui::Rect ink = list->getSubItemRect(0, 1, ui::LVIR_LABEL);
    int dark = 0;
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int px = ink.left; px < ink.right; ++px) {
            // The selected row's background has a grey value of about 250, far above the limit of
            // 96, so only dark strokes are counted.
            dark += qGray(rows.pixel(px, y)) < 96 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);

    // The header: the active colour only in the sorted column's triangles.
    QHeaderView* header = list->header();
    const QImage heads = shot.copy(QRect(header->mapTo(frame, QPoint(0, 0)), header->size()));
    const QColor active = list->GetHeaderCtrl().ArrowDrawer().ActiveColor();
    const auto activePixels = [&](int column) {
        const int left = header->sectionViewportPosition(column);
        int count = 0;
        for (int y = 0; y < heads.height(); ++y) {
            // Searches a square as wide as the header is high, at the section's left edge. Column
            // 0 is sorted and must show the active colour there; Date and Location can be sorted
            // but are not, so they must have none of it.
            for (int px = left; px < left + heads.height(); ++px) {
                count += QColor(heads.pixel(px, y)) == active ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(activePixels(0), 0);
    EXPECT_EQ(activePixels(3), 0);
    EXPECT_EQ(activePixels(4), 0);
}

TEST_F(CSearchFrameTest, TheFrameTheTemplateMakesFillsTheMainFrameWithBarAndList) {
    // As the main frame opens a view kind: the template makes the frame in
    // the MDI area, then it is updated, activated and maximised.
    main->resize(1000, 800);
    main->show();
    // The search and criteria are set by hand because open() would also build a frame, which is
    // the template's task here. Both must again be ready before the frame is made.
    searches->selectSearch(kByName);
    UIModel::instance().setActiveEntity(Handle<UIEntity>(searches));
    searchList().setCriteria({"Work"}, 0, 0, {kKeyword}, "", {}, 0);
    ui::DocTemplate docTemplate(1, CScrivoDoc::classObject, CSearchFrame::classObject,
                                CSearchView::classObject);
    ui::ChildFrame* child =
        docTemplate.createFrame(doc_.get(), CSearchFrame::classObject, CSearchView::classObject);
    auto* made = dynamic_cast<CSearchFrame*>(child);
    ASSERT_NE(made, nullptr);
    docTemplate.initialUpdateFrame(made, doc_.get(), true);
    main->mdiArea()->setActiveSubWindow(made);
    made->showMaximized();
    // Activating and maximising lead to resize and layout events; these have to be processed
    // before the geometry is compared.
    QCoreApplication::processEvents();

    QWidget* area = main->mdiArea()->viewport();
    EXPECT_EQ(made->parentWidget(), area);
    // A count of exactly one shows that the frame was entered in the MDI area and not added twice.
    EXPECT_EQ(main->mdiArea()->subWindowList().count(made), 1);
    EXPECT_TRUE(made->isMaximized());
    EXPECT_EQ(made->geometry(), area->rect());
    ASSERT_NE(made->searchBar(), nullptr);
    ASSERT_NE(made->GetList(), nullptr);
    for (QWidget* part : {made->searchBar()->widget(), made->GetList()->widget()}) {
        EXPECT_TRUE(part->isVisible());
        EXPECT_GT(part->height(), 0);
        // A part left at a default size would be visible as well; asking for more than half the
        // area's width shows that the layout really stretched it.
        EXPECT_GT(part->width(), area->width() / 2);
    }
    EXPECT_EQ(made->GetList()->getItemCount(), 3);
}
