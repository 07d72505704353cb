/*
 * Carries a to-do through two binary forms: the attribute's own payload and the shorter payload of
 * its index entry, which leaves out the text. Each reader takes fields in exactly the order its
 * writer puts them, so the two must change together. An index entry copies its fields from the
 * attribute, and the factory can turn such an entry back into a to-do. The static helpers look the
 * to-do up by class key, then pass the page work to TextAttribute.
 */
#include "lumcore/attributes/ToDoAttribute.h"

#include "lumcore/attributes/LabelPayload.h"
#include "lumcore/attributes/Payload.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

// Bytes the date takes at the start of an entry payload, ahead of the priority and the done flag.
constexpr std::uint32_t entryDateLength = 8;

}  // namespace

// Constant initialisation makes the factories ready before any dynamic initialiser runs, whatever
// the order of the source files.
constinit ToDoAttributeFactory ToDoAttribute::factory;
constinit ToDoAttributeIndexEntryFactory ToDoAttribute::entryFactory;

ToDoAttribute::~ToDoAttribute() = default;

// The display mode is not passed on, so a copy starts in the default one.
Handle<Attribute> ToDoAttribute::clone() {
    return makeHandle<ToDoAttribute>(getText(), getDate(), priority_, done_);
}

Bytes ToDoAttribute::marshall(const Scribble&) {
    return payload::write([this](InkOutputStream& out) {
        marshallDatedText(out);
        out.writeByte(priority_);
        out.writeBoolean(done_);
        payload::writeDisplayModeIfSet(out, *this);
    });
}

void ToDoAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    InkInputStream in(bytes, 0);
    demarshallDatedText(in);
    priority_ = in.readByte();
    done_ = in.readBoolean();
    // Comes last because it may be absent; a field written after it could not be told from a mode.
    payload::readOptionalDisplayMode(in, *this);
}

Handle<ToDoAttribute> ToDoAttribute::getToDoAttribute(const Scribble& scribble) {
    return Handle<ToDoAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

Scribble ToDoAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                       const std::string& text, std::int64_t date, char priority,
                                       bool done) {
    return TextAttribute::addAttributeTo(page, scribbles,
                                         makeHandle<ToDoAttribute>(text, date, priority, done));
}

void ToDoAttribute::editAttributeOn(Page& page, const Scribble& scribble, const std::string& text,
                                    std::int64_t date, char priority, bool done) {
    // The old to-do supplies the values to keep, so it is fetched before the replacement. With an
    // old date of 1000 and priority 2, passing date 0 and priority 127 gives a new to-do with 1000
    // and 2. The text and the done flag come from the arguments in every case.
    const Handle<ToDoAttribute> old = getToDoAttribute(scribble);
    if (!old) {
        return;
    }
    TextAttribute::editAttributeOn(
        page, scribble,
        makeHandle<ToDoAttribute>(text, date == 0 ? old->getDate() : date,
                                  priority == keepPriority ? old->getPriority() : priority, done));
}

InkArray<Scribble> ToDoAttribute::removeAttributeFrom(Page& page, const Scribble& scribble) {
    // A scribble without a to-do stays as it is on the page, and the caller gets an empty array.
    if (!getToDoAttribute(scribble)) {
        return InkArray<Scribble>();
    }
    return TextAttribute::removeAttributeFrom(page, scribble, className);
}

Handle<AggregatableAttribute> ToDoAttributeFactory::createAttribute() {
    return makeHandle<ToDoAttribute>();
}

Handle<AggregatableAttribute> ToDoAttributeFactory::createAttributeFromEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    const Handle<ToDoAttributeIndexEntry> toDo(entry);
    // An entry of another type converts to a null handle and gives a default to-do.
    if (!toDo) {
        return createAttribute();
    }
    return makeHandle<ToDoAttribute>(toDo->getText(), toDo->getDate(), toDo->getPriority(),
                                     toDo->isDone());
}

ToDoAttributeIndexEntry::~ToDoAttributeIndexEntry() = default;

Bytes ToDoAttributeIndexEntry::marshallEntry(const PageSet& pageSet) {
    const Bytes date = DatedLabelAttributeIndexEntry::marshallEntry(pageSet);
    // Two more bytes for the priority and the done flag: 8 + 2 = 10 in all.
    BytesStream sink(date.length() + 2);
    InkOutputStream out(sink);
    out.write(date);
    out.writeByte(priority_);
    out.writeBoolean(done_);
    return sink.getBytes();
}

void ToDoAttributeIndexEntry::initializeEntry(const Handle<Attribute>& attribute,
                                              const PageSet& pageSet) {
    DatedLabelAttributeIndexEntry::initializeEntry(attribute, pageSet);
    // For an attribute that is not a to-do, priority and done keep their previous values, 0 and
    // false in a new entry.
    if (const auto* toDo = dynamic_cast<const ToDoAttribute*>(attribute.get())) {
        priority_ = toDo->getPriority();
        done_ = toDo->isDone();
    }
}

void ToDoAttributeIndexEntry::demarshallEntry(const Bytes& payload, const PageSet& pageSet) {
    DatedLabelAttributeIndexEntry::demarshallEntry(payload, pageSet);
    InkInputStream in(payload, 0);
    // The base class has read the date through its own stream; this one starts again at byte 0 and
    // must step over it.
    in.skipBytes(entryDateLength);
    // Held in a local until the flag is read too. With a 9-byte payload the priority is read,
    // readBoolean throws, and both members keep their old values.
    const char priority = in.readByte();
    done_ = in.readBoolean();
    priority_ = priority;
}

}  // namespace Lumora
