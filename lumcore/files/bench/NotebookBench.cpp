// A notebook of 1,000 pages kept as a cached page set: opening must read only
// the table (bytes read far below the file size), and saving after one page
// changed must write about one page body plus the trailer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/files/tests/MemoryStorage.h"
#include "lumcore/io/FileStorage.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace Lumora;

constexpr int kPages = 1000;

// Builds the notebook on the first call and returns the same bytes afterwards. A benchmark that
// calls this first inside its timed loop also times the build.
const std::string& notebookBytes() {
    static const std::string bytes = [] {
        PageSet set;
        for (int p = 0; p < kPages; ++p) {
            Page page(PageSize::_letterSize, 1000 + p);
            for (int s = 0; s < 4; ++s) {
                page.addScribble(
                    Scribble(2000 + p, test::strokeAt(2000 + p, static_cast<float>(s), 1.0f, 60)));
            }
            set.addPage(page);
        }
        AttributesAggregator marshaller;
        return test::write<WriterV10>(set, &marshaller);
    }();
    return bytes;
}

// The page returned by pageAt() shares its contents with the set, so adding ink to this temporary
// changes the set's own page and gives the next save something to write.
void changePage(CachedPageSet& set, int index) {
    set.pageAt(index).addScribble(Scribble(9000, test::strokeAt(9000, 5.0f, 5.0f, 60)));
}

void BM_OpenNotebook(benchmark::State& state) {
    std::int64_t bytesRead = 0;
    for ([[maybe_unused]] auto _ : state) {
        // A new storage and page set in every iteration mean that no table or page is left over
        // from the previous opening. The byte count starts anew too, so the counter reports the
        // last opening alone.
        test::MemoryStorage storage(notebookBytes());
        CachedPageSet set(storage, nullptr);
        benchmark::DoNotOptimize(set.pageCount());
        bytesRead = storage.file->bytesRead;
    }
    state.counters["bytes_read"] = static_cast<double>(bytesRead);
    state.counters["file_size"] = static_cast<double>(notebookBytes().size());
}

void BM_SaveOneChangedPage(benchmark::State& state) {
    // Storage and set live across all iterations, so each save updates the file left by the one
    // before. The file_size counter is therefore the size after the last save.
    test::MemoryStorage storage(notebookBytes());
    CachedPageSet set(storage, nullptr);
    std::int64_t written = 0;
    int index = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        // Steps to another page each time and wraps after the last: iteration 1000 changes page 0
        // again, which by then holds one scribble more. The edit stays outside the timing.
        changePage(set, index++ % kPages);
        // Reset before each save, so bytes_written reports one save and not the running total.
        storage.file->bytesWritten = 0;
        state.ResumeTiming();
        set.writeToStorage(nullptr);
        written = storage.file->bytesWritten;
    }
    state.counters["bytes_written"] = static_cast<double>(written);
    state.counters["file_size"] = static_cast<double>(storage.file->bytes.size());
}

// The same on a file, with the rollback journal and its flushes.
void BM_SaveOneChangedPageToFile(benchmark::State& state) {
    zoq::test::TempDir dir;
    const auto path = dir / "notebook.ink";
    // The temporary stream is closed at the end of this statement, so the whole notebook is in the
    // file before the storage opens it.
    std::ofstream(path, std::ios::binary) << notebookBytes();
    FileStorage storage(path.string());
    CachedPageSet set(storage, nullptr);
    int index = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        changePage(set, index++ % kPages);
        state.ResumeTiming();
        set.writeToStorage(nullptr);
    }
    state.counters["file_size"] = static_cast<double>(std::filesystem::file_size(path));
}

BENCHMARK(BM_OpenNotebook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneChangedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneChangedPageToFile)->Unit(benchmark::kMillisecond);

}  // namespace
