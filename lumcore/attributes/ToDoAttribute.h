#pragma once

#include <cstdint>
#include <string>

#include "lumcore/attributes/IndexedAggregatableAttributeFactory.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

class ToDoAttributeFactory;
class ToDoAttribute;
class ToDoAttributeIndexEntry;
using ToDoAttributeIndexEntryFactory = IndexEntryFactoryOf<ToDoAttribute, ToDoAttributeIndexEntry>;

// A task label: a due date, a priority and whether it is done.
class ToDoAttribute : public ScribbleOnlyAttribute<DatedLabelAttribute> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    static constexpr const char* className = "lumora.util.ToDoAttribute";
    static constexpr char defaultPriority = 2;
    // The priority argument of editAttributeOn that keeps the old priority.
    static constexpr char keepPriority = 127;
    static ToDoAttributeFactory factory;
    static ToDoAttributeIndexEntryFactory entryFactory;

    // Empty, dated now, default priority, not done.
    ToDoAttribute() = default;
    ToDoAttribute(const std::string& text, std::int64_t date) : ScribbleOnlyAttribute(text, date) {}
    ToDoAttribute(const std::string& text, std::int64_t date, char priority, bool done)
        : ScribbleOnlyAttribute(text, date), priority_(priority), done_(done) {}
    ~ToDoAttribute() override;

    char getPriority() const { return priority_; }
    void setPriority(char priority) { priority_ = priority; }
    bool isDone() const { return done_; }
    void setDone(bool done) { done_ = done; }

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    // Text, date, priority and done, then the display mode when it is not
    // the default.
    Bytes marshall(const Scribble& scribble) override;
    // A payload that ends before priority and done throws IOException.
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;

    // Exactly this class: a phone message is not found.
    static Handle<ToDoAttribute> getToDoAttribute(const Scribble& scribble);
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const std::string& text, std::int64_t date, char priority,
                                   bool done);
    // A date of 0 keeps the old date and keepPriority the old priority.
    static void editAttributeOn(Page& page, const Scribble& scribble, const std::string& text,
                                std::int64_t date, char priority, bool done);
    static InkArray<Scribble> removeAttributeFrom(Page& page, const Scribble& scribble);

private:
    char priority_ = defaultPriority;
    bool done_ = false;
};

class ToDoAttributeFactory : public IndexedAggregatableAttributeFactory {
public:
    constexpr ToDoAttributeFactory() = default;
    const char* getAttributeName() const override { return ToDoAttribute::className; }
    Handle<AggregatableAttribute> createAttribute() override;
    // A to-do entry, or a phone-message entry, gives a to-do with its fields.
    Handle<AggregatableAttribute> createAttributeFromEntry(
        const Handle<ScribbleAttributeIndexEntry>& entry) override;
};

// Keeps a to-do's (or a phone message's) text, date, priority and done flag;
// its payload is the date, the priority and the done flag.
class ToDoAttributeIndexEntry : public DatedLabelAttributeIndexEntry {
public:
    ToDoAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                            std::int32_t pageNumber, std::int32_t scribbleLocation,
                            std::int64_t timestamp, const std::string& text)
        : DatedLabelAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation,
                                        timestamp, text) {}

    char getPriority() const { return priority_; }
    bool isDone() const { return done_; }

    Bytes marshallEntry(const PageSet& pageSet) override;
    void initializeEntry(const Handle<Attribute>& attribute, const PageSet& pageSet) override;
    // Throws IOException when the payload ends before priority and done.
    void demarshallEntry(const Bytes& payload, const PageSet& pageSet) override;

protected:
    ~ToDoAttributeIndexEntry() override;

private:
    char priority_ = 0;
    bool done_ = false;
};

}  // namespace Lumora
