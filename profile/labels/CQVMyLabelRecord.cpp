/*
 * Describes the list records of the labels and supplies the columns, filters and actions they are
 * made of. A layout is a set of numeric ids; the getters check the index and the make functions
 * turn the id at that position into a new object. Columns read index entries through callbacks and
 * order them through comparators, while filters accept or reject entries. Changes never touch the
 * entry's own label: actions and SetValue return an altered deep copy, or an empty handle when
 * there is nothing to change. Objects of an unexpected class are tolerated throughout, because
 * entries are converted through handles that come out empty on a mismatch.
 */
#include "profile/labels/CQVMyLabelRecord.h"

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/base/Exception.h"
#include "profile/labels/CQVLabelsApp.h"

using Lumora::Attribute;
using Lumora::Handle;
using Lumora::KeywordAttribute;
using Lumora::KeywordAttributeIndexEntry;
using Lumora::ToDoAttribute;
using Lumora::ToDoAttributeIndexEntry;

namespace {

// Id 0 stands for no text and skips the lookup; a string that is not found also gives empty text.
std::string loadText(unsigned id) {
    return id != 0 ? theApp().LoadString(id).value_or(std::string()) : std::string();
}

// The result is empty when the entry belongs to another kind of label, so each caller tests it
// before use.
Handle<KeywordAttributeIndexEntry> keywordEntry(const EntryHandle& entry) {
    return Handle<KeywordAttributeIndexEntry>(entry);
}

// To-do entries include those of phone messages.
Handle<ToDoAttributeIndexEntry> toDoEntry(const EntryHandle& entry) {
    return Handle<ToDoAttributeIndexEntry>(entry);
}

// The label an entry stands for, as a deep copy of class T; empty when the
// entry is detached from its page set or its label is of another class.
template <class T>
Handle<T> copyOfLabel(const EntryHandle& entry) {
    Handle<Attribute> attribute;
    try {
        attribute = entry->getAttribute();
    } catch (const Lumora::Exception&) {
        return {};
    }
    // This test also catches an empty attribute, so deepclone is called only on a real object of
    // the wanted class.
    if (!Handle<T>(attribute)) {
        return {};
    }
    return Handle<T>(attribute->deepclone());
}

// Turns "the first one goes ahead" into a comparator result: -1 places the first entry before the
// second, 1 places it after.
int sign(bool firstFirst) {
    return firstFirst ? -1 : 1;
}

}  // namespace

// The numbers in fields, here and in the other layouts, are ids for makeField, and their order is
// the order of the columns.
CQVMyLabelRecord::Layout CQVMyLabelRecord::plainLayout() {
    Layout layout;
    layout.fields = {1, 2, 3, 4};
    return layout;
}

// Both keyword records share the same columns, filters and action. Only the title and the default
// sort depend on the index, with 0 selecting title 25 and any other value title 26.
CQVMyLabelRecord::Layout CQVMyLabelRecord::keywordLayout(int index) {
    Layout layout;
    layout.title = index == 0 ? 25 : 26;
    layout.fields = {2, 1, 15, 3, 4};
    layout.filters = {18, 20};
    layout.actions = {21};
    layout.defaultSort = {index == 0 ? 0 : 3, 1};
    layout.inkKind = qvlabel::inkColumn;
    layout.inkWidth = 260;
    return layout;
}

// Serves to-dos and phone messages alike; the caller's title string is the only difference between
// their records.
CQVMyLabelRecord::Layout CQVMyLabelRecord::toDoLayout(unsigned title) {
    Layout layout;
    layout.title = title;
    layout.rowHeight = 60;
    layout.fields = {5, 6, 7, 1, 3, 4};
    layout.filters = {17, 19};
    layout.actions = {22};
    layout.defaultSort = {5, 1};
    layout.recordOption = 1;
    layout.inkKind = qvlabel::annotatedInkColumn;
    layout.inkWidth = 310;
    return layout;
}

// The title is read from the stored layout, so layout_ must stay declared before title_ in the
// class: members are initialised in declaration order.
CQVMyLabelRecord::CQVMyLabelRecord(Layout layout)
    : layout_(std::move(layout)), title_(loadText(layout_.title)) {}

// Translates a column position into a field id. In the keyword layout, index 2 holds id 15, the
// verified check column. Each call builds a new object, and an index outside the layout gives
// null.
CQVLabelField* CQVMyLabelRecord::GetField(int index) {
    if (index < 0 || index >= GetFieldCount()) {
        return nullptr;
    }
    return makeField(layout_.fields[index], layout_.inkKind, layout_.inkWidth);
}

CQVLabelFilter* CQVMyLabelRecord::GetFilter(int index) {
    if (index < 0 || index >= GetFilterCount()) {
        return nullptr;
    }
    return makeFilter(layout_.filters[index]);
}

CQVLabelAction* CQVMyLabelRecord::GetAction(int index) {
    if (index < 0 || index >= GetActionCount()) {
        return nullptr;
    }
    return makeAction(layout_.actions[index]);
}

// The id selects the column and is also the string id of its caption, so a new column needs a
// string under the same number. Ids 5, 6 and 7 work on to-do entries and 15 on keyword entries,
// each with a callback for its value and a comparator for its order. Ids 1 to 4 have neither. An
// unknown id gives null.
CQVLabelField* CQVMyLabelRecord::makeField(int id, char inkKind, int inkWidth) {
    using Comparator = Lumora::OrderedScribbleAttributeList::Comparator;
    constexpr int left = 0;
    constexpr int centred = 2;
    constexpr char data = 3;
    const auto make = [id](int alignment, int width, char kind, char flags,
                           CQVMyLabelField::CallbackMaker callback, Handle<Comparator> comparator) {
        return new CQVMyLabelField(static_cast<unsigned>(id), alignment, width, kind, flags,
                                   callback, std::move(comparator));
    };
    switch (id) {
        case 1:
            // Only the ink column depends on the layout, which sets its kind and width: 260 for
            // keywords and 310 for to-dos.
            return make(left, inkWidth, inkKind, 0, nullptr, {});
        case 2:
            return make(left, 130, qvlabel::textColumn2, data, nullptr, {});
        case 3:
            return make(centred, 60, qvlabel::dateColumn, data, nullptr, {});
        case 4:
            return make(centred, 140, qvlabel::locationColumn, data, nullptr, {});
        case 5:
            return make(
                centred, 30, qvlabel::checkColumn, data,
                []() -> CQVLabelCallback* { return new CQVMyLabelStatusCallback(); },
                Lumora::makeHandle<CQVMyLabelStatusComparator>());
        case 6:
            return make(
                centred, 40, qvlabel::priorityColumn, data,
                []() -> CQVLabelCallback* { return new CQVMyLabelPriorityCallback(); },
                Lumora::makeHandle<CQVMyLabelPriorityComparator>());
        case 7:
            return make(
                centred, 55, qvlabel::dateColumn, data,
                []() -> CQVLabelCallback* { return new CQVMyLabelDueDateCallback(); },
                Lumora::makeHandle<CQVMyLabelDueDateComparator>());
        case 15:
            return make(
                centred, 30, qvlabel::checkColumn, data,
                []() -> CQVLabelCallback* { return new CQVMyLabelVerifiedCallback(); },
                Lumora::makeHandle<CQVMyLabelVerifiedComparator>());
        default:
            return nullptr;
    }
}

// As with fields, the id is also the caption's string id. The ids pair up: 17 and 19 split to-dos
// into done and not done, 18 and 20 split keywords into verified and unverified.
CQVLabelFilter* CQVMyLabelRecord::makeFilter(int id) {
    switch (id) {
        case 17:
            return new CQVMyLabelFilter(17, Lumora::makeHandle<CQVMyLabelDoneFilter>());
        case 18:
            return new CQVMyLabelFilter(18, Lumora::makeHandle<CQVMyLabelVerifiedFilter>());
        case 19:
            return new CQVMyLabelFilter(19, Lumora::makeHandle<CQVMyLabelNotDoneFilter>());
        case 20:
            return new CQVMyLabelFilter(20, Lumora::makeHandle<CQVMyLabelUnverifiedFilter>());
        default:
            return nullptr;
    }
}

CQVLabelAction* CQVMyLabelRecord::makeAction(int id) {
    switch (id) {
        case 21:
            return new CQVMyLabelVerifyAction();
        case 22:
            return new CQVMyLabelCompleteAction();
        default:
            return nullptr;
    }
}

CQVMyLabelField::CQVMyLabelField(
    unsigned captionId, int alignment, int width, char kind, char flags, CallbackMaker makeCallback,
    Handle<Lumora::OrderedScribbleAttributeList::Comparator> comparator)
    : caption_(loadText(captionId)),
      alignment_(alignment),
      width_(width),
      kind_(kind),
      flags_(flags),
      makeCallback_(makeCallback),
      comparator_(std::move(comparator)) {}

CQVMyLabelFilter::CQVMyLabelFilter(unsigned captionId,
                                   Handle<Lumora::ScribbleAttributeIndexEntryFilter> filter)
    : caption_(loadText(captionId)), filter_(std::move(filter)) {}

CQVMyLabelAction::CQVMyLabelAction(unsigned captionId, unsigned descriptionId)
    : caption_(loadText(captionId)), description_(loadText(descriptionId)) {}

// The entry's own flag is tested first, so an already verified keyword costs no label fetch or
// copy. The copy is tested again because the label itself may already be verified. The result is 1
// with the altered copy, or 0 with an empty handle when nothing needs doing.
CQVLabelActionResult CQVMyLabelVerifyAction::Perform(const EntryHandle& entry) {
    const Handle<KeywordAttributeIndexEntry> keyword = keywordEntry(entry);
    if (!keyword || keyword->isVerified()) {
        return {0, {}};
    }
    Handle<KeywordAttribute> copy = copyOfLabel<KeywordAttribute>(entry);
    if (!copy || copy->isVerified()) {
        return {0, {}};
    }
    copy->setVerified(true);
    return {1, copy};
}

// Works like the verify action, on the done flag. Phone message entries qualify too, since they
// convert to to-do entries.
CQVLabelActionResult CQVMyLabelCompleteAction::Perform(const EntryHandle& entry) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    if (!toDo || toDo->isDone()) {
        return {0, {}};
    }
    Handle<ToDoAttribute> copy = copyOfLabel<ToDoAttribute>(entry);
    if (!copy || copy->isDone()) {
        return {0, {}};
    }
    copy->setDone(true);
    return {1, copy};
}

int CQVMyLabelStatusCallback::GetValue(EntryHandle entry) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    return toDo && toDo->isDone() ? 1 : 0;
}

// Only the value 1 means done; any other number means not done. Setting the state the entry
// already has returns an empty handle, so the caller can tell that there is nothing to store.
Handle<Attribute> CQVMyLabelStatusCallback::SetValue(const EntryHandle& entry, int value) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    const bool done = value == 1;
    if (!toDo || toDo->isDone() == done) {
        return {};
    }
    Handle<ToDoAttribute> copy = copyOfLabel<ToDoAttribute>(entry);
    if (copy) {
        copy->setDone(done);
    }
    // The copy is empty when the label could not be fetched, so that case looks the same to the
    // caller as no change.
    return copy;
}

int CQVMyLabelVerifiedCallback::GetValue(EntryHandle entry) {
    const Handle<KeywordAttributeIndexEntry> keyword = keywordEntry(entry);
    return keyword && keyword->isVerified() ? 1 : 0;
}

// Mirrors the status callback for keywords: 1 sets verified, any other value clears it, and an
// unchanged state gives an empty handle.
Handle<Attribute> CQVMyLabelVerifiedCallback::SetValue(const EntryHandle& entry, int value) {
    const Handle<KeywordAttributeIndexEntry> keyword = keywordEntry(entry);
    const bool verified = value == 1;
    if (!keyword || keyword->isVerified() == verified) {
        return {};
    }
    Handle<KeywordAttribute> copy = copyOfLabel<KeywordAttribute>(entry);
    if (copy) {
        copy->setVerified(verified);
    }
    return copy;
}

// An entry that is not a to-do reads as priority 0, which the caller cannot tell from a real
// priority of 0.
int CQVMyLabelPriorityCallback::GetValue(EntryHandle entry) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    return toDo ? toDo->getPriority() : 0;
}

Handle<Attribute> CQVMyLabelPriorityCallback::SetValue(const EntryHandle& entry, int value) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    if (!toDo || toDo->getPriority() == value) {
        return {};
    }
    Handle<ToDoAttribute> copy = copyOfLabel<ToDoAttribute>(entry);
    if (copy) {
        copy->setPriority(static_cast<char>(value));
    }
    return copy;
}

int CQVMyLabelDueDateCallback::GetValue(EntryHandle entry) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    return toDo ? static_cast<int>(toDo->getDate()) : 0;
}

// Compares with the entry's date first, so choosing the same date again makes no copy.
Handle<Attribute> CQVMyLabelDueDateCallback::SetValue(const EntryHandle& entry, int value) {
    const Handle<ToDoAttributeIndexEntry> toDo = toDoEntry(entry);
    if (!toDo || toDo->getDate() == value) {
        return {};
    }
    Handle<ToDoAttribute> copy = copyOfLabel<ToDoAttribute>(entry);
    if (copy) {
        copy->setDate(value);
    }
    return copy;
}

// Done entries sort ahead of open ones: a done first entry against an open second gives -1.
// Entries with equal state, or a pair containing something other than a to-do, count as equal.
int CQVMyLabelStatusComparator::operator()(const EntryHandle& a, const EntryHandle& b) {
    const auto first = toDoEntry(a);
    const auto second = toDoEntry(b);
    if (!first || !second || first->isDone() == second->isDone()) {
        return 0;
    }
    return sign(first->isDone());
}

// Lower numbers come first: priorities 1 and 3 give -2.
int CQVMyLabelPriorityComparator::operator()(const EntryHandle& a, const EntryHandle& b) {
    const auto first = toDoEntry(a);
    const auto second = toDoEntry(b);
    if (!first || !second) {
        return 0;
    }
    return first->getPriority() - second->getPriority();
}

// Dates 100 and 200 give a difference of 100 and so a result of 1, which puts the later date
// first. Narrowing the difference to int instead could lose it: 4294967296 would become 0 in 32
// bits and make two distinct dates look equal.
int CQVMyLabelDueDateComparator::operator()(const EntryHandle& a, const EntryHandle& b) {
    const auto first = toDoEntry(a);
    const auto second = toDoEntry(b);
    if (!first || !second) {
        return 0;
    }
    // Latest first; compared by sign, since dates are 64-bit.
    const std::int64_t difference = second->getDate() - first->getDate();
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Verified keywords sort ahead of unverified ones; a pair with a non-keyword counts as equal.
int CQVMyLabelVerifiedComparator::operator()(const EntryHandle& a, const EntryHandle& b) {
    const auto first = keywordEntry(a);
    const auto second = keywordEntry(b);
    if (!first || !second || first->isVerified() == second->isVerified()) {
        return 0;
    }
    return sign(first->isVerified());
}

bool CQVMyLabelDoneFilter::accepts(const EntryHandle& entry) {
    const auto toDo = toDoEntry(entry);
    return toDo && toDo->isDone();
}

// Not the plain opposite of the done filter: an entry that is not a to-do is rejected by both.
bool CQVMyLabelNotDoneFilter::accepts(const EntryHandle& entry) {
    const auto toDo = toDoEntry(entry);
    return toDo && !toDo->isDone();
}

bool CQVMyLabelVerifiedFilter::accepts(const EntryHandle& entry) {
    const auto keyword = keywordEntry(entry);
    return keyword && keyword->isVerified();
}

// The conversion test keeps entries of other classes out, so they do not pass as unverified
// keywords.
bool CQVMyLabelUnverifiedFilter::accepts(const EntryHandle& entry) {
    const auto keyword = keywordEntry(entry);
    return keyword && !keyword->isVerified();
}
