/*
 * Describes the plug-in's lists and the objects they hand out. A record keeps a Layout of ids and
 * small settings and answers its plain getters from it; columns, filters and actions are asked for
 * by position and made from their ids. A column pairs a callback, which reads or changes the value
 * of an entry, with a comparator that sorts by it; filters choose entries and actions change one.
 * Nothing here alters a stored label: a change comes back as a new attribute, and an empty handle
 * means there is none.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "profile/labels/CQVCounted.h"

// The lists the plug-in's label types offer: one record per list, with its
// columns (fields), filters and actions by resource id.
class CQVMyLabelRecord : public CQVCounted<CQVLabelRecord> {
public:
    // Plain data for one list, so a new list needs a new Layout and no new class. The vectors keep
    // display order, and the index passed to GetField, GetFilter or GetAction is a position in
    // them, not an id.
    struct Layout {
        unsigned title = 0;  // string id; 0: empty
        int rowHeight = 30;
        std::vector<int> fields;
        std::vector<int> filters;
        std::vector<int> actions;
        // Passed through unchanged by GetDefaultSort. The keyword list by name uses {0, 1} and the
        // one by date {3, 1}; a layout that sets nothing reports {-1, 0}.
        std::pair<int, int> defaultSort{-1, 0};
        int recordOption = -1;
        // The ink column differs from list to list, so its kind and width stand here beside the
        // ids: keyword lists show it 260 wide, to-do lists 310.
        char inkKind = qvlabel::inkColumn;
        int inkWidth = 100;
    };

    // The records of the plug-in's types.
    static Layout plainLayout();
    // Index 0 gives the list by name and 1 the list by date; they have the same columns and differ
    // in title and default sort.
    static Layout keywordLayout(int index);
    // Shared by to-dos and phone messages, which differ only in the title id: 28 for "To Do List",
    // 29 for "Phone Messages".
    static Layout toDoLayout(unsigned title);

    explicit CQVMyLabelRecord(Layout layout);

    // The pointer leads into title_, so it is good only while the record lives; the captions of
    // the other classes follow the same rule.
    const char* GetTitle() override { return title_.c_str(); }
    int GetRowHeight() override { return layout_.rowHeight; }
    int GetFieldCount() override { return static_cast<int>(layout_.fields.size()); }
    // An index equal to the count gives null, as it does for GetFilter and GetAction. The caller
    // owns one reference to the field and must release it.
    CQVLabelField* GetField(int index) override;
    int GetFilterCount() override { return static_cast<int>(layout_.filters.size()); }
    CQVLabelFilter* GetFilter(int index) override;
    int GetActionCount() override { return static_cast<int>(layout_.actions.size()); }
    // Unlike fields and filters, an action has no reference count: the caller deletes it.
    CQVLabelAction* GetAction(int index) override;
    std::pair<int, int> GetDefaultSort() override { return layout_.defaultSort; }
    int GetRecordOption() override { return layout_.recordOption; }

    // The column, filter or action of an id; null for an id without one.
    static CQVLabelField* makeField(int id, char inkKind, int inkWidth);
    static CQVLabelFilter* makeFilter(int id);
    static CQVLabelAction* makeAction(int id);

private:
    Layout layout_;
    std::string title_;
};

class CQVMyLabelField : public CQVCounted<CQVLabelField> {
public:
    // `callback` is handed out on every GetCallback call and never deleted
    // here: it belongs to whoever asked for it. So a field makes a new one per
    // call through `makeCallback`.
    using CallbackMaker = CQVLabelCallback* (*)();

    // Ink columns carry flags 0 and the others 3. Columns without an editable value pass null for
    // both `makeCallback` and `comparator`.
    CQVMyLabelField(unsigned captionId, int alignment, int width, char kind, char flags,
                    CallbackMaker makeCallback,
                    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> comparator);

    const char* GetCaption() override { return caption_.c_str(); }
    int GetAlignment() override { return alignment_; }
    int GetWidth() override { return width_; }
    char GetKind() override { return kind_; }
    char GetFlags() override { return flags_; }
    CQVLabelCallback* GetCallback() override {
        return makeCallback_ != nullptr ? makeCallback_() : nullptr;
    }
    // Returned as a handle by value, so the comparator stays usable after the field has been
    // released.
    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> GetComparator() override {
        return comparator_;
    }

private:
    std::string caption_;
    int alignment_;
    int width_;
    char kind_;
    char flags_;
    CallbackMaker makeCallback_;
    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> comparator_;
};

class CQVMyLabelFilter : public CQVCounted<CQVLabelFilter> {
public:
    CQVMyLabelFilter(unsigned captionId,
                     Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> filter);
    const char* GetCaption() override { return caption_.c_str(); }
    Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> GetFilter() override {
        return filter_;
    }

private:
    std::string caption_;
    Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> filter_;
};

// Derives straight from CQVLabelAction, without CQVCounted, so it has one owner and no Release.
class CQVMyLabelAction : public CQVLabelAction {
public:
    CQVMyLabelAction(unsigned captionId, unsigned descriptionId);
    const char* GetCaption() override { return caption_.c_str(); }
    const char* GetDescription() override { return description_.c_str(); }
    // The default changes nothing: 0 with an empty attribute. Subclasses override it and give the
    // same answer for entries they do not apply to.
    CQVLabelActionResult Perform(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>&) override {
        return {0, {}};
    }

private:
    std::string caption_;
    std::string description_;
};

// Marks an unverified keyword verified.
class CQVMyLabelVerifyAction : public CQVMyLabelAction {
public:
    CQVMyLabelVerifyAction() : CQVMyLabelAction(21, 23) {}
    CQVLabelActionResult Perform(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;
};

// Marks an open to-do or phone message done.
class CQVMyLabelCompleteAction : public CQVMyLabelAction {
public:
    CQVMyLabelCompleteAction() : CQVMyLabelAction(22, 24) {}
    CQVLabelActionResult Perform(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;
};

// Column values.
class CQVMyLabelStatusCallback : public CQVLabelCheckCallback {
public:
    // An entry whose label has no done flag, such as a keyword, reads as 0.
    int GetValue(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry) override;
    // Gives a changed copy, or an empty handle when the entry already has `value`.
    Lumora::Handle<Lumora::Attribute> SetValue(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry, int value) override;
};

class CQVMyLabelVerifiedCallback : public CQVLabelCheckCallback {
public:
    int GetValue(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry) override;
    // Also empty when the entry is not a keyword, so a to-do is never turned into one here.
    Lumora::Handle<Lumora::Attribute> SetValue(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry, int value) override;
};

class CQVMyLabelPriorityCallback : public CQVLabelPriorityCallback {
public:
    int GetValue(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry) override;
    Lumora::Handle<Lumora::Attribute> SetValue(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry, int value) override;
};

class CQVMyLabelDueDateCallback : public CQVLabelDateCallback {
public:
    int GetValue(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry) override;
    Lumora::Handle<Lumora::Attribute> SetValue(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry, int value) override;
};

// Orderings: a negative answer puts the first entry first.
using EntryHandle = Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>;

// Done entries come before open ones.
class CQVMyLabelStatusComparator : public Lumora::OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const EntryHandle& a, const EntryHandle& b) override;
};
// Smaller numbers come first, so priority 1 stands above 3.
class CQVMyLabelPriorityComparator : public Lumora::OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const EntryHandle& a, const EntryHandle& b) override;
};
// Latest date first: 300 comes before 100. An entry without a due date compares as equal, 0.
class CQVMyLabelDueDateComparator : public Lumora::OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const EntryHandle& a, const EntryHandle& b) override;
};
class CQVMyLabelVerifiedComparator : public Lumora::OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const EntryHandle& a, const EntryHandle& b) override;
};

// Entry filters; two filters are the same when they are of one class.
template <class Self>
class CQVMyLabelEntryFilter : public Lumora::ScribbleAttributeIndexEntryFilter {
public:
    bool isSameAs(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter>& other) override {
        // The filters hold no state, so the class alone decides. Self must be the deriving class
        // itself; naming another one would make different filters look alike.
        return dynamic_cast<const Self*>(other.get()) != nullptr;
    }
};

class CQVMyLabelDoneFilter : public CQVMyLabelEntryFilter<CQVMyLabelDoneFilter> {
public:
    bool accepts(const EntryHandle& entry) override;
};
// Not the plain opposite of the done filter: a keyword passes neither, because both ask for a
// to-do or phone message first.
class CQVMyLabelNotDoneFilter : public CQVMyLabelEntryFilter<CQVMyLabelNotDoneFilter> {
public:
    bool accepts(const EntryHandle& entry) override;
};
class CQVMyLabelVerifiedFilter : public CQVMyLabelEntryFilter<CQVMyLabelVerifiedFilter> {
public:
    bool accepts(const EntryHandle& entry) override;
};
class CQVMyLabelUnverifiedFilter : public CQVMyLabelEntryFilter<CQVMyLabelUnverifiedFilter> {
public:
    bool accepts(const EntryHandle& entry) override;
};
