/*
 * Gives phone messages a class of their own on top of the to-do attribute, so they are found,
 * edited and removed under a separate name while the fields stay in the base class. The static
 * helpers work on a page's scribbles and replace the whole attribute on an edit. The attribute
 * factory turns an index entry back into a message, and goes by the entry's class to tell it from
 * a to-do.
 */
#pragma once

#include <cstdint>
#include <string>

#include "lumcore/attributes/ToDoAttribute.h"

namespace Lumora {

class PhoneMsgAttributeFactory;
class PhoneMsgAttribute;
class PhoneMsgAttributeIndexEntry;
using PhoneMsgAttributeIndexEntryFactory =
    IndexEntryFactoryOf<PhoneMsgAttribute, PhoneMsgAttributeIndexEntry>;

// A phone message to answer: a to-do of its own class, with the same payload.
class PhoneMsgAttribute : public ToDoAttribute {
public:
    // Lookup, editing, removal and both getAttributeName overrides share this one string, so they
    // cannot drift apart.
    static constexpr const char* className = "lumora.util.PhoneMsgAttribute";
    static PhoneMsgAttributeFactory factory;
    static PhoneMsgAttributeIndexEntryFactory entryFactory;

    PhoneMsgAttribute() = default;
    PhoneMsgAttribute(const std::string& text, std::int64_t date) : ToDoAttribute(text, date) {}
    PhoneMsgAttribute(const std::string& text, std::int64_t date, char priority, bool done)
        : ToDoAttribute(text, date, priority, done) {}
    ~PhoneMsgAttribute() override;

    Handle<Attribute> clone() override;
    // A copy is made of the text, date, priority and done flag, all plain values, so a deep copy
    // has nothing more to do.
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    // Exactly this class.
    static Handle<PhoneMsgAttribute> getPhoneMsgAttribute(const Scribble& scribble);
    // This name hides TextAttribute's function of the same name, so the definition has to name
    // that class to reach it.
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const std::string& text, std::int64_t date, char priority,
                                   bool done);
    // Takes every field as given: a date of 0 and a priority of 127 are stored.
    static void editAttributeOn(Page& page, const Scribble& scribble, const std::string& text,
                                std::int64_t date, char priority, bool done);
    static InkArray<Scribble> removeAttributeFrom(Page& page, const Scribble& scribble);
};

class PhoneMsgAttributeFactory : public IndexedAggregatableAttributeFactory {
public:
    // The static factory is declared constinit, which needs a constructor that can run at compile
    // time; it is then ready before start-up code runs.
    constexpr PhoneMsgAttributeFactory() = default;
    const char* getAttributeName() const override { return PhoneMsgAttribute::className; }
    Handle<AggregatableAttribute> createAttribute() override;
    // Only a phone-message entry gives its fields; a to-do entry does not.
    Handle<AggregatableAttribute> createAttributeFromEntry(
        const Handle<ScribbleAttributeIndexEntry>& entry) override;
};

class PhoneMsgAttributeIndexEntry : public ToDoAttributeIndexEntry {
public:
    PhoneMsgAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                                std::int32_t pageNumber, std::int32_t scribbleLocation,
                                std::int64_t timestamp, const std::string& text)
        : ToDoAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation, timestamp,
                                  text) {}

protected:
    // Being protected, it keeps outside code from deleting an entry directly or putting one on the
    // stack.
    ~PhoneMsgAttributeIndexEntry() override;
};

}  // namespace Lumora
