#pragma once

#include <string>

#include "lumcore/attributes/TextAttribute.h"

namespace Lumora {

class TextNoteAttribute;
using TextNoteAttributeFactory = AttributeFactoryOf<TextNoteAttribute>;

// A label carrying a typed note on a scribble. Unlike other labels it keeps
// its display mode in its payload (only when not the default).
class TextNoteAttribute : public ScribbleOnlyAttribute<LabelAttribute> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    static constexpr const char* className = "lumora.util.TextNoteAttribute";
    static TextNoteAttributeFactory factory;

    TextNoteAttribute() = default;
    explicit TextNoteAttribute(const std::string& text) : ScribbleOnlyAttribute(text) {}
    ~TextNoteAttribute() override;

    // Copies take the default display mode.
    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    Bytes marshall(const Scribble& scribble) override;
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;

    static Handle<TextNoteAttribute> getTextNoteAttribute(const Scribble& scribble);
    // Groups the scribbles on the page into one carrying a new note.
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const std::string& text);
    // Replaces the scribble's note by a new one with the text; nothing when it
    // has none.
    static void editAttributeOn(Page& page, const Scribble& scribble, const std::string& text);
    // Ungroups the scribble and drops its notes; nothing when it has none.
    static void removeAttributeFrom(Page& page, const Scribble& scribble);
};

}  // namespace Lumora
