/*
 * Stores an e-mail label on a scribble as text, subject and recipients, and adds, edits or removes
 * such labels on a page. The page operations build a new EmailAttribute and pass it to
 * TextAttribute, which does the work on the scribbles.
 */
#include "lumcore/attributes/EmailAttribute.h"

#include "lumcore/attributes/LabelPayload.h"
#include "lumcore/attributes/Payload.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// constinit guarantees that both factories are initialized at compile time, so code running during
// static initialization can already use them.
constinit EmailAttributeFactory EmailAttribute::factory;
constinit EmailAttributeIndexEntryFactory EmailAttribute::entryFactory;

EmailAttribute::EmailAttribute(const std::string& recipient, const std::string& subject,
                               const std::string& text)
    : ScribbleOnlyAttribute(text), subject_(subject) {
    recipients_.add(recipient);
}

EmailAttribute::~EmailAttribute() = default;

Handle<Attribute> EmailAttribute::clone() {
    return makeHandle<EmailAttribute>(recipients_, subject_, getText());
}

Bytes EmailAttribute::marshall(const Scribble&) {
    return payload::write([this](InkOutputStream& out) {
        marshallText(out);
        out.writeUTF(subject_);
        out.writeInt(recipients_.size());
        for (std::int32_t i = 0; i < recipients_.size(); ++i) {
            out.writeUTF(recipients_.at(i));
        }
        // Must stay the last field: it is optional, while everything before it is always present
        // and read back in the same order.
        payload::writeDisplayModeIfSet(out, *this);
    });
}

// Fields are overwritten as they are read. A payload cut off among the recipients therefore leaves
// the new text, the new subject and the recipients read so far.
void EmailAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    InkInputStream in(bytes, 0);
    demarshallText(in);
    subject_ = in.readUTF();
    // Starts from an empty list, since the loop below only adds; a count of zero or less leaves it
    // empty.
    recipients_ = InkArray<std::string>();
    // The count is not trusted for sizing: every recipient takes at least
    // its two length bytes, so a false count ends at the payload's end.
    const std::int32_t count = in.readInt();
    for (std::int32_t i = 0; i < count; ++i) {
        recipients_.add(in.readUTF());
    }
    payload::readOptionalDisplayMode(in, *this);
}

Handle<EmailAttribute> EmailAttribute::getEmailAttribute(const Scribble& scribble) {
    return Handle<EmailAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

Scribble EmailAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                        const InkArray<std::string>& recipients,
                                        const std::string& subject, const std::string& text) {
    return TextAttribute::addAttributeTo(page, scribbles,
                                         makeHandle<EmailAttribute>(recipients, subject, text));
}

void EmailAttribute::editAttributeOn(Page& page, const Scribble& scribble,
                                     const InkArray<std::string>& recipients,
                                     const std::string& subject, const std::string& text) {
    // Editing replaces an existing e-mail only. Without this test a scribble that has none would
    // be passed on with a new attribute.
    if (!getEmailAttribute(scribble)) {
        return;
    }
    TextAttribute::editAttributeOn(page, scribble,
                                   makeHandle<EmailAttribute>(recipients, subject, text));
}

// Gives an empty array when the scribble has no e-mail. Otherwise className tells the shared
// removal code which class of attribute to take off.
InkArray<Scribble> EmailAttribute::removeAttributeFrom(Page& page, const Scribble& scribble) {
    if (!getEmailAttribute(scribble)) {
        return InkArray<Scribble>();
    }
    return TextAttribute::removeAttributeFrom(page, scribble, className);
}

EmailAttributeIndexEntry::~EmailAttributeIndexEntry() = default;

}  // namespace Lumora
