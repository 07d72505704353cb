/*
 * Stores a note on a scribble as its text followed, when the mode is not the default, by one
 * display-mode byte. Reading takes the same order and uses leftover bytes to tell whether a mode
 * was stored. The static helpers find a note by its class key and leave the page work to
 * TextAttribute.
 */
#include "lumcore/attributes/TextNoteAttribute.h"

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

constinit TextNoteAttributeFactory TextNoteAttribute::factory;

TextNoteAttribute::~TextNoteAttribute() = default;

Handle<Attribute> TextNoteAttribute::clone() {
    return makeHandle<TextNoteAttribute>(getText());
}

Bytes TextNoteAttribute::marshall(const Scribble&) {
    return payload::write([this](InkOutputStream& out) {
        marshallText(out);
        if (!isShowingDefault()) {
            out.writeByte(static_cast<char>(getDisplayMode()));
        }
    });
}

void TextNoteAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    InkInputStream in(bytes, 0);
    demarshallText(in);
    // Reset first: the object may still hold an earlier mode, and a payload that ends after the
    // text means the default one.
    setDefaultDisplayMode();
    if (in.available() > 0) {
        setDisplayMode(static_cast<DisplayMode>(static_cast<signed char>(in.readByte())));
    }
}

Handle<TextNoteAttribute> TextNoteAttribute::getTextNoteAttribute(const Scribble& scribble) {
    return Handle<TextNoteAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

Scribble TextNoteAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                           const std::string& text) {
    return TextAttribute::addAttributeTo(page, scribbles, makeHandle<TextNoteAttribute>(text));
}

// The replacement is built from the text alone, so an edited note goes back to the default display
// mode.
void TextNoteAttribute::editAttributeOn(Page& page, const Scribble& scribble,
                                        const std::string& text) {
    if (getTextNoteAttribute(scribble)) {
        TextAttribute::editAttributeOn(page, scribble, makeHandle<TextNoteAttribute>(text));
    }
}

void TextNoteAttribute::removeAttributeFrom(Page& page, const Scribble& scribble) {
    if (getTextNoteAttribute(scribble)) {
        TextAttribute::removeAttributeFrom(page, scribble, className);
    }
}

}  // namespace Lumora
