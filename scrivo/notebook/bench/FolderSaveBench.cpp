// Saving one added page to a large notebook: in place, and after an auto-save
// moved the folder onto its back-up. Both should cost about the page, not the
// file: the bytes this process hands to write() are counted beside the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/bench/BenchNotebook.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 9999;

// Bytes this process has passed to write() and its kind so far.
std::int64_t bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return 0;
}

// One notebook for every benchmark of the run; each save adds a page to it.
const fs::path& notebook() {
    static zoq::test::TempHome home;
    static const fs::path path = [] {
        fs::path file = home.path() / "Large.nbk";
        zoq::bench::writeNotebook(file, kPages);
        return file;
    }();
    return path;
}

void addPage(ScrivelloFolder& folder, int number) {
    folder.getPageSet().addPage(zoq::bench::handwritingPage(number));
    folder.addChange();
}

void report(benchmark::State& state, std::int64_t bytes) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["bytesWritten"] = static_cast<double>(bytes) / iterations;
    state.counters["fileBytes"] = static_cast<double>(fs::file_size(notebook()));
}

void BM_SaveInPlace(benchmark::State& state) {
    ScrivelloFolder folder("Large", notebook().string(), 10);
    folder.getPageSet();
    std::int64_t bytes = 0;
    int number = kPages;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        addPage(folder, ++number);
        const std::int64_t before = bytesWritten();
        state.ResumeTiming();
        if (!folder.save()) {
            state.SkipWithError("nothing saved");
        }
        state.PauseTiming();
        bytes += bytesWritten() - before;
        state.ResumeTiming();
    }
    report(state, bytes);
}
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->Iterations(8);

// The auto-save's own copy of the notebook (the back-up it starts) is made
// outside the timing: the figure is the save's.
void BM_SaveAfterAutoSave(benchmark::State& state) {
    ScrivelloFolder folder("Large", notebook().string(), 10);
    folder.getPageSet();
    std::int64_t bytes = 0;
    std::int64_t autoSaveBytes = 0;
    int number = 2 * kPages;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        addPage(folder, ++number);
        std::int64_t before = bytesWritten();
        if (!folder.autoSave()) {
            state.SkipWithError("no auto-save");
        }
        autoSaveBytes += bytesWritten() - before;
        before = bytesWritten();
        state.ResumeTiming();
        if (!folder.save()) {
            state.SkipWithError("nothing saved");
        }
        state.PauseTiming();
        bytes += bytesWritten() - before;
        state.ResumeTiming();
    }
    report(state, bytes);
    state.counters["autoSaveBytes"] =
        static_cast<double>(autoSaveBytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveAfterAutoSave)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
