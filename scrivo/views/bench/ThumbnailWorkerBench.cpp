// New thumbnails of a pad of 10 to 10,000 pages, drawn as the thumbnail view
// asks for them: the view scrolls through the whole pad a screen at a time
// and waits for each screen's pictures. Reported: the worker's time a page
// (drawing and packing), the longest single stretch the user-interface
// thread spent in the view's and the controller's work while it scrolled
// (asking, taking a picture in, starting the cache's batched saves), the
// opening of the view, the last save as closing makes it, the wall time a
// page, and the cache's records at the end.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "lumcore/model/Page.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/views/CTNDrawer.h"
#include "scrivo/views/TNCacheManager.h"
#include "scrivo/views/TNController.h"
#include "scrivo/views/TNRenderQueue.h"
#include "scrivo/views/tests/DrawingFixtures.h"
#include "scrivo/views/tests/ThumbnailTestSupport.h"

namespace {

using BenchClock = std::chrono::steady_clock;

double msSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// A page of handwriting: 20 lines of 30-point strokes.
Lumora::Page writtenPage(int seed) {
    Lumora::Page page;
    for (int line = 0; line < 20; ++line) {
        const float y = 1.5f + 1.2f * static_cast<float>(line);
        std::vector<float> xs;
        std::vector<float> ys;
        for (int p = 0; p < 30; ++p) {
            xs.push_back(1.5f + 0.6f * static_cast<float>(p));
            ys.push_back(y + 0.2f * static_cast<float>((p * 7 + seed + line) % 5));
        }
        page.addScribble(Lumora::Scribble(Lumora::Stroke(xs.data(), ys.data(), 30)));
    }
    return page;
}

class BenchController : public TNController {
public:
    std::string GetCacheFileName() override { return file; }
    std::string file;
};

void BM_FirstThumbnailsOfAPad(benchmark::State& state) {
    const int pageCount = static_cast<int>(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("thumbnail-worker-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ThumbnailDoc document;
    for (int i = 0; i < pageCount; ++i) {
        document.pages.addPage(writtenPage(i));
    }

    // The worker's share alone: one page drawn and packed.
    CTNDrawer drawer;
    const QSize size = TNController::ThumbnailSize(Lumora::PageSize::_letterSize);
    TNRenderQueue::Job job{
        0, {}, 0, document.pages.pageAt(0).deepclone(), size, TNController::kThumbnailScale};
    constexpr int kAlone = 50;
    auto start = BenchClock::now();
    for (int i = 0; i < kAlone; ++i) {
        benchmark::DoNotOptimize(TNRenderQueue::render(drawer, job).packed.size());
    }
    const double workerMs = msSince(start) / kAlone;

    double longestMs = 0;
    double wallMs = 0;
    double openMs = 0;
    double flushMs = 0;
    int records = 0;
    for ([[maybe_unused]] auto _ : state) {
        std::filesystem::remove(folder / "thumbs.cache");
        BenchController controller;
        controller.file = (folder / "thumbs.cache").string();
        start = BenchClock::now();
        const auto timed = [&longestMs](auto&& step) {
            const auto begin = BenchClock::now();
            step();
            const double took = msSince(begin);
            longestMs = std::max(longestMs, took);
            return took;
        };
        std::unique_ptr<CThumbnailView> view;
        openMs = timed([&] { view = makeThumbnailView(document, controller, QSize(900, 700)); });
        if (view == nullptr) {
            state.SkipWithError("no thumbnail view (its template is in QVResources)");
            break;
        }
        const int screen = std::max(static_cast<int>(view->slots().size()), 1);
        // Half a screen a step; the view asks for what came into sight, as
        // its list does when it paints.
        const int step = std::max(screen / 2, 1);
        for (int item = 0; item < pageCount; item += step) {
            timed([&] {
                view->list().ensureVisible(std::min(item + step, pageCount - 1));
                for (int i = std::max(item - screen, 0); i < std::min(item + screen, pageCount);
                     ++i) {
                    if (view->IsItemShown(i)) {
                        view->RenderItem(i, controller.GetItemKey(i));
                    }
                }
            });
            while (controller.IsDrawing()) {
                timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
            }
        }
        // The last save, as closing the view makes it, apart from the scrolling.
        const auto saveStart = BenchClock::now();
        controller.GetCache()->flush();
        flushMs = msSince(saveStart);
        wallMs = msSince(start);
        records = controller.GetCache()->recordCount();
    }
    state.counters["worker_ms_a_page"] = workerMs;
    state.counters["ui_longest_ms"] = longestMs;
    state.counters["open_ms"] = openMs;
    state.counters["last_save_ms"] = flushMs;
    state.counters["wall_ms_a_page"] = wallMs / pageCount;
    state.counters["cached"] = records;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstThumbnailsOfAPad)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zoq::platform::ui::GuiApplication app(argc, argv);
    // The view's template and strings.
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("QVResources")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
