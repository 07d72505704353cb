/*
 * Implements the index entries that stand for one label of one scribble, holding sort keys and
 * text but not the page or scribble itself. Questions about those go through attachedIndex to the
 * value that holds the entry, which passes the entry back to its own lookup methods, so they work
 * only between setIndex with a value and setIndex with an empty handle. The label classes fill
 * their own fields either from a live attribute through initializeEntry or from stored bytes
 * through demarshallEntry.
 */
#include "lumcore/index/ScribbleAttributeIndexEntry.h"

#include <cstring>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/index/ScribbleAttributeIndexStorage.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// Only the pointer to the attribute name is kept, so the caller's string must outlive the entry. A
// null name becomes an empty string, which lets isSameAs hand the field to strcmp.
ScribbleAttributeIndexEntry::ScribbleAttributeIndexEntry(
    std::int32_t entryType, const char* attributeName, std::int32_t pageNumber,
    std::int32_t scribbleLocation, std::int64_t timestamp, const std::string& text)
    : entryType_(entryType),
      attributeName_(attributeName ? attributeName : ""),
      pageNumber_(pageNumber),
      scribbleLocation_(scribbleLocation),
      timestamp_(timestamp),
      text_(text) {}

ScribbleAttributeIndexEntry::~ScribbleAttributeIndexEntry() = default;

void ScribbleAttributeIndexEntry::setIndex(const Handle<ScribbleAttributeIndexValue>& index) {
    index_ = index;
}

const Handle<ScribbleAttributeIndexValue>& ScribbleAttributeIndexEntry::attachedIndex() const {
    if (!index_) {
        throw ScribbleAttributeIndexException("invalid PageSet");
    }
    return index_;
}

std::int32_t ScribbleAttributeIndexEntry::getScribbleNumber() {
    // The value may drop this entry, releasing its handle to the value.
    const Handle<ScribbleAttributeIndexValue> index = attachedIndex();
    return index->scribbleNumberFor(Handle<ScribbleAttributeIndexEntry>(this));
}

Page ScribbleAttributeIndexEntry::getPage() {
    const Handle<ScribbleAttributeIndexValue> index = attachedIndex();
    return index->pageFor(Handle<ScribbleAttributeIndexEntry>(this));
}

Scribble ScribbleAttributeIndexEntry::getScribble() {
    const Handle<ScribbleAttributeIndexValue> index = attachedIndex();
    return index->scribbleFor(Handle<ScribbleAttributeIndexEntry>(this));
}

Handle<Attribute> ScribbleAttributeIndexEntry::getAttribute() {
    const Handle<ScribbleAttributeIndexValue> index = attachedIndex();
    return index->attributeFor(Handle<ScribbleAttributeIndexEntry>(this));
}

// A detached entry throws here, while an attached one may still give an empty string when its page
// set names neither a location nor a notebook.
std::string ScribbleAttributeIndexEntry::getLocationName() const {
    return attachedIndex()->getLocationName();
}

bool ScribbleAttributeIndexEntry::isSameAs(const Handle<ScribbleAttributeIndexEntry>& other) {
    return other && other->entryType_ == entryType_ && other->pageNumber_ == pageNumber_ &&
           other->scribbleLocation_ == scribbleLocation_ && other->timestamp_ == timestamp_ &&
           std::strcmp(other->attributeName_, attributeName_) == 0;
}

LabelAttributeIndexEntry::~LabelAttributeIndexEntry() = default;

Bytes LabelAttributeIndexEntry::marshallEntry(const PageSet&) {
    return Bytes();
}

// An attribute of another class, or an empty handle, fails the cast and leaves the text as it was.
void LabelAttributeIndexEntry::initializeEntry(const Handle<Attribute>& attribute, const PageSet&) {
    if (const auto* label = dynamic_cast<const LabelAttribute*>(attribute.get())) {
        setText(label->getText());
    }
}

// Nothing to read: the text is one of the common fields and already went in through the
// constructor.
void LabelAttributeIndexEntry::demarshallEntry(const Bytes&, const PageSet&) {}

DatedLabelAttributeIndexEntry::~DatedLabelAttributeIndexEntry() = default;

Bytes DatedLabelAttributeIndexEntry::marshallEntry(const PageSet&) {
    BytesStream sink(8);
    InkOutputStream out(sink);
    out.writeSDKTime(date_);
    return sink.getBytes();
}

// Replaces the plain label's version without calling it, so the text has to be copied here as well
// as the date.
void DatedLabelAttributeIndexEntry::initializeEntry(const Handle<Attribute>& attribute,
                                                    const PageSet&) {
    const auto* label = dynamic_cast<const DatedLabelAttribute*>(attribute.get());
    if (!label) {
        return;
    }
    setText(label->getText());
    date_ = label->getDate();
}

void DatedLabelAttributeIndexEntry::demarshallEntry(const Bytes& payload, const PageSet&) {
    if (payload.length() < 8) {
        return;
    }
    InkInputStream in(payload, 0);
    date_ = in.readSDKTime();
}

// Declared pure, but the destructors of derived filters still call it, so it needs a body.
ScribbleAttributeIndexEntryFilter::~ScribbleAttributeIndexEntryFilter() = default;

ScribbleAttributeIndexListener::~ScribbleAttributeIndexListener() = default;

}  // namespace Lumora
