// Rebuilding the label index of a 100-page set of 10,000 labelled scribbles,
// and replacing one scribble's entries after its label changed, directly and
// through the notebook index attribute.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "lumcore/attributes/AttributeSet.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

constexpr std::int32_t pages = 100;
constexpr std::int32_t scribblesPerPage = 100;

class BenchLabel : public LabelAttribute {
public:
    static constexpr const char* className = "bench.index.Label";
    explicit BenchLabel(const std::string& text) : LabelAttribute(text) {}
    Handle<Attribute> clone() override { return makeHandle<BenchLabel>(*this); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }
};

class BenchFactory : public ScribbleAttributeIndexEntryFactory {
public:
    const char* getAttributeName() const override { return BenchLabel::className; }
    Handle<ScribbleAttributeIndexEntry> createEntry(std::int32_t type, const char* name,
                                                    std::int32_t page, std::int32_t location,
                                                    std::int64_t timestamp,
                                                    const std::string& text) override {
        return makeHandle<LabelAttributeIndexEntry>(type, name, page, location, timestamp, text);
    }
};

class BenchValue : public ScribbleAttributeIndexValue {
public:
    using ScribbleAttributeIndexValue::addIndex;
    using ScribbleAttributeIndexValue::rebuildIndex;
    using ScribbleAttributeIndexValue::removeIndex;

    Page pageFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return getPageSet().pageAt(e->getPageNumber());
    }
    Scribble scribbleFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return pageFor(e).scribbleAt(getEntryLocation(e));
    }
    std::int32_t scribbleNumberFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return getEntryLocation(e);
    }
    Handle<Attribute> attributeFor(const Handle<ScribbleAttributeIndexEntry>& e) override {
        return scribbleFor(e).getAttributes().getAttributeOfClass(e->getAttributeName());
    }
    std::int32_t getScribbleLocation(const Page&, std::int32_t number) const override {
        return number;
    }
    Handle<Attribute> clone() override { return Handle<Attribute>(); }
    Handle<Attribute> deepclone() override { return Handle<Attribute>(); }
    const char* getAttributeName() const override { return "bench.index.Value"; }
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

BenchFactory factory;

Scribble labelled(const std::string& text) {
    Scribble scribble(1);
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<BenchLabel>(text));
    scribble.setAttributes(attributes);
    return scribble;
}

PageSet labelledPageSet() {
    ScribbleAttributeIndexValue::registerIndexEntry(factory);
    PageSet pageSet;
    for (std::int32_t p = 0; p < pages; ++p) {
        Page page;
        for (std::int32_t s = 0; s < scribblesPerPage; ++s) {
            page.addScribble(labelled("label " + std::to_string(s)));
        }
        pageSet.addPage(page);
    }
    return pageSet;
}

void rebuildIndex(benchmark::State& state) {
    const PageSet pageSet = labelledPageSet();
    const auto value = makeHandle<BenchValue>();
    for (auto _ : state) {
        value->rebuildIndex(pageSet);
        benchmark::DoNotOptimize(value->size());
    }
}
BENCHMARK(rebuildIndex)->Unit(benchmark::kMillisecond);

void changeOneLabel(benchmark::State& state) {
    const PageSet pageSet = labelledPageSet();
    const auto value = makeHandle<BenchValue>();
    value->addIndex(pageSet);
    const Page page = pageSet.pageAt(pages / 2);
    const Bytes pageID = page.getPageID();
    std::int32_t round = 0;
    for (auto _ : state) {
        const Scribble scribble = labelled("changed " + std::to_string(++round));
        value->updateScribble(pageID, scribble, pages / 2, scribblesPerPage / 2);
    }
    value->removeIndex();
}
BENCHMARK(changeOneLabel)->Unit(benchmark::kMicrosecond);

// The same change as a notebook makes it: a new label on a scribble, told by
// its page to the page set's index attribute.
void changeOneLabelOnAPage(benchmark::State& state) {
    PageSet pageSet = labelledPageSet();
    const ScribbleAttributeIndex index(pageSet);
    Page page = pageSet.pageAt(pages / 2);
    Scribble scribble = page.scribbleAt(scribblesPerPage / 2);
    std::int32_t round = 0;
    for (auto _ : state) {
        AttributeSet attributes;
        attributes.addAttribute(makeHandle<BenchLabel>("changed " + std::to_string(++round)));
        scribble.setAttributes(attributes);
        page.notifyScribbleAttributeChanged(scribble);
    }
    benchmark::DoNotOptimize(index.size());
}
BENCHMARK(changeOneLabelOnAPage)->Unit(benchmark::kMicrosecond);

}  // namespace
