// Rebuilding the label index of a 100-page set of 10,000 labelled scribbles,
// and replacing one scribble's entries after its label changed, directly and
// through the notebook index attribute.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/index/tests/IndexTestSupport.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

constexpr std::int32_t pages = 100;
constexpr std::int32_t scribblesPerPage = 100;

// TestLabel takes its name as a reference to a pointer, so the argument has to be a named object
// with static storage. A string literal can't be passed there.
const char* const benchLabelName = "bench.index.Label";
using BenchLabel = indextest::TestLabel<benchLabelName>;
indextest::TestFactory<LabelAttributeIndexEntry> factory(benchLabelName);

Scribble labelled(const std::string& text) {
    return indextest::labelled(1, {makeHandle<BenchLabel>(text)});
}

PageSet labelledPageSet() {
    // Done while the set is made, so the factory is in place before a benchmark asks for an index.
    // Each call registers the same factory object again.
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
    const auto value = makeHandle<indextest::PlainIndexValue>("bench.index.Value");
    for ([[maybe_unused]] auto _ : state) {
        value->rebuildIndex(pageSet);
        benchmark::DoNotOptimize(value->size());
    }
}
BENCHMARK(rebuildIndex)->Unit(benchmark::kMillisecond);

void changeOneLabel(benchmark::State& state) {
    const PageSet pageSet = labelledPageSet();
    const auto value = makeHandle<indextest::PlainIndexValue>("bench.index.Value");
    // Setup stays outside the loop, because the library times what runs inside the range-for over
    // state. The removeIndex below is left out of the figure for the same reason.
    value->addIndex(pageSet);
    const Page page = pageSet.pageAt(pages / 2);
    const Bytes pageID = page.getPageID();
    std::int32_t round = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Counting up gives each round a new text, "changed 1", then "changed 2", so a label never
        // equals the one it replaces.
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
    // Held until after the loop so that the index stays attached while the page reports its
    // changes.
    const ScribbleAttributeIndex index(pageSet);
    Page page = pageSet.pageAt(pages / 2);
    Scribble scribble = page.scribbleAt(scribblesPerPage / 2);
    std::int32_t round = 0;
    for ([[maybe_unused]] auto _ : state) {
        AttributeSet attributes;
        attributes.addAttribute(makeHandle<BenchLabel>("changed " + std::to_string(++round)));
        scribble.setAttributes(attributes);
        // Setting the attributes does not reach the index by itself; this call is what passes the
        // change on, so the update is timed here.
        page.notifyScribbleAttributeChanged(scribble);
    }
    benchmark::DoNotOptimize(index.size());
}
BENCHMARK(changeOneLabelOnAPage)->Unit(benchmark::kMicrosecond);

}  // namespace
