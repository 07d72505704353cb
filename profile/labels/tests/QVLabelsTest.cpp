// The label-type plug-in through its entry points, as the notebook program
// sees it: the type tables, the lists' columns, filters and actions, attribute
// making, and the edit dialogs driven by a script.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/labels/CQVLabel.h"

namespace {

using Lumora::Attribute;
using Lumora::Handle;
using Lumora::makeHandle;
using zoq::platform::SharedLibrary;
using zoq::platform::ui::Dialog;
using zoq::platform::ui::UiScript;

// Releases a counted plug-in object.
struct Releaser {
    // Takes the common base, so one deleter serves labels, records, fields and filters. It calls
    // Release, not delete, because the reference received from the plug-in is what has to be given
    // back.
    void operator()(CQVLabelBase* object) const {
        if (object != nullptr) {
            object->Release();
        }
    }
};
// For counted objects only. Actions and callbacks have no count and are held in a plain
// std::unique_ptr, which deletes them.
template <class T>
using Counted = std::unique_ptr<T, Releaser>;

class QVLabelsTest : public ::testing::Test {
protected:
    // Loads the library once for all tests of a suite. IndexedLabelsTest inherits this and loads
    // it again for its own suite; suites run one after another, so the shared pointer is free by
    // then.
    static void SetUpTestSuite() {
        plugin_ = new SharedLibrary(SharedLibrary::load("QVLabels.dll"));
    }
    // Runs after the last test of the suite, when locals and fixtures are gone. Objects from the
    // plug-in need its code to be released, so none may be kept in a static beyond this point.
    static void TearDownTestSuite() {
        delete plugin_;
        plugin_ = nullptr;
    }

    // An index past the last type gives a null pointer, which the tests compare directly.
    static Counted<CQVLabel> label(unsigned index) {
        return Counted<CQVLabel>(plugin_->function<GetLabelFunction>("GetLabel")(index));
    }
    static Counted<CQVLabel> labelOfType(const char* name) {
        return Counted<CQVLabel>(plugin_->function<GetLabelOfTypeFunction>("GetLabelOfType")(name));
    }
    // The static_cast is unchecked and holds only because the interface name asks for records. The
    // name is in lower case here and in mixed case in TypeTable, so both spellings have to work.
    static Counted<CQVLabelRecord> record(CQVLabel& label, int index) {
        return Counted<CQVLabelRecord>(
            static_cast<CQVLabelRecord*>(label.GetInterface("cqvlabelrecordinterface", index)));
    }
    // Creates an attribute by class name, without going through a label object.
    static Handle<Lumora::AggregatableAttribute> create(const char* name, const char* text) {
        return plugin_->function<CreateLumoraAttributeFunction>("CreateLumoraAttribute")(name,
                                                                                         text);
    }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static SharedLibrary* plugin_;
};

SharedLibrary* QVLabelsTest::plugin_ = nullptr;

TEST_F(QVLabelsTest, TypeTable) {
    struct Row {
        const char* className;
        bool named;
        unsigned long color;
        int recognisable;
        int records;
    };
    // The row order is the index order of GetLabel. Only the text note has neither a name nor a
    // device name, and it offers no lists.
    const Row rows[] = {
        {"lumora.util.TextNoteAttribute", false, 0xFF0000, 0, 0},
        {"lumora.util.KeywordAttribute", true, 0xFF0000, 1, 2},
        {"lumora.util.ToDoAttribute", true, 0x0000FF, 0, 1},
        {"lumora.util.PhoneMsgAttribute", true, 0x00FF00, 0, 1},
    };
    EXPECT_EQ(plugin_->function<GetLabelCountFunction>("GetLabelCount")(), 4);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].className);
        const auto type = label(i);
        // Fatal, because the checks below would go through a null pointer.
        ASSERT_TRUE(type);
        EXPECT_EQ(type->GetInterfaceVersion(), 1);
        EXPECT_STREQ(type->GetAttributeClassName(), rows[i].className);
        EXPECT_EQ(type->GetName() != nullptr, rows[i].named);
        EXPECT_EQ(type->GetDeviceName() != nullptr, rows[i].named);
        EXPECT_EQ(type->GetDefaultInkColor(), rows[i].color);
        EXPECT_EQ(type->GetDefaultInkWidth(), 1);
        EXPECT_EQ(type->GetAttributeVersion(), 1);
        EXPECT_EQ(type->HasRecognisableText(), rows[i].recognisable);
        EXPECT_EQ(type->GetInterfaceCount("CQVLabelRecordInterface"), rows[i].records);
        // An unknown interface name counts as none instead of failing.
        EXPECT_EQ(type->GetInterfaceCount("Other"), 0);
        EXPECT_EQ(type->GetDataLength(), 0);
        EXPECT_EQ(type->GetData(), nullptr);
    }
    // The name is the menu text without its accelerator.
    const auto keyword = label(1);
    EXPECT_STREQ(keyword->GetMenuText(), "&Keyword");
    EXPECT_STREQ(keyword->GetName(), "Keyword");
    // The indices run from 0 to 3, so 4 is the first one without a type.
    EXPECT_EQ(label(4), nullptr);
    // A label arrives with one reference, so AddRef answers 2. The matching Release brings it back
    // to 1, and that last reference belongs to `keyword`; one more Release here would leave it
    // dangling.
    EXPECT_EQ(keyword->AddRef(), 2);
    EXPECT_EQ(keyword->Release(), 1);

    const auto upper = labelOfType("LUMORA.UTIL.KEYWORDATTRIBUTE");
    ASSERT_TRUE(upper);
    // The lookup ignores case, but the answer is the type's own spelling, not the caller's.
    EXPECT_STREQ(upper->GetAttributeClassName(), "lumora.util.KeywordAttribute");
    EXPECT_EQ(labelOfType("lumora.util.BookmarkAttribute"), nullptr);
    EXPECT_EQ(labelOfType(nullptr), nullptr);
}

TEST_F(QVLabelsTest, RecordsAndTheirColumns) {
    // `widths` and `kinds` run in parallel, one element per column from left to right.
    struct Row {
        unsigned type;
        int index;
        const char* title;
        int rowHeight;
        std::vector<int> widths;
        std::vector<char> kinds;
        int filters;
        std::pair<int, int> sort;
        int option;
    };
    // The two keyword rows differ only in title and sort, the last two only in title: each pair
    // shares one layout.
    const Row rows[] = {
        {1, 0, "Keywords by Name", 30, {130, 260, 30, 60, 140}, {1, 6, 5, 2, 3}, 2, {0, 1}, -1},
        {1, 1, "Keywords by Date", 30, {130, 260, 30, 60, 140}, {1, 6, 5, 2, 3}, 2, {3, 1}, -1},
        {2, 0, "To Do List", 60, {30, 40, 55, 310, 60, 140}, {5, 7, 2, 8, 2, 3}, 2, {5, 1}, 1},
        {3, 0, "Phone Messages", 60, {30, 40, 55, 310, 60, 140}, {5, 7, 2, 8, 2, 3}, 2, {5, 1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        const auto type = label(row.type);
        const auto list = record(*type, row.index);
        ASSERT_TRUE(list);
        EXPECT_STREQ(list->GetTitle(), row.title);
        EXPECT_EQ(list->GetRowHeight(), row.rowHeight);
        EXPECT_EQ(list->GetDefaultSort(), row.sort);
        EXPECT_EQ(list->GetRecordOption(), row.option);
        // Fatal, because the loop uses the column index on both vectors and a longer list would
        // read past their ends.
        ASSERT_EQ(list->GetFieldCount(), static_cast<int>(row.widths.size()));
        for (int i = 0; i < list->GetFieldCount(); ++i) {
            Counted<CQVLabelField> field(list->GetField(i));
            EXPECT_EQ(field->GetWidth(), row.widths[i]) << i;
            EXPECT_EQ(field->GetKind(), row.kinds[i]) << i;
            // Kinds 6 and 8 are the ink columns. They are left out of the flags and alignment that
            // the other columns share.
            const bool ink = row.kinds[i] == 6 || row.kinds[i] == 8;
            EXPECT_EQ(field->GetFlags(), ink ? 0 : 3) << i;
            // The || binds tighter than the ?:, so this reads as (ink or kind 1) ? 0 : 2. A kind 2
            // column is therefore expected to have alignment 2.
            EXPECT_EQ(field->GetAlignment(), ink || row.kinds[i] == 1 ? 0 : 2) << i;
            // Each GetCallback call makes a new object that belongs to the caller, so it is
            // deleted here.
            std::unique_ptr<CQVLabelCallback> callback(field->GetCallback());
            // Kinds 5 and 7 always have a value to edit. Kind 2 has one only as column 2 of the
            // to-do and phone lists, the due date: their column 4 and the keyword lists' column 3
            // are also kind 2 but have neither callback nor comparator.
            const bool valued = row.kinds[i] == 5 || row.kinds[i] == 7 ||
                                (row.kinds[i] == 2 && row.type != 1 && i == 2);
            EXPECT_EQ(callback != nullptr, valued) << i;
            EXPECT_EQ(static_cast<bool>(field->GetComparator()), valued) << i;
        }
        // One past the last column gives null, so a caller that walks too far gets an answer it
        // can test.
        EXPECT_EQ(list->GetField(list->GetFieldCount()), nullptr);
        EXPECT_EQ(list->GetFilterCount(), row.filters);
        EXPECT_EQ(list->GetFilter(row.filters), nullptr);
        ASSERT_EQ(list->GetActionCount(), 1);
        // An action is deleted, not released.
        std::unique_ptr<CQVLabelAction> action(list->GetAction(0));
        EXPECT_STREQ(action->GetCaption(), row.type == 1 ? "Verify" : "Complete");
        EXPECT_EQ(list->GetAction(1), nullptr);
    }
    // To-dos have a single list, at index 0, and text notes have none.
    EXPECT_EQ(record(*label(2), 1), nullptr);
    EXPECT_EQ(record(*label(0), 0), nullptr);
}

TEST_F(QVLabelsTest, FieldTextsByCode) {
    const auto keyword = label(1);
    const auto toDo = label(2);
    // Handles of the base type, so the same label can also be given to a type it does not belong
    // to.
    const Handle<Attribute> verified = makeHandle<Lumora::KeywordAttribute>("word", true);
    const Handle<Attribute> task = makeHandle<Lumora::ToDoAttribute>("task", 1234, 3, true);
    EXPECT_STREQ(keyword->GetFieldText(verified, 'V'), "1");
    // The code letter works in either case.
    EXPECT_STREQ(keyword->GetFieldText(verified, 'v'), "1");
    // A code the type does not know, or a label of another class, gives an empty string and not
    // null, so callers can use the result unchecked.
    EXPECT_STREQ(keyword->GetFieldText(verified, 'D'), "");
    EXPECT_STREQ(keyword->GetFieldText(task, 'V'), "");
    EXPECT_STREQ(toDo->GetFieldText(task, 'D'), "1234");
    EXPECT_STREQ(toDo->GetFieldText(task, 'r'), "3");
    EXPECT_STREQ(toDo->GetFieldText(task, 'S'), "1");
    EXPECT_STREQ(toDo->GetFieldText(task, 'X'), "");
    EXPECT_STREQ(toDo->GetFieldText(verified, 'D'), "");
    EXPECT_STREQ(label(0)->GetFieldText(task, 'D'), "");
}

TEST_F(QVLabelsTest, AttributesByClassName) {
    struct Row {
        // The class to ask for. It may differ in case from `madeClass`, which is the name the
        // finished attribute reports.
        const char* name;
        const char* madeClass;  // null: nothing made
        // Null skips the check. Keywords and text notes take the given text, while to-dos and
        // phone messages start out empty whatever is passed.
        const char* text;       // the text the attribute holds
    };
    const Row rows[] = {
        {"lumora.util.TextNoteAttribute", "lumora.util.TextNoteAttribute", "hello"},
        {"LUMORA.UTIL.KEYWORDATTRIBUTE", "lumora.util.KeywordAttribute", "hello"},
        {"lumora.util.ToDoAttribute", "lumora.util.ToDoAttribute", ""},
        {"lumora.util.PhoneMsgAttribute", "lumora.util.PhoneMsgAttribute", ""},
        {"lumora.util.AppointmentAttribute", "lumora.util.AppointmentAttribute", nullptr},
        {"lumora.util.EmailAttribute", "lumora.util.EmailAttribute", nullptr},
        {"lumora.util.BookmarkAttribute", nullptr, nullptr},
    };
    // Appointments and e-mails can be made although the type table has no label for them; a
    // bookmark cannot.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto attribute = create(row.name, "hello");
        if (row.madeClass == nullptr) {
            EXPECT_FALSE(attribute);
            continue;
        }
        ASSERT_TRUE(attribute);
        EXPECT_STREQ(attribute->getAttributeName(), row.madeClass);
        if (row.text != nullptr) {
            EXPECT_EQ(Handle<Lumora::TextAttribute>(attribute)->getText(), row.text);
        }
    }
    // The text is not read as a date either: the new to-do has none, which is 0.
    EXPECT_EQ(Handle<Lumora::ToDoAttribute>(create("lumora.util.ToDoAttribute", "x"))->getDate(),
              0);
    // A null text counts as an empty one.
    EXPECT_EQ(Handle<Lumora::KeywordAttribute>(create("lumora.util.KeywordAttribute", nullptr))
                  ->getText(),
              "");
}

// A page set whose index holds a done to-do, an open phone message, a
// verified keyword and an unverified one, in that order.
class IndexedLabelsTest : public QVLabelsTest {
protected:
    // The four texts differ, because entry() finds an entry by its text. Dates and priorities
    // differ too, 100 and 1 against 300 and 3, so that the comparators have something to order.
    void SetUp() override {
        Lumora::Page page;
        addLabel(page, makeHandle<Lumora::ToDoAttribute>("done", 100, 1, true));
        addLabel(page, makeHandle<Lumora::PhoneMsgAttribute>("call", 300, 3, false));
        addLabel(page, makeHandle<Lumora::KeywordAttribute>("sure", true));
        addLabel(page, makeHandle<Lumora::KeywordAttribute>("maybe", false));
        pages_.addPage(page);
        // Built last, from the filled page set. It is held by pointer because it cannot be
        // constructed before pages_ has its page.
        index_ = std::make_unique<Lumora::ScribbleAttributeIndex>(pages_);
        for (int i = 0; i < index_->size(); ++i) {
            entries_.push_back(index_->getEntryAt(i));
        }
        // A fatal failure in SetUp keeps the test body from running with the wrong entries.
        ASSERT_EQ(entries_.size(), 4u);
    }

    // Each label gets a scribble of its own with a short two-point stroke, so each becomes a
    // separate index entry.
    static void addLabel(Lumora::Page& page, const Handle<Attribute>& attribute) {
        const float xs[] = {1.0F, 2.5F};
        const float ys[] = {1.0F, 3.7F};
        Lumora::Scribble scribble(Lumora::Stroke(xs, ys, 2));
        Lumora::AttributeSet attributes;
        attributes.addAttribute(attribute);
        scribble.setAttributes(attributes);
        page.addScribble(scribble);
    }

    // The entry of `text`.
    Handle<Lumora::ScribbleAttributeIndexEntry> entry(const std::string& text) const {
        // A text that is not there gives an empty handle, which would be passed on unchecked; the
        // tests ask only for texts that SetUp added.
        for (const auto& e : entries_) {
            if (e->getText() == text) {
                return e;
            }
        }
        return {};
    }

    // Declared before the index and the entries that come from it, so that it is destroyed after
    // them.
    Lumora::PageSet pages_;
    std::unique_ptr<Lumora::ScribbleAttributeIndex> index_;
    std::vector<Handle<Lumora::ScribbleAttributeIndexEntry>> entries_;
};

TEST_F(IndexedLabelsTest, FiltersAcceptTheirKindOnly) {
    // The label is a temporary and is released at the end of this statement, while the record
    // stays in use: a record must not depend on its label.
    const auto toDoList = record(*label(2), 0);
    const auto keywordList = record(*label(1), 0);
    struct Row {
        // Not an owner. The counted lists above have to outlive the rows.
        CQVLabelRecord* list;
        int filter;
        const char* caption;
        std::vector<std::string> accepted;
    };
    const Row rows[] = {
        {toDoList.get(), 0, "Done", {"done"}},
        {toDoList.get(), 1, "Not Done", {"call"}},
        {keywordList.get(), 0, "Verified", {"sure"}},
        {keywordList.get(), 1, "Unverified", {"maybe"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        Counted<CQVLabelFilter> filter(row.list->GetFilter(row.filter));
        EXPECT_STREQ(filter->GetCaption(), row.caption);
        const auto entryFilter = filter->GetFilter();
        std::vector<std::string> accepted;
        // Runs over all four entries, not just those of the list's own type. "Not Done" must
        // therefore turn down both keywords, and "Unverified" both to-dos.
        for (const auto& e : entries_) {
            if (entryFilter->accepts(e)) {
                accepted.push_back(e->getText());
            }
        }
        EXPECT_EQ(accepted, row.accepted);
        Counted<CQVLabelFilter> again(row.list->GetFilter(row.filter));
        // 1 - filter picks the other one of the two: 0 gives 1 and 1 gives 0.
        Counted<CQVLabelFilter> other(row.list->GetFilter(1 - row.filter));
        // Two separate requests for one filter must count as the same, so equality cannot rest on
        // the object's address.
        EXPECT_TRUE(entryFilter->isSameAs(again->GetFilter()));
        EXPECT_FALSE(entryFilter->isSameAs(other->GetFilter()));
    }
}

TEST_F(IndexedLabelsTest, ComparatorSigns) {
    const auto toDoList = record(*label(2), 0);
    const auto keywordList = record(*label(1), 1);
    // The column is released when the lambda returns; the returned handle alone keeps the
    // comparator alive.
    const auto comparator = [](CQVLabelRecord& list, int field) {
        Counted<CQVLabelField> column(list.GetField(field));
        return column->GetComparator();
    };
    const auto done = entry("done");
    const auto call = entry("call");
    // Done first; priorities upwards; due dates latest first.
    EXPECT_EQ((*comparator(*toDoList, 0))(done, call), -1);
    // Swapping the arguments flips the sign, and an entry compared with itself gives 0. Sorting
    // relies on both.
    EXPECT_EQ((*comparator(*toDoList, 0))(call, done), 1);
    EXPECT_EQ((*comparator(*toDoList, 0))(done, done), 0);
    // Priority 1 against 3: the smaller number goes first, hence a negative answer.
    EXPECT_LT((*comparator(*toDoList, 1))(done, call), 0);
    // Date 100 against 300: the later one goes first, so "done" comes after "call".
    EXPECT_GT((*comparator(*toDoList, 2))(done, call), 0);
    EXPECT_LT((*comparator(*toDoList, 2))(call, done), 0);
    // A keyword has no due date to compare, so neither entry goes first.
    EXPECT_EQ((*comparator(*toDoList, 2))(done, entry("sure")), 0);
    // Verified first.
    EXPECT_EQ((*comparator(*keywordList, 2))(entry("sure"), entry("maybe")), -1);
    EXPECT_EQ((*comparator(*keywordList, 2))(entry("maybe"), entry("sure")), 1);
    // Likewise for a to-do in the verified column, even though the keyword is verified.
    EXPECT_EQ((*comparator(*keywordList, 2))(entry("sure"), done), 0);
}

TEST_F(IndexedLabelsTest, CallbacksReadAndCopy) {
    const auto toDoList = record(*label(2), 0);
    const auto keywordList = record(*label(1), 0);
    // The callback is used after its column has been released, so it may not refer back to the
    // field that made it.
    const auto callback = [](CQVLabelRecord& list, int field) {
        Counted<CQVLabelField> column(list.GetField(field));
        return std::unique_ptr<CQVLabelCallback>(column->GetCallback());
    };
    const auto status = callback(*toDoList, 0);
    const auto priority = callback(*toDoList, 1);
    const auto due = callback(*toDoList, 2);
    const auto verified = callback(*keywordList, 2);
    // The class of the callback tells which sort of value a column edits: a check mark, a priority
    // or a date. All three share GetValue and SetValue with plain ints.
    EXPECT_NE(dynamic_cast<CQVLabelCheckCallback*>(status.get()), nullptr);
    EXPECT_NE(dynamic_cast<CQVLabelPriorityCallback*>(priority.get()), nullptr);
    EXPECT_NE(dynamic_cast<CQVLabelDateCallback*>(due.get()), nullptr);

    EXPECT_EQ(status->GetValue(entry("done")), 1);
    EXPECT_EQ(priority->GetValue(entry("call")), 3);
    EXPECT_EQ(due->GetValue(entry("call")), 300);
    EXPECT_EQ(verified->GetValue(entry("sure")), 1);
    // A keyword has no done flag and reads as 0, not as an error.
    EXPECT_EQ(status->GetValue(entry("sure")), 0);

    // The same value gives nothing; another gives a changed copy of the label.
    EXPECT_FALSE(status->SetValue(entry("done"), 1));
    // Only the flag differs in the copy; the text goes along with it.
    const Handle<Lumora::ToDoAttribute> reopened(status->SetValue(entry("done"), 0));
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isDone());
    EXPECT_EQ(reopened->getText(), "done");
    const Handle<Lumora::PhoneMsgAttribute> urgent(priority->SetValue(entry("call"), 1));
    ASSERT_TRUE(urgent);
    EXPECT_EQ(urgent->getPriority(), 1);
    // The label is a phone message, yet the result is read through a to-do handle: date, priority
    // and done belong to the to-do part that both share.
    const Handle<Lumora::ToDoAttribute> moved(due->SetValue(entry("call"), 500));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->getDate(), 500);
    const Handle<Lumora::KeywordAttribute> unsure(verified->SetValue(entry("sure"), 0));
    ASSERT_TRUE(unsure);
    EXPECT_FALSE(unsure->isVerified());
    // Asking for 1 here is not a no-op on a keyword but a request on a to-do, which has nothing to
    // verify. It gives the same empty answer.
    EXPECT_FALSE(verified->SetValue(entry("done"), 1));
    // The stored labels stay as they were.
    EXPECT_TRUE(Handle<Lumora::ToDoAttribute>(entry("done")->getAttribute())->isDone());
}

TEST_F(IndexedLabelsTest, ActionsChangeOnlyWhatIsOpen) {
    // Both the label and the record are temporaries gone after this line, so an action has to work
    // on its own.
    std::unique_ptr<CQVLabelAction> verify(record(*label(1), 0)->GetAction(0));
    std::unique_ptr<CQVLabelAction> complete(record(*label(2), 0)->GetAction(0));
    EXPECT_STREQ(verify->GetDescription(), "Mark the keyword as verified");

    // The pair holds the change flag first, then the new attribute.
    const auto [verifiedChange, verifiedLabel] = verify->Perform(entry("maybe"));
    EXPECT_EQ(verifiedChange, 1);
    EXPECT_TRUE(Handle<Lumora::KeywordAttribute>(verifiedLabel)->isVerified());
    // Already verified and not a keyword at all look the same to the caller: 0, nothing to store.
    EXPECT_EQ(verify->Perform(entry("sure")).first, 0);
    EXPECT_EQ(verify->Perform(entry("call")).first, 0);

    const auto [doneChange, doneLabel] = complete->Perform(entry("call"));
    EXPECT_EQ(doneChange, 1);
    // Completing copies the label in its own class. A phone message must not come back as a bare
    // to-do, or it would move to the other list.
    EXPECT_STREQ(doneLabel->getAttributeName(), "lumora.util.PhoneMsgAttribute");
    EXPECT_TRUE(Handle<Lumora::ToDoAttribute>(doneLabel)->isDone());
    const auto already = complete->Perform(entry("done"));
    EXPECT_EQ(already.first, 0);
    // With flag 0 there is no attribute either, so a caller cannot store an unchanged copy by
    // mistake.
    EXPECT_FALSE(already.second);
}

TEST_F(IndexedLabelsTest, AttributesFromEntries) {
    const auto fromEntry =
        plugin_->function<CreateLumoraAttributeFromEntryFunction>("CreateLumoraAttributeFromEntry");
    // The entry's verified flag is carried over along with its text.
    const Handle<Lumora::KeywordAttribute> keyword(
        fromEntry("lumora.util.KeywordAttribute", entry("sure")));
    ASSERT_TRUE(keyword);
    EXPECT_EQ(keyword->getText(), "sure");
    EXPECT_TRUE(keyword->isVerified());
    // A to-do entry cannot supply a keyword, so nothing is made.
    EXPECT_FALSE(fromEntry("lumora.util.KeywordAttribute", entry("done")));
    // The class name is matched without regard to case here too.
    const Handle<Lumora::ToDoAttribute> toDo(fromEntry("lumora.util.todoattribute", entry("done")));
    ASSERT_TRUE(toDo);
    EXPECT_EQ(toDo->getDate(), 100);
    EXPECT_TRUE(toDo->isDone());
    // A text note can be made from any of these entries' classes only in the sense shown here: the
    // to-do's text is not taken over, and the note starts empty.
    const auto note = fromEntry("lumora.util.TextNoteAttribute", entry("done"));
    ASSERT_TRUE(note);
    EXPECT_EQ(Handle<Lumora::TextAttribute>(note)->getText(), "");
    EXPECT_FALSE(fromEntry("lumora.util.BookmarkAttribute", entry("done")));
}

TEST_F(QVLabelsTest, KeywordEdits) {
    const auto keyword = label(1);
    // Shared by the blocks below, which works because editing returns a new attribute and leaves
    // this one as it was.
    const Handle<Attribute> given = makeHandle<Lumora::KeywordAttribute>("plan", false);
    {
        // Picking a choice touches the keyword: it becomes verified.
        UiScript script;
        // The answer is set up before EditAttribute, which does not return until the dialog is
        // closed.
        script.answerDialog(1005, [](Dialog& dialog) {
            auto* combo = dialog.control<QComboBox>(1012);
            ASSERT_EQ(combo->count(), 2);
            // With choices given, the box starts on the first of them and not on the keyword's own
            // text, "plan".
            EXPECT_EQ(combo->currentText(), "first");
            EXPECT_FALSE(dialog.control<QCheckBox>(1001)->isChecked());
            combo->setCurrentIndex(1);
            // Checked before the dialog is confirmed: the mark follows the selection at once, not
            // on OK.
            EXPECT_TRUE(dialog.control<QCheckBox>(1001)->isChecked());
            // Button 1 confirms the dialog and button 2 cancels it.
            dialog.clickButton(1);
        });
        const std::vector<std::string> choices{"first", "second"};
        const auto [attribute, changed] = keyword->EditAttribute(given, &choices);
        EXPECT_EQ(changed, 1);
        const Handle<Lumora::KeywordAttribute> edited(attribute);
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->getText(), "second");
        EXPECT_TRUE(edited->isVerified());
        EXPECT_FALSE(Handle<Lumora::KeywordAttribute>(given)->isVerified());
    }
    {
        // Confirmed unchanged: nothing.
        UiScript script;
        script.answerDialog(1005, [](Dialog& dialog) { dialog.clickButton(1); });
        // Here an empty attribute comes with 0. The cancelled new keyword below is also empty but
        // comes with 1, so a caller has to look at the flag and not only at the attribute.
        const auto [attribute, changed] = keyword->EditAttribute(given, nullptr);
        EXPECT_FALSE(attribute);
        EXPECT_EQ(changed, 0);
    }
    {
        // A new keyword cancelled: nothing, but a change.
        UiScript script;
        script.answerDialog(1005, [](Dialog& dialog) { dialog.clickButton(2); });
        // An empty handle asks for a new keyword.
        const auto [attribute, changed] = keyword->EditAttribute({}, nullptr);
        EXPECT_FALSE(attribute);
        EXPECT_EQ(changed, 1);
    }
}

TEST_F(QVLabelsTest, ToDoEdits) {
    const auto toDo = label(2);
    {
        // A keyword edited as a to-do: a new to-do takes its text; cancelling
        // gives nothing but reports the change.
        UiScript script;
        script.answerDialog(1006, [](Dialog& dialog) {
            // The title is string 16, "Edit %s", filled with the type's name.
            EXPECT_EQ(dialog.windowTitle(), "Edit To Do");
            EXPECT_EQ(dialog.control<QLineEdit>(14)->text(), "call Bob");
            // The keyword brings no date, so the new to-do has 0: the due date box is off and the
            // date control 1009 is disabled with it.
            EXPECT_FALSE(dialog.control<QCheckBox>(1016)->isChecked());
            EXPECT_FALSE(dialog.control(1009)->isEnabled());
            dialog.clickButton(2);
        });
        const auto [attribute, changed] =
            toDo->EditAttribute(makeHandle<Lumora::KeywordAttribute>("call Bob"), nullptr);
        EXPECT_FALSE(attribute);
        EXPECT_EQ(changed, 1);
    }
    {
        // Priority 0 shows the second button and is stored as 2.
        UiScript script;
        script.answerDialog(1006, [](Dialog& dialog) {
            // Buttons 1006, 1007 and 1008 stand for priorities 1, 2 and 3. The stored 0 matches
            // none of them, and the middle one is shown instead.
            EXPECT_TRUE(dialog.control<QAbstractButton>(1007)->isChecked());
            // Each priority button shows its image: red, blue, green.
            dialog.layout()->activate();
            // Draws the dialog into a picture, so the images are checked as they appear and not as
            // they were loaded.
            const QImage shot = dialog.grab().toImage();
            // In button order, so marks[i] belongs to control 1006 + i. The search needs an exact
            // match, so each image must be drawn without blending at one pixel at least.
            const QRgb marks[] = {qRgb(224, 32, 32), qRgb(32, 96, 224), qRgb(32, 160, 32)};
            for (int i = 0; i < 3; ++i) {
                QWidget* button = dialog.control(1006 + i);
                // The picture covers the whole dialog, so the button's corner is converted to
                // dialog coordinates. Widget units and picture pixels agree at a device pixel
                // ratio of 1.
                const QRect area(button->mapTo(&dialog, QPoint(0, 0)), button->size());
                bool found = false;
                // QRect's bottom() and right() are the last row and column inside, hence <=.
                // `found` ends both loops at the first hit.
                for (int y = area.top(); y <= area.bottom() && !found; ++y) {
                    for (int x = area.left(); x <= area.right() && !found; ++x) {
                        found = shot.pixel(x, y) == marks[i];
                    }
                }
                EXPECT_TRUE(found) << i;
            }
            dialog.clickButton(1);
        });
        const auto [attribute, changed] =
            toDo->EditAttribute(makeHandle<Lumora::ToDoAttribute>("task", 0, 0, false), nullptr);
        // Nothing was touched, yet this is a change: the label had priority 0 and the dialog gives
        // back 2.
        EXPECT_EQ(changed, 1);
        const Handle<Lumora::ToDoAttribute> edited(attribute);
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->getPriority(), 2);
        EXPECT_EQ(edited->getDate(), 0);
    }
    {
        // A due date unchecked on OK is stored as 0; priority and done follow
        // the buttons.
        UiScript script;
        script.answerDialog(1006, [](Dialog& dialog) {
            EXPECT_TRUE(dialog.control<QCheckBox>(1016)->isChecked());
            EXPECT_TRUE(dialog.control(1009)->isEnabled());
            // Clicking toggles the box, which was on because of the date 5000. The date control
            // must follow at once.
            dialog.clickButton(1016);
            EXPECT_FALSE(dialog.control(1009)->isEnabled());
            // The third button, stored below as priority 3.
            dialog.clickButton(1008);
            dialog.setChecked(1005, true);
            dialog.clickButton(1);
        });
        // The old date 5000 must not survive: on OK the unchecked box decides, whatever the
        // disabled date control still holds.
        const auto [attribute, changed] =
            toDo->EditAttribute(makeHandle<Lumora::ToDoAttribute>("task", 5000, 1, false), nullptr);
        EXPECT_EQ(changed, 1);
        const Handle<Lumora::ToDoAttribute> edited(attribute);
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->getDate(), 0);
        EXPECT_EQ(edited->getPriority(), 3);
        EXPECT_TRUE(edited->isDone());
    }
    // The text note shows no dialog.
    const auto [attribute, changed] = label(0)->EditAttribute({}, nullptr);
    EXPECT_FALSE(attribute);
    EXPECT_EQ(changed, 0);
}

TEST_F(QVLabelsTest, IconsAtBothSizes) {
    const auto toDo = label(2);
    QImage small(16, 16, QImage::Format_ARGB32);
    // Black is neither the background nor the icon's white, so a pixel that was never drawn shows
    // up in the checks.
    small.fill(Qt::black);
    // The color is in COLORREF order with red in the low byte: 0x00FFFF is red 255, green 255,
    // blue 0, the qRgb(255, 255, 0) checked below.
    ASSERT_TRUE(toDo->DrawIcon(&small, 0x00FFFF));  // yellow background
    // The corner shows the background, the box's inside the icon's white.
    EXPECT_EQ(small.pixel(0, 0), qRgb(255, 255, 0));
    EXPECT_EQ(small.pixel(11, 5), qRgb(255, 255, 255));

    QImage large(48, 48, QImage::Format_ARGB32);
    large.fill(Qt::black);
    ASSERT_TRUE(toDo->DrawIcon(&large, 0x00FFFF));
    EXPECT_EQ(large.pixel(1, 1), qRgb(255, 255, 0));
    EXPECT_EQ(large.pixel(47, 47), qRgb(255, 255, 0));  // stretched over all of it
    // The same spot as (11, 5) in the small icon, scaled by 48 / 16 = 3 to (33, 15).
    EXPECT_EQ(large.pixel(33, 15), qRgb(255, 255, 255));
    // Without an image to draw on it reports failure instead of crashing.
    EXPECT_FALSE(toDo->DrawIcon(nullptr, 0));
}

// Without its resource library the plug-in says so once and offers nothing.
// Run in a fresh process: the plug-in keeps what it found for its lifetime.
TEST(QVLabelsMissingResourcesTest, PromptsOnceAndOffersNoTypes) {
    // In this style the child starts the test program afresh instead of only forking it, so no
    // plug-in state from earlier tests comes along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child would not reach the parent, so the block folds its
    // checks into one exit code. The install root points to an empty directory before the library
    // is loaded, so the resource library cannot be found. The type count is asked for twice, with
    // GetLabel in between, and must stay 0 with a single prompt. The empty pattern accepts
    // whatever the child prints.
    EXPECT_EXIT(
        {
            zoq::test::TempDir empty;
            zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", empty.path().string());
            zoq::platform::ScriptedPrompter prompter;
            zoq::platform::ScopedPrompter scoped(prompter);
            auto plugin = SharedLibrary::load(QV_LABELS);
            const int first = plugin.function<GetLabelCountFunction>("GetLabelCount")();
            CQVLabel* label = plugin.function<GetLabelFunction>("GetLabel")(1);
            const int second = plugin.function<GetLabelCountFunction>("GetLabelCount")();
            const auto asked = prompter.requests();
            const bool ok = first == 0 && second == 0 && label == nullptr && asked.size() == 1 &&
                            asked[0].text == "Resource DLL QVLabelsResources.dll not found.";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
