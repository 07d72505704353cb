// Opening a large pad reads its index only; reading one page reads only that
// page's blocks.
#include <benchmark/benchmark.h>

#include "lumcore/model/PageNumber.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"

namespace {

using Lumora::test::PadFileBuilder;
using Lumora::test::Upload;

constexpr int pages = 99;
constexpr int blocks = 5000;

const std::string& largePad() {
    static const std::string bytes = [] {
        Upload upload;
        upload.start3();
        std::vector<std::int32_t> starts;
        for (int b = 0; b < blocks; ++b) {
            starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
            upload.page(b % pages + 1, 1000 + b).stroke(1000 + b).stroke(1000 + b);
        }
        starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
        PadFileBuilder builder(upload.bytes());
        builder.headers({0, -1, -1, -1});
        for (int b = 0; b < blocks; ++b) {
            builder.block(
                {b % pages, 0, 1000 + b, starts[static_cast<std::size_t>(b)],
                 starts[static_cast<std::size_t>(b) + 1] - starts[static_cast<std::size_t>(b)],
                 1000 + b, static_cast<char>('A' + b % 26)});
        }
        return builder.bytes();
    }();
    return bytes;
}

void BM_OpenPadAndReadOnePage(benchmark::State& state) {
    Lumora::test::BytesStorage storage(largePad());
    std::size_t opened = 0;
    std::size_t total = 0;
    for ([[maybe_unused]] auto _ : state) {
        Lumora::PadPageSet set(storage, 0, nullptr, false);
        opened = storage.bytesRead();
        benchmark::DoNotOptimize(set.pageAt(50).scribbleCount());
        total = storage.bytesRead();
    }
    state.counters["fileBytes"] = static_cast<double>(largePad().size());
    state.counters["bytesReadOpening"] = static_cast<double>(opened);
    state.counters["bytesReadPage"] = static_cast<double>(total - opened);
}
BENCHMARK(BM_OpenPadAndReadOnePage)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A pad whose `present` pages are spread evenly up to the highest page number
// a pad can hold, one stroke each.
std::string spreadPad(int present) {
    Upload upload;
    upload.start3();
    std::vector<std::int32_t> starts;
    const int step = Lumora::PageNumber::maxIndex / present;
    for (int p = 0; p < present; ++p) {
        starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
        upload.page(p * step + 1, 1000 + p).stroke(1000 + p);
    }
    starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
    PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, -1});
    for (int p = 0; p < present; ++p) {
        const auto at = static_cast<std::size_t>(p);
        builder.block({p * step, 0, 1000 + p, starts[at], starts[at + 1] - starts[at], 1000 + p,
                       static_cast<char>('A' + p % 26)});
    }
    return builder.bytes();
}

// Opening and reading every page with ink grows with the pages present, not
// with the page numbers they span.
void BM_OpenSparsePad(benchmark::State& state) {
    const int present = static_cast<int>(state.range(0));
    Lumora::test::BytesStorage storage(spreadPad(present));
    for ([[maybe_unused]] auto _ : state) {
        Lumora::PadPageSet set(storage, 0, nullptr, false);
        const std::int32_t count = set.pageCount();
        for (std::int32_t i = set.nextPageWithBlocks(0); i < count;
             i = set.nextPageWithBlocks(i + 1)) {
            benchmark::DoNotOptimize(set.pageAt(i).scribbleCount());
        }
    }
    state.SetComplexityN(present);
    state.counters["pageCount"] = static_cast<double>(Lumora::PageNumber::maxIndex);
}
BENCHMARK(BM_OpenSparsePad)
    ->RangeMultiplier(4)
    ->Range(1, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// A pad of `count` pages in a row, one block each, whose first stroke opens
// its page, as a fresh upload's pages do.
std::string consecutivePad(int count) {
    Upload upload;
    upload.start3();
    std::vector<std::int32_t> starts;
    for (int p = 0; p < count; ++p) {
        starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
        upload.page(p + 1, 1000 + p).stroke(1000 + p).stroke(1001 + p);
    }
    starts.push_back(static_cast<std::int32_t>(upload.bytes().size()));
    PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, -1});
    for (int p = 0; p < count; ++p) {
        const auto at = static_cast<std::size_t>(p);
        builder.block({p, 0, 1000 + p, starts[at], starts[at + 1] - starts[at], 1000 + p,
                       static_cast<char>('A' + p % 26)});
    }
    return builder.bytes();
}

// Reading every page of a pad through an attribute handler, as the first
// open after an upload does: each page's creation is told to the handler.
// The time a page must not grow with its page number.
void BM_ReadEveryPageWithHandler(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Lumora::test::BytesStorage storage(consecutivePad(count));
    Lumora::test::RecordingPadHandler handler;
    for ([[maybe_unused]] auto _ : state) {
        handler.calls.clear();
        Lumora::PadPageSet set(storage, 0, &handler, false);
        for (std::int32_t i = 0; i < set.pageCount(); ++i) {
            benchmark::DoNotOptimize(set.pageAt(i).scribbleCount());
        }
    }
    state.SetComplexityN(count);
    state.counters["creations"] = static_cast<double>(handler.count("create"));
}
BENCHMARK(BM_ReadEveryPageWithHandler)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oAuto)
    ->Unit(benchmark::kMillisecond);

}  // namespace
