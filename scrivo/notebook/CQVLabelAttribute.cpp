/*
 * Carries a plug-in label's text, display mode and raw bytes between a scribble's stored payload
 * and the plug-in's own label object. An attribute asks its factory for a label object when it is
 * built or copied, and works without one when the library gives null. Reading a payload fills the
 * fields in stored order and then shows the ink to the label object. The factory is held by plain
 * pointer, so it has to outlive the attributes bound to it.
 */
#include "scrivo/notebook/CQVLabelAttribute.h"

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"

using Lumora::Bytes;
using Lumora::Handle;

CQVLabelAttribute::CQVLabelAttribute(CQVLabelAttributeFactory& factory)
    : factory_(&factory), label_(factory.CreateLabel()) {}

// The copy asks for a label object of its own instead of sharing the pointer, since each
// destructor releases the one it holds.
CQVLabelAttribute::CQVLabelAttribute(const CQVLabelAttribute& other)
    : ScribbleOnlyAttribute(other),
      factory_(other.factory_),
      label_(other.factory_->CreateLabel()),
      data_(other.data_) {}

CQVLabelAttribute::~CQVLabelAttribute() {
    if (label_ != nullptr) {
        label_->Release();
    }
}

Handle<Lumora::Attribute> CQVLabelAttribute::clone() {
    return Handle<Lumora::Attribute>(new CQVLabelAttribute(*this));
}

const char* CQVLabelAttribute::getAttributeName() const {
    return label_ != nullptr ? label_->GetAttributeClassName() : factory_->getAttributeName();
}

std::int32_t CQVLabelAttribute::version() const {
    return label_ != nullptr ? label_->GetAttributeVersion() : 1;
}

Bytes CQVLabelAttribute::marshall(const Lumora::Scribble&) {
    // Bytes already held win: the label object is asked only while data_ is empty. A null pointer
    // or a length of zero or less leaves it empty, and the payload then ends after the
    // display-mode byte.
    if (data_.empty() && label_ != nullptr) {
        const int length = label_->GetDataLength();
        const char* bytes = label_->GetData();
        if (bytes != nullptr && length > 0) {
            data_.assign(bytes, bytes + length);
        }
    }
    return Lumora::payload::write([this](Lumora::InkOutputStream& out) {
        marshallText(out);
        out.writeByte(static_cast<char>(getDisplayMode()));
        if (!data_.empty()) {
            out.write(data_.data(), static_cast<std::uint32_t>(data_.size()));
        }
    });
}

void CQVLabelAttribute::demarshall(const Bytes& payload, std::int32_t version,
                                   Lumora::Scribble& scribble) {
    Lumora::InkInputStream in(payload, 0);
    demarshallText(in);
    // The mode byte is required, the plug-in's bytes are not: ten bytes left after the text give
    // one mode byte and nine bytes of data_, one byte left gives an empty data_.
    if (in.available() == 0) {
        throw Lumora::AttributeCreationException(std::string("Error in demarshalling ") +
                                                 getAttributeName() + ": no display mode");
    }
    setDisplayMode(static_cast<DisplayMode>(in.readByte()));
    // The rest is the plug-in's; it is never longer than the payload itself.
    data_.resize(in.available());
    if (!data_.empty()) {
        in.read(data_.data(), static_cast<std::uint32_t>(data_.size()));
    }
    if (label_ == nullptr) {
        return;
    }
    // The plug-in sees the ink as whole device units.
    std::vector<int> pointCounts;
    std::vector<int> points;
    const std::int32_t strokeCount = scribble.strokeCount();
    pointCounts.reserve(static_cast<std::size_t>(strokeCount));
    for (std::int32_t s = 0; s < strokeCount; ++s) {
        const Lumora::Stroke stroke = scribble.strokeAt(s);
        const std::int32_t count = stroke.pointCount();
        // The counts let the plug-in cut the flat point list into strokes again: strokes of two
        // and one points give counts 2, 1 and six integers, x before y.
        pointCounts.push_back(count);
        for (std::int32_t p = 0; p < count; ++p) {
            const Lumora::Point point = stroke.pointAt(p);
            // The cast drops the fraction, so 12.9 becomes 12.
            points.push_back(static_cast<int>(point.x()));
            points.push_back(static_cast<int>(point.y()));
        }
    }
    label_->SetInkData(version, strokeCount, pointCounts.data(), points.data(), getText().c_str(),
                       static_cast<int>(data_.size()), data_.empty() ? nullptr : data_.data());
}
