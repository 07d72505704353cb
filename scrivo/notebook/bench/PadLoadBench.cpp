// Opening a large pad whose page information is current reads no page: the
// label index comes from the page-information file. The first opening after
// an upload, with no page information yet, reads every page once: its time
// must grow with the pages, not faster.
#include <benchmark/benchmark.h>

#include <filesystem>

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

}  // namespace
