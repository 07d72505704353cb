// Feeds arbitrary bytes as the stored body of a plug-in label, read through
// the attribute demarshaller as an ink file's scribble record would bring it:
// the text, the display mode, then the plug-in's own bytes, all handed to a
// plug-in label object with the scribble's ink. Each body must read or throw
// FileFormatException; what is read must write and copy again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/plugin/SharedLibrary.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttribute.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"

namespace {

using namespace Lumora;

// An attribute of the plug-in's class whose body is whatever it is given, so
// that the writer frames it as a file would.
class RawBody : public ScribbleOnlyAttribute<> {
public:
    RawBody(std::string className, const Bytes& body)
        : className_(std::move(className)), body_(body) {}
    Handle<Attribute> clone() override { return Handle<Attribute>(); }
    Handle<Attribute> deepclone() override { return Handle<Attribute>(); }
    const char* getAttributeName() const override { return className_.c_str(); }
    std::int32_t version() const override { return 1; }
    Bytes marshall(const Scribble&) override { return body_; }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;

private:
    std::string className_;
    Bytes body_;
};

// The fake label plug-in's keyword type, registered once for the run.
CQVLabelAttributeFactory& factory() {
    static CQVLabelAttributeFactory* made = [] {
        auto library = zoq::platform::SharedLibrary::load(FAKE_KEYWORD_LABELS);
        CQVLabel* label = library.function<GetLabelFunction>("GetLabel")(0);
        auto* result = new CQVLabelAttributeFactory(FAKE_KEYWORD_LABELS, *label);
        label->Release();
        AttributesAggregator::registerAttribute(*result);
        return result;
    }();
    return *made;
}

Scribble ink() {
    const float xs[] = {1.5F, -2.5F, 1e9F};
    const float ys[] = {0.0F, 7.25F, -1e9F};
    return Scribble(0, Stroke(xs, ys, 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CQVLabelAttributeFactory& labels = factory();
    Scribble scribble = ink();
    AttributesAggregator writer;
    const auto raw = makeHandle<RawBody>(
        labels.getAttributeName(),
        Bytes(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)));
    const Bytes record = writer.marshallScribbleAttribute(raw, scribble);

    AttributesAggregator reader;
    reader.resetDemarshaller();
    try {
        const Handle<Attribute> attribute = reader.demarshallScribbleAttribute(record, scribble);
        const Handle<CQVLabelAttribute> label(attribute);
        if (label) {
            AttributesAggregator again;
            again.marshallScribbleAttribute(label->clone(), scribble);
        }
    } catch (const FileFormatException&) {
    }
    return 0;
}
