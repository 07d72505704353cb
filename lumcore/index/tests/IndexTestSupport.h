/*
 * Supplies labels, the factories that turn them into index entries, and two ways to watch an index
 * at work. A label and its factory are tied by name: both return the same string from
 * getAttributeName, and a label class without a registered factory stands for one that is not
 * indexed. Register the factories before building or reading an index. The factories' counters and
 * the listener's notices then show whether entries were made anew or reused, and in what order
 * changes were told. PlainIndexValue gives tests direct use of the index operations without the
 * notebook attribute.
 */
#pragma once

// Label classes, entry factories and a recording listener shared by the
// index tests. The factories count the entries they make.
#include <string>
#include <vector>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora::indextest {

class TestToDo : public DatedLabelAttribute {
public:
    static constexpr const char* className = "test.index.ToDo";
    TestToDo(const std::string& text, std::int64_t date) : DatedLabelAttribute(text, date) {}
    Handle<Attribute> clone() override { return makeHandle<TestToDo>(*this); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }
};

// The parameter is a reference to a name variable, so each variable gives a distinct class even
// though the code is the same.
template <const char* const& Name>
class TestLabel : public LabelAttribute {
public:
    explicit TestLabel(const std::string& text) : LabelAttribute(text) {}
    Handle<Attribute> clone() override { return makeHandle<TestLabel>(*this); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return Name; }
};

// Inline gives one object for the whole program. Without it each source file would have its own
// constant, and TestLabel over it would be a different type in each.
inline const char* const keywordName = "test.index.Keyword";
// registerTestFactories registers no factory under this name, which is what makes the label
// unindexed.
inline const char* const unindexedName = "test.index.Unindexed";
using TestKeyword = TestLabel<keywordName>;
using TestUnindexed = TestLabel<unindexedName>;

template <class Entry>
class TestFactory : public ScribbleAttributeIndexEntryFactory {
public:
    explicit TestFactory(const char* name) : name_(name) {}
    const char* getAttributeName() const override { return name_; }
    Handle<ScribbleAttributeIndexEntry> createEntry(std::int32_t type, const char* name,
                                                    std::int32_t page, std::int32_t location,
                                                    std::int64_t timestamp,
                                                    const std::string& text) override {
        ++made;
        return makeHandle<Entry>(type, name, page, location, timestamp, text);
    }
    // Shared by all tests in the process and not reset here, so a test compares it with a value
    // saved earlier instead of with a fixed number.
    int made = 0;

private:
    // Only the pointer is kept, so the string must outlive the factory. The names used here are
    // literals.
    const char* name_;
};

inline TestFactory<DatedLabelAttributeIndexEntry> toDoFactory(TestToDo::className);
inline TestFactory<LabelAttributeIndexEntry> keywordFactory(keywordName);

// The page is copied when the notice arrives, as a later change can renumber the entry. Position
// is -1 except for deletions. The entry pointer does not keep the entry alive and serves to tell
// one entry from another.
struct Notice {
    char kind;
    std::int32_t page;
    std::int32_t position;
    ScribbleAttributeIndexEntry* entry;
};

class RecordingListener : public ScribbleAttributeIndexListener {
public:
    void updateEntryAdded(Handle<ScribbleAttributeIndexEntry>& e, const Bytes&) override {
        notices.push_back({'a', e->getPageNumber(), -1, e.get()});
    }
    // The position is the entry's place in the whole index, not on its page. With entries a, b, c,
    // deleting b gives position 1.
    void updateEntryDeleted(Handle<ScribbleAttributeIndexEntry>& e, std::int32_t position,
                            const Bytes&) override {
        notices.push_back({'d', e->getPageNumber(), position, e.get()});
    }
    void updateEntryModified(Handle<ScribbleAttributeIndexEntry>& e, const Bytes&) override {
        notices.push_back({'m', e->getPageNumber(), -1, e.get()});
    }
    std::vector<Notice> notices;
};

// An index value over a plain page set: an entry's location is its scribble's
// number, and the value stores nothing of its own.
class PlainIndexValue : public ScribbleAttributeIndexValue {
public:
    explicit PlainIndexValue(const char* name) : name_(name) {}
    PlainIndexValue(const PlainIndexValue&) = default;

    using ScribbleAttributeIndexValue::addIndex;
    using ScribbleAttributeIndexValue::demarshallEntries;
    using ScribbleAttributeIndexValue::demarshallTypeMap;
    using ScribbleAttributeIndexValue::indexFor;
    using ScribbleAttributeIndexValue::marshallEntries;
    using ScribbleAttributeIndexValue::marshallTypeMap;
    using ScribbleAttributeIndexValue::pendingPages;
    using ScribbleAttributeIndexValue::rebuildIndex;
    using ScribbleAttributeIndexValue::removeIndex;

    Page pageFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return getPageSet().pageAt(e->getPageNumber());
    }
    Scribble scribbleFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return pageFor(e).scribbleAt(scribbleNumberFor(e));
    }
    // Counterpart of getScribbleLocation, which returns the number unchanged. The two must stay
    // inverse to each other, or entries would lead to the wrong scribble.
    std::int32_t scribbleNumberFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return getEntryLocation(e);
    }
    // Goes from the entry to its scribble, through its page in the page set, then picks the label
    // by the entry's attribute name. The page and scribble numbers must therefore be current.
    Handle<Attribute> attributeFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return scribbleFor(e).getAttributes().getAttributeOfClass(e->getAttributeName());
    }
    std::int32_t getScribbleLocation(const Page&, std::int32_t number) const override {
        return number;
    }

    Handle<Attribute> clone() override { return makeHandle<PlainIndexValue>(*this); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return name_; }
    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page&) override { return Bytes(); }
    Bytes marshall(const PageSet&) override { return Bytes(); }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    void demarshall(const Bytes&, std::int32_t, PageSet&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}

private:
    const char* name_;
};

// The labels are added in the order given; the timestamp goes to the scribble, not to the labels.
inline Scribble labelled(std::int64_t timestamp, const std::vector<Handle<Attribute>>& labels) {
    Scribble scribble(timestamp);
    AttributeSet attributes;
    for (const auto& label : labels) {
        attributes.addAttribute(label);
    }
    scribble.setAttributes(attributes);
    return scribble;
}

inline Handle<Attribute> toDo(const std::string& text, std::int64_t date = 0) {
    return makeHandle<TestToDo>(text, date);
}
inline Handle<Attribute> keyword(const std::string& text) {
    return makeHandle<TestKeyword>(text);
}

// The index attribute a page set carries, or a null handle.
inline Handle<ScribbleAttributeIndexAttribute> indexAttributeOf(const PageSet& pageSet) {
    return Handle<ScribbleAttributeIndexAttribute>(
        pageSet.getAttributes().getAttributeOfClass(ScribbleAttributeIndexAttribute::className));
}

// Called by several tests and suites in one process, so the same two factories can be registered
// more than once.
inline void registerTestFactories() {
    ScribbleAttributeIndexValue::registerIndexEntry(toDoFactory);
    ScribbleAttributeIndexValue::registerIndexEntry(keywordFactory);
}

}  // namespace Lumora::indextest
