// Opening a large pad whose page information is current reads no page: the
// label index comes from the page-information file. The first opening after
// an upload, with no page information yet, reads every page once: its time
// must grow with the pages, not faster.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "lumcore/pad/PadPage.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace {

constexpr int kPages = 1000;

void BM_LoadPadWithCurrentPageInfo(benchmark::State& state) {
    zoq::test::TempHome home;
    const std::string padFile = (home.path() / "large.pad").string();
    const std::string infoFile = (home.path() / "large.ppi").string();
    notebook::test::writePad(padFile, kPages);
    auto make = [&] { return Lumora::makeHandle<ScrivelloPad>(padFile, infoFile, 1, 0, 0, 10); };
    make()->getPadPageSet();  // brings the page information up to date

    std::int64_t pagesRead = 0;
    for ([[maybe_unused]] auto _ : state) {
        auto pad = make();
        Lumora::PadPageSet pages = pad->getPadPageSet();
        state.PauseTiming();
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            pagesRead += Lumora::PadPage(pages.pageAt(i)).isUnread() ? 0 : 1;
        }
        if (pages.pageCount() != kPages) {
            state.SkipWithError("the pad lost pages");
        }
        pad = {};
        state.ResumeTiming();
    }
    state.counters["pagesRead"] = static_cast<double>(pagesRead);
}
BENCHMARK(BM_LoadPadWithCurrentPageInfo)->Unit(benchmark::kMillisecond);

void BM_FirstLoadAfterUpload(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    zoq::test::TempHome home;
    const std::string padFile = (home.path() / "large.pad").string();
    const std::string infoFile = (home.path() / "large.ppi").string();
    notebook::test::writePad(padFile, pages);
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(infoFile);
        state.ResumeTiming();
        auto pad = Lumora::makeHandle<ScrivelloPad>(padFile, infoFile, 1, 0, 0, 10);
        Lumora::PadPageSet set = pad->getPadPageSet();
        if (set.pageCount() != pages) {
            state.SkipWithError("the pad lost pages");
        }
    }
    state.SetComplexityN(pages);
}
BENCHMARK(BM_FirstLoadAfterUpload)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oAuto)
    ->Unit(benchmark::kMillisecond);

// A pad as the notepad uploads it: every page 4 to 7 wavy rows of 60 pen
// dots, about 330 one-point strokes, with no label choices.
void writeInkedPad(const std::filesystem::path& pad, int pages) {
    Lumora::test::Upload upload = Lumora::test::standardHead();
    for (int page = 1; page <= pages; ++page) {
        const std::int64_t time = 100000 + 10 * std::int64_t{page};
        upload.page(page, time);
        for (int row = 0; row < 4 + (page - 1) % 4; ++row) {
            for (int i = 0; i < 60; ++i) {
                const int y =
                    400 + row * 260 + static_cast<int>(60 * std::sin((i + 7 * page) / 4.0));
                upload.stroke(time + 1, 300 + i * 25, y);
            }
        }
    }
    notebook::test::appendUpload(pad, upload);
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Processor seconds of the first load at each size, for the growth exponent.
std::map<int, double>& firstLoadSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

// Scrivo's first start after an upload of `pages` inked pages: the pad opened
// without page information, the index taken and the page information written.
// Times are the thread's processor time; held_MB is the heap the loaded pad
// keeps, pagesRead the pages it decoded; growth is the exponent of the time
// between this size and the one before.
void BM_FirstLoadOfInkedPad(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    zoq::test::TempHome home;
    const std::string padFile = (home.path() / "inked.pad").string();
    const std::string infoFile = (home.path() / "inked.ppi").string();
    writeInkedPad(padFile, pages);
    double seconds = 0;
    double held = 0;
    std::int32_t pagesRead = 0;
    for ([[maybe_unused]] auto _ : state) {
        // The set of the iteration before is let go outside the timing.
        std::filesystem::remove(infoFile);
        malloc_trim(0);
        const auto heapBefore = static_cast<double>(mallinfo2().uordblks);
        const double start = threadSeconds();
        auto pad = Lumora::makeHandle<ScrivelloPad>(padFile, infoFile, 1, 0, 0, 10);
        Lumora::PadPageSet set = pad->getPadPageSet();
        const double took = threadSeconds() - start;
        state.SetIterationTime(took);
        seconds += took;
        held = static_cast<double>(mallinfo2().uordblks) - heapBefore;
        pagesRead = 0;
        for (std::int32_t i = set.nextPageWithBlocks(0); i < set.pageCount();
             i = set.nextPageWithBlocks(i + 1)) {
            pagesRead += Lumora::PadPage(set.pageAt(i)).isUnread() ? 0 : 1;
        }
        if (set.pageCount() != pages) {
            state.SkipWithError("the pad lost pages");
        }
    }
    const double perLoad = seconds / static_cast<double>(state.iterations());
    auto& sizes = firstLoadSeconds();
    if (const auto before = sizes.lower_bound(pages); before != sizes.begin()) {
        const auto& [smaller, time] = *std::prev(before);
        state.counters["growth"] = std::log(perLoad / time) / std::log(double(pages) / smaller);
    }
    sizes[pages] = perLoad;
    state.counters["held_MB"] = held / 1e6;
    state.counters["pagesRead"] = pagesRead;
    state.SetComplexityN(pages);
}
BENCHMARK(BM_FirstLoadOfInkedPad)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Complexity(benchmark::oAuto)
    ->Unit(benchmark::kMillisecond);

}  // namespace
