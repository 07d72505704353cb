// Opening a notebook that was written without a label index, as the folder
// list and a search do: the first open has to read every page's ink to build
// the index; every later open should read the index the first one kept and
// leave the ink unread. The heap the open holds is counted beside the
// time, and the growth over 10, 1,000 and 10,000 pages is fitted.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/bench/BenchNotebook.h"

namespace {

namespace fs = std::filesystem;

// The heap in use, which unlike the resident size does not keep what an
// earlier run freed.
double heapMegabytes() {
    return static_cast<double>(::mallinfo2().uordblks) / (1024.0 * 1024.0);
}

const fs::path& home() {
    static zoq::test::TempHome dir;
    return dir.path();
}

// One unindexed notebook per size for the whole run.
const fs::path& unindexedNotebook(int pages) {
    static std::map<int, fs::path> made;
    auto [it, inserted] = made.try_emplace(pages);
    if (inserted) {
        it->second = home() / ("Unindexed" + std::to_string(pages) + ".nbk");
        zoq::bench::writeNotebook(it->second, pages, true);
    }
    return it->second;
}

// Opens the notebook and takes its index, as the folder list does; answers
// the entries found.
std::int32_t openAndIndex(const fs::path& path) {
    ScrivelloFolder folder("Bench", path.string(), 10);
    return folder.getIndex().size();
}

void checkEntries(benchmark::State& state, std::int32_t entries) {
    if (entries != static_cast<std::int32_t>(state.range(0))) {
        state.SkipWithError("the index lacks entries");
    }
}

void BM_FirstOpenWithoutIndex(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const fs::path& source = unindexedNotebook(pages);
    const fs::path copy = home() / "First.nbk";
    double heap = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        const double before = heapMegabytes();
        state.ResumeTiming();
        {
            ScrivelloFolder folder("Bench", copy.string(), 10);
            const std::int32_t entries = folder.getIndex().size();
            state.PauseTiming();
            heap = std::max(heap, heapMegabytes() - before);
            checkEntries(state, entries);
            state.ResumeTiming();
        }
    }
    state.counters["heapMB"] = heap;
    state.SetComplexityN(pages);
}
BENCHMARK(BM_FirstOpenWithoutIndex)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_SecondOpen(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const fs::path kept = home() / "Kept.nbk";
    fs::copy_file(unindexedNotebook(pages), kept, fs::copy_options::overwrite_existing);
    openAndIndex(kept);
    double heap = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        const double before = heapMegabytes();
        state.ResumeTiming();
        {
            ScrivelloFolder folder("Bench", kept.string(), 10);
            const std::int32_t entries = folder.getIndex().size();
            state.PauseTiming();
            heap = std::max(heap, heapMegabytes() - before);
            checkEntries(state, entries);
            state.ResumeTiming();
        }
    }
    state.counters["heapMB"] = heap;
    state.SetComplexityN(pages);
}
BENCHMARK(BM_SecondOpen)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
