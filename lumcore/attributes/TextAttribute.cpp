/*
 * Stores text, with or without a date, as attribute payloads, and adds, replaces or removes such
 * attributes on a page's scribbles. Scribbles, pages and page sets share one payload form, so the
 * marshall and demarshall overrides all pass through one pair of helpers per class. The dated
 * classes write the text first and the date behind it, and reading must keep that order. Read
 * errors are turned into errors that carry the attribute's class name.
 */
#include "lumcore/attributes/TextAttribute.h"

#include <ctime>

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

constexpr std::uint32_t sdkTimeLength = 8;

// The stream hands over a short date without complaint; a date cut off is
// reported like any other truncated payload.
std::int64_t readDate(InkInputStream& in) {
    // Seven bytes left are an error and eight are read; more than eight also pass, and the rest is
    // left unread.
    if (in.available() < sdkTimeLength) {
        throw IOException("end of file");
    }
    return in.readSDKTime();
}

}  // namespace

TextAttribute::~TextAttribute() = default;

void TextAttribute::marshallText(InkOutputStream& out) const {
    try {
        out.writeUTF(text_);
    } catch (const TextTooLongException& e) {
        // Text that is too long makes the save fail with the attribute's name in the message,
        // instead of being stored empty like the case below.
        throw TextTooLongException(std::string("A label's text cannot be saved (") +
                                   getAttributeName() + "): " + e.getMessage());
    } catch (const IOException&) {
        // Text that is not UTF-8 is stored empty, so the record still reads.
        out.writeUTF({});
    }
}

void TextAttribute::demarshallText(InkInputStream& in) {
    try {
        text_ = in.readUTF();
    } catch (const IOException& e) {
        throw payload::readError(getAttributeName(), e);
    }
}

Bytes TextAttribute::textPayload() const {
    return payload::write([this](InkOutputStream& out) { marshallText(out); });
}

void TextAttribute::readTextPayload(const Bytes& bytes) {
    InkInputStream in(bytes, 0);
    demarshallText(in);
}

Bytes TextAttribute::marshall(const Scribble&) {
    return textPayload();
}

Bytes TextAttribute::marshall(const Page&) {
    return textPayload();
}

Bytes TextAttribute::marshall(const PageSet&) {
    return textPayload();
}

void TextAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    readTextPayload(bytes);
}

void TextAttribute::demarshall(const Bytes& bytes, std::int32_t, Page&) {
    readTextPayload(bytes);
}

void TextAttribute::demarshall(const Bytes& bytes, std::int32_t, PageSet&) {
    readTextPayload(bytes);
}

Scribble TextAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                       const Handle<Attribute>& attribute) {
    // The current time goes to the page as the new scribble's timestamp; it is separate from a
    // date the attribute itself may hold.
    return page.addAttributedScribble(scribbles, attribute, now());
}

void TextAttribute::editAttributeOn(Page& page, const Scribble& scribble,
                                    const Handle<Attribute>& attribute) {
    // A null attribute or a scribble that is not on this page changes nothing; an index not below
    // the count means not found.
    if (!attribute || page.indexOf(scribble) >= page.scribbleCount()) {
        return;
    }
    Scribble target = scribble;
    AttributeSet attributes = target.getAttributes();
    // The new attribute's own class name picks the one to replace, so an edit never adds a class
    // the scribble did not have.
    const Handle<Attribute> old = attributes.getAttributeOfClass(attribute->getAttributeName());
    if (!old) {
        return;
    }
    attributes.removeAttribute(old);
    attributes.addAttribute(attribute);
    // The changed set is put back before the page is notified, so that whoever reacts to the
    // notice can find the new attribute.
    target.setAttributes(attributes);
    page.notifyScribbleAttributeChanged(target);
}

InkArray<Scribble> TextAttribute::removeAttributeFrom(Page& page, Scribble scribble,
                                                      const char* className) {
    // The page removes the scribble while it still carries its attributes; the class is stripped
    // from it only afterwards. What the page gave back is returned to the caller.
    InkArray<Scribble> restored = page.removeAttributedScribble(scribble);
    AttributeSet attributes = scribble.getAttributes();
    attributes.removeAttributeSetOfClass(className);
    scribble.setAttributes(attributes);
    return restored;
}

LabelAttribute::~LabelAttribute() = default;

// A new label is dated with the moment it is made; reading a payload replaces that date with the
// stored one.
DatedLabelAttribute::DatedLabelAttribute() : date_(now()) {}

DatedLabelAttribute::DatedLabelAttribute(const std::string& text)
    : LabelAttribute(text), date_(now()) {}

DatedLabelAttribute::~DatedLabelAttribute() = default;

void DatedLabelAttribute::marshallDatedText(InkOutputStream& out) const {
    marshallText(out);
    try {
        out.writeSDKTime(date_);
    } catch (const IOException&) {
    }
}

void DatedLabelAttribute::demarshallDatedText(InkInputStream& in) {
    // The text must be read first, since its length decides where the date begins. If the date
    // then fails, the new text has already been taken over.
    demarshallText(in);
    try {
        date_ = readDate(in);
    } catch (const IOException& e) {
        // This class has always spelt its message so; readers may match it.
        throw payload::readError("Error in demarshaling ", getAttributeName(), e);
    }
}

Bytes DatedLabelAttribute::datedTextPayload() const {
    return payload::write([this](InkOutputStream& out) { marshallDatedText(out); });
}

void DatedLabelAttribute::readDatedTextPayload(const Bytes& bytes) {
    InkInputStream in(bytes, 0);
    demarshallDatedText(in);
}

DatedTextAttribute::DatedTextAttribute() : date_(now()) {}

DatedTextAttribute::DatedTextAttribute(const std::string& text)
    : TextAttribute(text), date_(now()) {}

DatedTextAttribute::~DatedTextAttribute() = default;

void DatedTextAttribute::marshallDatedText(InkOutputStream& out) const {
    marshallText(out);
    try {
        out.writeSDKTime(date_);
    } catch (const IOException&) {
    }
}

// Works like the dated label's reading, but a failed date is reported in the same form as a failed
// text.
void DatedTextAttribute::demarshallDatedText(InkInputStream& in) {
    demarshallText(in);
    try {
        date_ = readDate(in);
    } catch (const IOException& e) {
        throw payload::readError(getAttributeName(), e);
    }
}

Bytes DatedTextAttribute::datedTextPayload() const {
    return payload::write([this](InkOutputStream& out) { marshallDatedText(out); });
}

void DatedTextAttribute::readDatedTextPayload(const Bytes& bytes) {
    InkInputStream in(bytes, 0);
    demarshallDatedText(in);
}

// These overrides replace the text-only payload of the base class; with the inherited ones the
// date would be lost on saving.
Bytes DatedTextAttribute::marshall(const Scribble&) {
    return datedTextPayload();
}

Bytes DatedTextAttribute::marshall(const Page&) {
    return datedTextPayload();
}

Bytes DatedTextAttribute::marshall(const PageSet&) {
    return datedTextPayload();
}

void DatedTextAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    readDatedTextPayload(bytes);
}

void DatedTextAttribute::demarshall(const Bytes& bytes, std::int32_t, Page&) {
    readDatedTextPayload(bytes);
}

void DatedTextAttribute::demarshall(const Bytes& bytes, std::int32_t, PageSet&) {
    readDatedTextPayload(bytes);
}

}  // namespace Lumora
