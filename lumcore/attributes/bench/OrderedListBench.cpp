// Building a text-ordered view over 20,000 keyword entries, and inserting one
// entry that the index adds while the view is live.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/OrderedScribbleAttributeList.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

// 200 pages of 100 scribbles give the 20,000 entries.
constexpr std::int32_t pages = 200;
constexpr std::int32_t scribblesPerPage = 100;

Scribble keywordScribble(std::int64_t timestamp, const std::string& text) {
    Scribble scribble(timestamp);
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<KeywordAttribute>(text));
    scribble.setAttributes(attributes);
    return scribble;
}

// Texts in a scrambled order, with repeats, so the view really sorts.
std::string textFor(std::int64_t n) {
    // 7919 and 5000 share no factor, so 5,000 consecutive numbers give 5,000 different texts and
    // 20,000 give each text four times. For n = 0, 1, 2 the texts are word0, word2919, word838; n
    // = 5000 gives word0 again.
    return "word" + std::to_string((n * 7919) % 5000);
}

PageSet labelledPageSet() {
    PageSet pageSet;
    std::int64_t n = 0;
    for (std::int32_t p = 0; p < pages; ++p) {
        Page page;
        // The counter n runs on across pages, so timestamps are distinct: page 2, slot 5 gets 205.
        for (std::int32_t s = 0; s < scribblesPerPage; ++s, ++n) {
            page.addScribble(keywordScribble(n, textFor(n)));
        }
        pageSet.addPage(page);
    }
    return pageSet;
}

void BM_BuildTextOrderedList(benchmark::State& state) {
    // Page set and index are built outside the loop, which leaves their cost out of the timing.
    PageSet pageSet = labelledPageSet();
    const ScribbleAttributeIndex index(pageSet);
    for ([[maybe_unused]] auto _ : state) {
        TextOrderedScribbleAttributeList list(index, Handle<ScribbleAttributeIndexEntryFilter>());
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_BuildTextOrderedList)->Unit(benchmark::kMillisecond);

void BM_InsertLiveEntry(benchmark::State& state) {
    PageSet pageSet = labelledPageSet();
    const ScribbleAttributeIndex index(pageSet);
    TextOrderedScribbleAttributeList list(index, Handle<ScribbleAttributeIndexEntryFilter>());
    benchmark::DoNotOptimize(list.size());
    Page page = pageSet.pageAt(pages / 2);
    // Starts at 20,000, the first timestamp the page set has not used.
    std::int64_t n = std::int64_t{pages} * scribblesPerPage;
    for ([[maybe_unused]] auto _ : state) {
        page.addScribble(keywordScribble(n, textFor(n)));
        ++n;
        // The removal is untimed and brings the page back to 100 scribbles, so the cost of an
        // insert does not grow with the number of iterations.
        state.PauseTiming();
        page.deleteScribbleAt(page.scribbleCount() - 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertLiveEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
