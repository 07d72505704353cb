#pragma once

#include <vector>

#include "lumcore/attributes/TextAttribute.h"

class CQVLabel;
class CQVLabelAttributeFactory;

// The generic attribute of a plug-in label type whose plug-in makes none
// itself. Its stored form on a scribble is the text (ink-stream UTF), one
// display-mode byte and the plug-in's own bytes, which the host keeps
// uninterpreted and hands to the plug-in's label object.
class CQVLabelAttribute : public Lumora::ScribbleOnlyAttribute<Lumora::LabelAttribute> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;

    // Bound to `factory`, with the label object its library gives for the type.
    explicit CQVLabelAttribute(CQVLabelAttributeFactory& factory);
    ~CQVLabelAttribute() override;
    CQVLabelAttribute& operator=(const CQVLabelAttribute&) = delete;

    // Copies keep the text, the display mode and the plug-in data: copying,
    // pasting or rotating a page must not lose a label's content.
    Lumora::Handle<Lumora::Attribute> clone() override;
    Lumora::Handle<Lumora::Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override;
    std::int32_t version() const override;

    Lumora::Bytes marshall(const Lumora::Scribble& scribble) override;
    void demarshall(const Lumora::Bytes& payload, std::int32_t version,
                    Lumora::Scribble& scribble) override;

    const std::vector<char>& data() const { return data_; }
    CQVLabel* label() const { return label_; }

private:
    CQVLabelAttribute(const CQVLabelAttribute& other);

    CQVLabelAttributeFactory* factory_;
    CQVLabel* label_;  // released by the destructor
    std::vector<char> data_;
};
