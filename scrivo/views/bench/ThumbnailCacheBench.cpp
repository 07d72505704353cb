// Filling one screen of thumbnails (20) from a 1000-page notebook: with a cold
// cache every picture is drawn and deflated (about 100 KB of DIB
// each); with a warm cache it is only inflated. Reported: both times, the
// warm/cold ratio, the deflate time against zlib's own loop at the same
// level over the same DIBs, the packed size at that level and at level 9, the most records holding
// pictures, and the peak resident memory. Then how much of a pad of 10 to
// 10,000 pages stays cached across a reopen, and how long closing a cache of
// 10 to 10,000 records holds the closing thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "lumcore/model/Page.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/shell/CQVImage.h"
#include "scrivo/views/CTNDrawer.h"
#include "scrivo/views/TNCacheManager.h"
#include "scrivo/views/TNController.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace {

constexpr int kPages = 1000;
constexpr int kScreen = 20;

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<Lumora::Page> makeNotebook() {
    std::vector<Lumora::Page> pages;
    for (int i = 0; i < kPages; ++i) {
        Lumora::Page page;
        for (int line = 0; line < 12; ++line) {
            const float y = 2.0f + 2.0f * line;
            page.addScribble(drawing::Line({{1.5f, y}, {8, y + 0.6f}, {14, y - 0.4f}, {20, y}}));
        }
        pages.push_back(page);
    }
    return pages;
}

// Fills one screen through the cache as the controller does; answers the
// most records holding their picture at once.
int fillScreen(TNCacheManager& cache, CTNDrawer& drawer, std::vector<Lumora::Page>& pages,
               int first) {
    QImage reference(1, 1, QImage::Format_RGB32);
    zoq::platform::ui::DC dc(reference);
    const QSize size = TNController::ThumbnailSize(Lumora::PageSize::_letterSize);
    int held = 0;
    for (int i = first; i < first + kScreen; ++i) {
        Lumora::Page& page = pages[std::size_t(i)];
        QImage picture;
        if (!cache.getThumbnail(page, picture)) {
            picture = drawer.CreateThumbnail(page, dc, size.width(), size.height(), 0,
                                             TNController::kThumbnailScale);
            cache.putThumbnail(page, picture);
        }
        benchmark::DoNotOptimize(picture.constBits());
        held = std::max(held, cache.heldRecordCount());
    }
    return held;
}

void BM_FillOneScreen(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("thumbnail-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "thumbs.cache").string();
    std::vector<Lumora::Page> pages = makeNotebook();
    CTNDrawer drawer;

    // The whole notebook once, so the warm file holds 1000 records.
    std::filesystem::remove(file);
    {
        TNCacheManager cache(file, 1000, 20);
        cache.open();
        for (int first = 0; first < kPages; first += kScreen) {
            fillScreen(cache, drawer, pages, first);
        }
    }
    const std::string warmFile = file + ".warm";
    std::filesystem::copy_file(file, warmFile, std::filesystem::copy_options::overwrite_existing);

    double cold = 0;
    double warm = 0;
    int held = 0;
    int rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        std::filesystem::remove(file);
        auto start = Clock::now();
        {
            TNCacheManager cache(file, 1000, 20);
            cache.open();
            held = std::max(held, fillScreen(cache, drawer, pages, 500));
        }  // the save deflates
        cold += millisSince(start);

        std::filesystem::copy_file(warmFile, file,
                                   std::filesystem::copy_options::overwrite_existing);
        start = Clock::now();
        {
            TNCacheManager cache(file, 1000, 20);
            cache.open();
            held = std::max(held, fillScreen(cache, drawer, pages, 500));
        }
        warm += millisSince(start);
        ++rounds;
    }

    // The deflate share: the blob writer against a plain loop at its level.
    QImage reference(1, 1, QImage::Format_RGB32);
    zoq::platform::ui::DC dc(reference);
    const QSize size = TNController::ThumbnailSize(Lumora::PageSize::_letterSize);
    std::vector<CQVImage> images(kScreen);
    for (int i = 0; i < kScreen; ++i) {
        images[std::size_t(i)].CreateFromBitmap(
            drawer.CreateThumbnail(pages[std::size_t(i)], dc, size.width(), size.height(), 0,
                                   TNController::kThumbnailScale));
    }
    auto start = Clock::now();
    double blobBytes = 0;
    for (const CQVImage& image : images) {
        std::ostringstream out;
        blobBytes += image.Write(out);
    }
    const double blobs = millisSince(start);
    const auto packedAt = [&images](int level) {
        double bytes = 0;
        for (const CQVImage& image : images) {
            uLongf packedSize = compressBound(image.size());
            std::vector<Bytef> packed(packedSize);
            compress2(packed.data(), &packedSize, image.block().data(), image.size(), level);
            bytes += static_cast<double>(packedSize);
        }
        return bytes;
    };
    start = Clock::now();
    packedAt(CQVImage::kDeflateLevel);
    const double zlibOnly = millisSince(start);
    const double bestBytes = packedAt(9);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["cold_ms"] = cold / rounds;
    state.counters["warm_ms"] = warm / rounds;
    state.counters["warm_over_cold"] = warm / cold;
    state.counters["deflate_over_zlib"] = blobs / zlibOnly;
    state.counters["dib_kb"] = images[0].size() / 1024.0;
    state.counters["blob_kb"] = blobBytes / kScreen / 1024.0;
    state.counters["level9_kb"] = bestBytes / kScreen / 1024.0;
    state.counters["held_records_max"] = held;
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FillOneScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

// A pad of 10 to 10,000 pages put into a cache sized for it, saved, and
// opened again: the share of its thumbnails still cached and the time to
// open the file.
void BM_PadStaysCached(benchmark::State& state) {
    const int pageCount = int(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("thumbnail-pad-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "thumbs.cache").string();
    std::vector<Lumora::Page> pages(static_cast<std::size_t>(pageCount));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(qRgb(200, 200, 200));
    const int limit = TNController::CacheRecordLimit(pageCount);
    double openMs = 0;
    double share = 0;
    for ([[maybe_unused]] auto _ : state) {
        std::filesystem::remove(file);
        {
            TNCacheManager cache(file, limit, TNController::kCacheLoadedLimit);
            cache.open();
            for (const Lumora::Page& page : pages) {
                cache.putThumbnail(page, picture);
            }
        }
        const auto start = Clock::now();
        TNCacheManager cache(file, limit, TNController::kCacheLoadedLimit);
        cache.open();
        openMs = millisSince(start);
        int cached = 0;
        for (const Lumora::Page& page : pages) {
            QImage got;
            cached += cache.getThumbnail(page, got) ? 1 : 0;
        }
        share = double(cached) / pageCount;
    }
    state.counters["cached_share"] = share;
    state.counters["open_ms"] = openMs;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PadStaysCached)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Closing a cache of 10 to 10,000 saved records after a screen of new
// pictures: the longest the closing thread is held, when it saves itself (the
// destructor) and when the save goes to a thread of its own.
void BM_CloseAfterAScreen(benchmark::State& state) {
    const int recordCount = int(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("thumbnail-close-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "thumbs.cache").string();
    std::vector<Lumora::Page> pages(static_cast<std::size_t>(recordCount + kScreen));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i].setModifyDate(static_cast<std::int64_t>(i) + 1);
    }
    QImage picture(160, 200, QImage::Format_RGB32);
    picture.fill(qRgb(200, 200, 200));
    const int limit = TNController::CacheRecordLimit(recordCount + kScreen);
    {
        TNCacheManager cache(file, limit, TNController::kCacheLoadedLimit);
        cache.open();
        for (int i = 0; i < recordCount; ++i) {
            cache.putThumbnail(pages[std::size_t(i)], picture);
        }
    }
    const std::string saved = file + ".saved";
    double inPlace = 0;
    double background = 0;
    for ([[maybe_unused]] auto _ : state) {
        for (const bool inBackground : {false, true}) {
            std::filesystem::copy_file(file, saved,
                                       std::filesystem::copy_options::overwrite_existing);
            auto cache =
                std::make_unique<TNCacheManager>(saved, limit, TNController::kCacheLoadedLimit);
            cache->open();
            for (std::size_t i = 0; i < std::size_t{kScreen}; ++i) {
                cache->putThumbnail(pages[std::size_t(recordCount) + i], picture);
            }
            const auto start = Clock::now();
            if (inBackground) {
                TNCacheManager::closeInBackground(std::move(cache));
            } else {
                cache.reset();
            }
            const double held = millisSince(start);
            TNCacheManager::waitForBackgroundCloses();
            (inBackground ? background : inPlace) =
                std::max(inBackground ? background : inPlace, held);
        }
    }
    state.counters["close_in_place_ms"] = inPlace;
    state.counters["close_in_background_ms"] = background;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CloseAfterAScreen)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The cache shows the wait cursor while it saves.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
