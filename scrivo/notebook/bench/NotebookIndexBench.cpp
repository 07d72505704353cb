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

namespace {

namespace fs = std::filesystem;

constexpr int kStrokesPerPage = 30;
constexpr int kPointsPerStroke = 50;
constexpr int kPagesPerBatch = 250;

// The heap in use, which unlike the resident size does not keep what an
// earlier run freed.
double heapMegabytes() {
    return static_cast<double>(::mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Handwriting in small steps, and one keyword on the page's first stroke.
Lumora::Page makeLabelledPage(int number) {
    Lumora::Page page(Lumora::PageSize::_letterSize, 1000 + number);
    std::array<float, kPointsPerStroke> xs{};
    std::array<float, kPointsPerStroke> ys{};
    for (int s = 0; s < kStrokesPerPage; ++s) {
        const int column = s % 10;
        const int row = s / 10;
        const float left = 500.0f + 400.0f * static_cast<float>(column);
        const float top = 800.0f + 900.0f * static_cast<float>(row);
        for (int i = 0; i < kPointsPerStroke; ++i) {
            const float turn = 0.4f * static_cast<float>(i + number + s);
            xs[i] = left + 6.0f * static_cast<float>(i) + 60.0f * std::cos(turn);
            ys[i] = top + 120.0f * std::sin(turn);
        }
        const std::int64_t time = std::int64_t{1000} * number + s;
        Lumora::Scribble scribble(time, time, xs.data(), ys.data(), kPointsPerStroke);
        if (s == 0) {
            Lumora::AttributeSet attributes = scribble.getAttributes();
            attributes.addAttribute(
                Lumora::makeHandle<Lumora::KeywordAttribute>("page " + std::to_string(number)));
            scribble.setAttributes(attributes);
        }
        page.addScribble(scribble);
    }
    return page;
}

// Written in batches without ever making an index, as older programs did.
void writeUnindexedNotebook(const fs::path& path, int pages) {
    Lumora::FileStorage storage(path.string());
    for (int first = 0; first < pages; first += kPagesPerBatch) {
        const int end = std::min(pages, first + kPagesPerBatch);
        if (first == 0) {
            Lumora::CachedPageSet set;
            for (int n = first; n < end; ++n) {
                set.addPage(makeLabelledPage(n));
            }
            set.writeToStorage(storage, nullptr);
            continue;
        }
        Lumora::CachedPageSet set(storage, nullptr);
        for (int n = first; n < end; ++n) {
            set.addPage(makeLabelledPage(n));
        }
        set.writeToStorage(nullptr);
    }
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
        writeUnindexedNotebook(it->second, pages);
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
