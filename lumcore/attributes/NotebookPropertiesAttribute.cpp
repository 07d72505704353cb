/*
 * Stores a notebook's description and colour as one page-set payload, the text first and then the
 * colour, and reads it back in the same order.
 */
#include "lumcore/attributes/NotebookPropertiesAttribute.h"

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora {

// Constant initialisation makes the factory ready before dynamic initialisation runs in other
// source files.
constinit NotebookPropertiesAttributeFactory NotebookPropertiesAttribute::factory;

NotebookPropertiesAttribute::~NotebookPropertiesAttribute() = default;

const Color& NotebookPropertiesAttribute::getDefaultColor() {
    return Color::blue;
}

Handle<Attribute> NotebookPropertiesAttribute::clone() {
    return makeHandle<NotebookPropertiesAttribute>(description_, color_);
}

Bytes NotebookPropertiesAttribute::marshall(const PageSet&) {
    return payload::write([this](InkOutputStream& out) {
        out.writeUTF(description_);
        color_.marshallColor(out);
    });
}

void NotebookPropertiesAttribute::demarshall(const Bytes& bytes, std::int32_t, PageSet&) {
    try {
        InkInputStream in(bytes, 0);
        // Both values are read into locals first, so a stream that fails half-way leaves the old
        // description and colour in place.
        std::string description = in.readUTF();
        Color color;
        color.demarshallColor(in);
        description_ = std::move(description);
        color_ = color;
    } catch (const IOException& e) {
        throw payload::readError(className, e);
    }
}

}  // namespace Lumora
