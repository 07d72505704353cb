// Filing 500 new pages into a large notebook against the insertion command
// alone with the same pages ("vs_command"), and into a small one: one
// origin-ID map, so the time grows at most linearly with the target's pages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/shell/PageFiling.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

// An in-memory notebook that gives the filing code its pages, index and history without a file
// behind it.
class Notebook : public DataModelItem {
public:
    std::string getName() const override { return "Notebook Work"; }
    std::string getLocation() const override { return "Work"; }
    Lumora::PageSet getPageSet() override { return pages_; }
    // Builds a new index from the pages on each call, so a caller that asks repeatedly pays for it
    // each time.
    Lumora::ScribbleAttributeIndex getIndex() override {
        return Lumora::ScribbleAttributeIndex(pages_);
    }
    // Writes nothing, so no disk work from this class enters the times.
    bool save() override { return false; }
    CommandHistory* getHistory() override { return &history; }

    // Public so that the benchmark can submit a command directly to the same history that
    // getHistory hands out.
    CommandHistory history{20};

private:
    Lumora::PageSet pages_;
};

Lumora::Handle<Notebook> notebookOf(int pages) {
    auto notebook = Lumora::makeHandle<Notebook>();
    // The set is returned by value; filling it here relies on that copy sharing its pages with the
    // notebook's own set.
    Lumora::PageSet set = notebook->getPageSet();
    for (int i = 0; i < pages; ++i) {
        set.addPage(Lumora::Page());
    }
    return notebook;
}

Lumora::InkArray<Lumora::Page> newPages(int count) {
    Lumora::InkArray<Lumora::Page> pages;
    for (int i = 0; i < count; ++i) {
        pages.add(Lumora::Page());
    }
    return pages;
}

// Times filing through PageFiling with the benchmark's timer, and the bare command beside it with
// the clock alone, so that the counter can relate the two.
void BM_InsertPages(benchmark::State& state) {
    const int targetPages = static_cast<int>(state.range(0));
    const PageFiling filing({});
    double filingSeconds = 0;
    double commandSeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        // Both notebooks are made anew in each round, because an insertion enlarges its target and
        // later rounds would otherwise measure a bigger one.
        auto notebook = notebookOf(targetPages);
        auto reference = notebookOf(targetPages);
        if (!notebook || !reference) {
            state.SkipWithError("no notebook");
            return;
        }
        Lumora::InkArray<Lumora::Page> pages = newPages(500);
        Lumora::InkArray<Lumora::Page> filed;
        // Reset in each round so that an answer for all pages cannot carry over into the next.
        bool noToAll = false;
        bool yesToAll = false;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        filing.InsertPages(pages, notebook, "Pad", filed, noToAll, yesToAll);
        const auto middle = std::chrono::steady_clock::now();
        // The bare command runs while the timer is paused, so it affects only the ratio and not
        // the reported time.
        state.PauseTiming();
        const auto commandStart = std::chrono::steady_clock::now();
        // The reference notebook holds exactly targetPages pages at this point, the same number
        // the filing target started with.
        reference->history.submit(
            std::make_unique<InsertPagesCommand>(reference, pages, targetPages));
        const auto end = std::chrono::steady_clock::now();
        filingSeconds += std::chrono::duration<double>(middle - start).count();
        commandSeconds += std::chrono::duration<double>(end - commandStart).count();
        state.ResumeTiming();
    }
    // A ratio of the sums over the rounds: 30 ms of filing against 20 ms of commands gives 1.5.
    state.counters["vs_command"] = filingSeconds / commandSeconds;
}
BENCHMARK(BM_InsertPages)->Arg(2000)->Arg(200)->ArgName("target")->Unit(benchmark::kMillisecond);

}  // namespace
