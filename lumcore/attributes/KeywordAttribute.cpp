/*
 * Carries a scribble's keyword between three forms: the attribute on the scribble, its stored
 * payload, and the index entry from which a label can be rebuilt without the page. The static page
 * methods build or look up the keyword and leave the work on the page to TextAttribute. Where a
 * payload lacks the verified flag, it reads as true.
 */
#include "lumcore/attributes/KeywordAttribute.h"

#include "lumcore/attributes/LabelPayload.h"
#include "lumcore/attributes/Payload.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

constinit KeywordAttributeFactory KeywordAttribute::factory;
constinit KeywordAttributeIndexEntryFactory KeywordAttribute::entryFactory;

KeywordAttribute::~KeywordAttribute() = default;

Handle<Attribute> KeywordAttribute::clone() {
    return makeHandle<KeywordAttribute>(getText(), verified_);
}

Bytes KeywordAttribute::marshall(const Scribble&) {
    return payload::write([this](InkOutputStream& out) {
        marshallText(out);
        // Written even when it is the default, because the flag follows it: without this byte
        // demarshall would take the flag for the display mode.
        out.writeByte(static_cast<char>(getDisplayMode()));
        out.writeBoolean(verified_);
    });
}

void KeywordAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    InkInputStream in(bytes, 0);
    demarshallText(in);
    payload::readOptionalDisplayMode(in, *this);
    // Text alone, or text and mode, leaves nothing to read and gives true; otherwise the stored
    // boolean decides. available is tested first so that readBoolean does not run at the end of
    // the payload.
    verified_ = in.available() == 0 || in.readBoolean();
}

Handle<KeywordAttribute> KeywordAttribute::getKeywordAttribute(const Scribble& scribble) {
    return Handle<KeywordAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

Scribble KeywordAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                          const std::string& text) {
    return TextAttribute::addAttributeTo(page, scribbles, makeHandle<KeywordAttribute>(text));
}

void KeywordAttribute::editAttributeOn(Page& page, const Scribble& scribble,
                                       const std::string& text) {
    if (!getKeywordAttribute(scribble)) {
        return;
    }
    // The replacement is built from the text alone, so its flag starts false whatever the old
    // keyword's was.
    TextAttribute::editAttributeOn(page, scribble, makeHandle<KeywordAttribute>(text));
}

InkArray<Scribble> KeywordAttribute::removeAttributeFrom(Page& page, const Scribble& scribble) {
    if (!getKeywordAttribute(scribble)) {
        return InkArray<Scribble>();
    }
    return TextAttribute::removeAttributeFrom(page, scribble, className);
}

Handle<AggregatableAttribute> KeywordAttributeFactory::createAttribute() {
    return makeHandle<KeywordAttribute>();
}

Handle<AggregatableAttribute> KeywordAttributeFactory::createAttributeFromEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    const Handle<KeywordAttributeIndexEntry> keyword(entry);
    if (!keyword) {
        return createAttribute();
    }
    return makeHandle<KeywordAttribute>(keyword->getText(), keyword->isVerified());
}

KeywordAttributeIndexEntry::~KeywordAttributeIndexEntry() = default;

Bytes KeywordAttributeIndexEntry::marshallEntry(const PageSet&) {
    const char flag = verified_ ? 1 : 0;
    return Bytes(&flag, 1);
}

void KeywordAttributeIndexEntry::initializeEntry(const Handle<Attribute>& attribute,
                                                 const PageSet&) {
    // For an attribute of another class the cast gives null, and the entry keeps the text and flag
    // it had.
    if (const auto* keyword = dynamic_cast<const KeywordAttribute*>(attribute.get())) {
        setText(keyword->getText());
        verified_ = keyword->isVerified();
    }
}

void KeywordAttributeIndexEntry::demarshallEntry(const Bytes& payload, const PageSet&) {
    // The length is tested before the first byte is touched. A 0 byte gives false, any other byte
    // true. The text is not in this payload and stays as it was.
    verified_ = payload.length() == 0 || payload.data()[0] != 0;
}

}  // namespace Lumora
