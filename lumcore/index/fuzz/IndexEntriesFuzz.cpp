// Feeds arbitrary bytes to an index value as a type map block and a page
// block (split at the first byte's value). Reading may throw IOException and
// nothing else; whatever was read must write again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

class FuzzFactory : public ScribbleAttributeIndexEntryFactory {
public:
    const char* getAttributeName() const override { return "fuzz.Dated"; }
    Handle<ScribbleAttributeIndexEntry> createEntry(std::int32_t type, const char* name,
                                                    std::int32_t page, std::int32_t location,
                                                    std::int64_t timestamp,
                                                    const std::string& text) override {
        return makeHandle<DatedLabelAttributeIndexEntry>(type, name, page, location, timestamp,
                                                         text);
    }
};

class FuzzValue : public ScribbleAttributeIndexValue {
public:
    using ScribbleAttributeIndexValue::demarshallEntries;
    using ScribbleAttributeIndexValue::demarshallTypeMap;
    using ScribbleAttributeIndexValue::marshallEntries;
    using ScribbleAttributeIndexValue::marshallTypeMap;

    Page pageFor(const Handle<ScribbleAttributeIndexEntry>&) override { return Page(); }
    Scribble scribbleFor(const Handle<ScribbleAttributeIndexEntry>&) override { return Scribble(); }
    std::int32_t scribbleNumberFor(const Handle<ScribbleAttributeIndexEntry>&) override {
        return 0;
    }
    Handle<Attribute> attributeFor(const Handle<ScribbleAttributeIndexEntry>&) override {
        return Handle<Attribute>();
    }
    std::int32_t getScribbleLocation(const Page&, std::int32_t number) const override {
        return number;
    }
    Handle<Attribute> clone() override { return Handle<Attribute>(); }
    Handle<Attribute> deepclone() override { return Handle<Attribute>(); }
    const char* getAttributeName() const override { return "fuzz.Value"; }
    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page&) override { return Bytes(); }
    Bytes marshall(const PageSet&) override { return Bytes(); }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    void demarshall(const Bytes&, std::int32_t, PageSet&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}
};

FuzzFactory factory;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const bool registered = [] {
        ScribbleAttributeIndexValue::registerIndexEntry(factory);
        return true;
    }();
    (void)registered;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const std::uint32_t rest = static_cast<std::uint32_t>(size - 1);
    const std::uint32_t split = std::min<std::uint32_t>(data[0], rest);

    const auto value = makeHandle<FuzzValue>();
    std::vector<ScribbleAttributeIndexEntryFactory*> factories;
    value->demarshallTypeMap(Bytes(bytes, split), factories);
    try {
        value->demarshallEntries(Bytes(bytes + split, rest - split), factories);
    } catch (const IOException&) {
    }
    value->marshallTypeMap();
    for (std::int32_t i = 0; i < value->size(); ++i) {
        value->marshallEntries(value->entryAt(i)->getPageNumber());
    }
    return 0;
}
