/*
 * Puts phone messages on a page's scribbles and rebuilds them from index entries. The static
 * helpers build a whole new attribute from the fields and leave the page work to TextAttribute;
 * editing and removal first look for a phone message on the scribble and do nothing without one.
 * The factory makes a default attribute, or one filled from an entry of its own kind.
 */
#include "lumcore/attributes/PhoneMsgAttribute.h"

#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

constinit PhoneMsgAttributeFactory PhoneMsgAttribute::factory;
constinit PhoneMsgAttributeIndexEntryFactory PhoneMsgAttribute::entryFactory;

PhoneMsgAttribute::~PhoneMsgAttribute() = default;

Handle<Attribute> PhoneMsgAttribute::clone() {
    return makeHandle<PhoneMsgAttribute>(getText(), getDate(), getPriority(), isDone());
}

Handle<PhoneMsgAttribute> PhoneMsgAttribute::getPhoneMsgAttribute(const Scribble& scribble) {
    return Handle<PhoneMsgAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

Scribble PhoneMsgAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                           const std::string& text, std::int64_t date,
                                           char priority, bool done) {
    return TextAttribute::addAttributeTo(page, scribbles,
                                         makeHandle<PhoneMsgAttribute>(text, date, priority, done));
}

void PhoneMsgAttribute::editAttributeOn(Page& page, const Scribble& scribble,
                                        const std::string& text, std::int64_t date, char priority,
                                        bool done) {
    if (!getPhoneMsgAttribute(scribble)) {
        return;
    }
    // The old attribute object is replaced, not changed, so a handle taken before the edit still
    // shows the old fields.
    TextAttribute::editAttributeOn(page, scribble,
                                   makeHandle<PhoneMsgAttribute>(text, date, priority, done));
}

InkArray<Scribble> PhoneMsgAttribute::removeAttributeFrom(Page& page, const Scribble& scribble) {
    // TextAttribute's removal calls the page before it looks at the class name, so without this
    // check a scribble that has only other attributes would be taken off the page as well.
    if (!getPhoneMsgAttribute(scribble)) {
        return InkArray<Scribble>();
    }
    return TextAttribute::removeAttributeFrom(page, scribble, className);
}

Handle<AggregatableAttribute> PhoneMsgAttributeFactory::createAttribute() {
    return makeHandle<PhoneMsgAttribute>();
}

Handle<AggregatableAttribute> PhoneMsgAttributeFactory::createAttributeFromEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    // The conversion gives an empty handle for an entry of another class; the caller then gets a
    // default attribute instead of a null one.
    const Handle<PhoneMsgAttributeIndexEntry> message(entry);
    if (!message) {
        return createAttribute();
    }
    return makeHandle<PhoneMsgAttribute>(message->getText(), message->getDate(),
                                         message->getPriority(), message->isDone());
}

PhoneMsgAttributeIndexEntry::~PhoneMsgAttributeIndexEntry() = default;

}  // namespace Lumora
