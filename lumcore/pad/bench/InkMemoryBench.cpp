// What reading ink costs in heap objects: a 1,000-page pad and notebook of
// handwriting-like strokes are opened and every page walked, counting the
// allocations per point (the heap they hold afterwards is in InkReadBench).
// Beside it, the cost of a point through Stroke::pointAt against a walker.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/ScribbleWalker.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"
#include "platform/testing/TempDir.h"

// Every allocation of the program is counted, so that allocations per point
// can be read off a read and walk. The replacements pair malloc with free,
// which the compiler cannot see through once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Makes a pad and a notebook from the same seeded strokes, writes one to a temporary directory,
// opens it through the library and visits its points, taking the difference of a global allocation
// counter around that pass. pad() and notebook() build their file on first call and are evaluated
// before readAndWalk starts, so what they allocate stays out of the count. The counter belongs to
// the whole process, so allocations on other threads during a pass would count too. The last two
// benchmarks time a single stroke and ignore the counter.
std::atomic<std::uint64_t> allocations{0};
}

// A request for 0 bytes asks malloc for 1, because malloc(0) may return null, which would end in
// bad_alloc here although operator new must give a block even for size 0.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}
// Goes through the scalar form, which already counts; a second fetch_add here would count arrays
// twice.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

using namespace Lumora;
using test::PadFileBuilder;
using test::Upload;

constexpr int kPages = 1000;
constexpr int kStrokesPerPage = 300;

// Strokes of 40 to 60 points, each a short random walk of small steps from a
// random start on a letter page, in whole device units.
struct Handwriting {
    // The fixed seed makes every new Handwriting repeat the same strokes in the same order, so the
    // pad and the notebook hold equal ink and both single-stroke benchmarks measure the same
    // stroke.
    std::mt19937 random{20261218};

    // Draws the count, the start and then two steps a point from one engine, so an added or
    // reordered draw changes this stroke and those after it. The time takes no part in the shape.
    Stroke stroke(std::int64_t time) {
        std::uniform_int_distribution<int> count(40, 60);
        std::uniform_int_distribution<int> startX(100, 2000);
        std::uniform_int_distribution<int> startY(100, 2700);
        std::uniform_int_distribution<int> step(-6, 6);
        const int n = count(random);
        std::vector<float> xs(static_cast<std::size_t>(n));
        std::vector<float> ys(static_cast<std::size_t>(n));
        int x = startX(random);
        int y = startY(random);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            // The walk runs in whole units and is divided by 100 as it is stored: a start of 250
            // becomes 2.5.
            xs[i] = static_cast<float>(x) / 100.0f;
            ys[i] = static_cast<float>(y) / 100.0f;
            x += step(random);
            y += step(random);
        }
        return Stroke(time, xs.data(), ys.data(), n);
    }
};

struct InkFile {
    std::string bytes;
    std::int64_t points = 0;
};

const InkFile& pad() {
    static const InkFile file = [] {
        InkFile made;
        Handwriting hand;
        HuffmanDeviceCodec codec;
        Upload upload;
        upload.start3();
        std::vector<std::int32_t> starts;
        for (int p = 0; p < kPages; ++p) {
            // Noted before the page event is added, so that the page's range begins with that
            // event.
            starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
            upload.page(p + 1, 1000 + p);
            for (int s = 0; s < kStrokesPerPage; ++s) {
                const Stroke stroke = hand.stroke(1000 + p);
                const Bytes coded = codec.encode(stroke);
                const std::string data(coded.data(), static_cast<std::size_t>(coded.length()));
                // The leading length covers the coded stroke and the two-byte point count behind
                // it: 120 coded bytes are announced as 122.
                upload.event(2,
                             Upload::be16(static_cast<std::int32_t>(data.size()) + 2) + data +
                                 Upload::be16(stroke.pointCount()),
                             1000 + p);
                made.points += stroke.pointCount();
            }
        }
        // The end of the last page, without which starts[at + 1] would run past the vector at p =
        // 999.
        starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, -1});
        for (int p = 0; p < kPages; ++p) {
            const auto at = static_cast<std::size_t>(p);
            // One block per page, spanning the bytes from its own start to the next page's. The
            // letter cycles from A to Z, so p = 26 gets A again.
            builder.block({p, 0, 1000 + p, starts[at], starts[at + 1] - starts[at], 1000 + p,
                           static_cast<char>('A' + p % 26)});
        }
        made.bytes = builder.bytes();
        return made;
    }();
    return file;
}

const InkFile& notebook() {
    static const InkFile file = [] {
        InkFile made;
        Handwriting hand;
        PageSet set;
        for (int p = 0; p < kPages; ++p) {
            Page page(PageSize::_letterSize, 1000 + p);
            for (int s = 0; s < kStrokesPerPage; ++s) {
                const Stroke stroke = hand.stroke(2000 + p);
                made.points += stroke.pointCount();
                page.addScribble(Scribble(2000 + p, stroke));
            }
            set.addPage(page);
        }
        std::stringstream out;
        WriterV10 writer(out, nullptr);
        AttributesAggregator marshaller;
        writer.writePageSet(set, &marshaller);
        made.bytes = out.str();
        return made;
    }();
    return file;
}

// Adds up the coordinates so that each has to be read. The totals carry over from one visited
// scribble to the next, which lets walk() use one walker for a whole set.
class CountingWalker : public ScribbleWalker {
public:
    void startStroke(std::int32_t) override {}
    void thruPoint(float x, float y) override {
        sum += x + y;
        ++points;
    }
    void endStroke() override {}

    double sum = 0;
    std::int64_t points = 0;
};

std::int64_t walk(PageSet& set) {
    CountingWalker walker;
    for (std::int32_t i = 0; i < set.pageCount(); ++i) {
        const Page page = set.pageAt(i);
        for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
            page.scribbleAt(s).visitScribble(walker);
        }
    }
    // Without this use of the sum the compiler could drop the additions being measured.
    benchmark::DoNotOptimize(walker.sum);
    return walker.points;
}

// Opens the set from a file, as in use, and walks every page.
template <class Open>
void readAndWalk(benchmark::State& state, const InkFile& file, Open&& open) {
    const zoq::test::TempDir dir;
    const auto path = dir / "ink";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before FileStorage opens it.
    std::ofstream(path, std::ios::binary) << file.bytes;
    FileStorage storage(path.string());
    std::int64_t points = 0;
    std::uint64_t allocated = 0;
    for ([[maybe_unused]] auto _ : state) {
        const std::uint64_t first = allocations.load();
        PageSet set = open(storage);
        points = walk(set);
        // Assigned, not added up, so the ratio below describes the last pass however many
        // iterations run.
        allocated = allocations.load() - first;
    }
    state.counters["points"] = static_cast<double>(points);
    // Divided by the points written rather than those walked; the points counter beside it shows
    // whether the walk met them all.
    state.counters["allocs_per_point"] =
        static_cast<double>(allocated) / static_cast<double>(file.points);
}

void BM_PadReadAndWalk(benchmark::State& state) {
    readAndWalk(state, pad(),
                [](Storage& storage) -> PageSet { return PadPageSet(storage, 0, nullptr, false); });
}
BENCHMARK(BM_PadReadAndWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NotebookReadAndWalk(benchmark::State& state) {
    readAndWalk(state, notebook(),
                [](Storage& storage) -> PageSet { return CachedPageSet(storage, nullptr); });
}
BENCHMARK(BM_NotebookReadAndWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

// One stroke's points, through pointAt and through a walker.
void BM_PointAt(benchmark::State& state) {
    Handwriting hand;
    const Stroke stroke = hand.stroke(1);
    for ([[maybe_unused]] auto _ : state) {
        float sum = 0;
        for (std::int32_t i = 0; i < stroke.pointCount(); ++i) {
            const Point p = stroke.pointAt(i);
            sum += p.x() + p.y();
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are points, so the items per second of the two single-stroke benchmarks compare
    // directly.
    state.SetItemsProcessed(state.iterations() * stroke.pointCount());
}
BENCHMARK(BM_PointAt);

void BM_VisitStroke(benchmark::State& state) {
    Handwriting hand;
    const Scribble scribble(hand.stroke(1));
    for ([[maybe_unused]] auto _ : state) {
        CountingWalker walker;
        scribble.visitScribble(walker);
        benchmark::DoNotOptimize(walker.sum);
    }
    state.SetItemsProcessed(state.iterations() * scribble.strokeAt(0).pointCount());
}
BENCHMARK(BM_VisitStroke);

}  // namespace
