// Appending to one BytesStream in 4 KiB chunks: the time per byte must stay
// flat from 5 MB to 20 MB, i.e. the total grows linearly with the size.
#include <benchmark/benchmark.h>

#include <string>

#include "lumcore/io/BytesStream.h"

namespace {

void BM_AppendInChunks(benchmark::State& state) {
    const auto total = static_cast<std::uint32_t>(state.range(0)) << 20;
    const std::string chunk(4096, 'k');
    for ([[maybe_unused]] auto _ : state) {
        Lumora::BytesStream stream;
        for (std::uint32_t written = 0; written < total; written += 4096) {
            stream.appendBytes(chunk.data(), 4096);
        }
        benchmark::DoNotOptimize(stream.tell());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total);
}

BENCHMARK(BM_AppendInChunks)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
