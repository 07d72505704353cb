// Copying and releasing handles with the atomic reference count.
#include <benchmark/benchmark.h>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"

namespace {

struct Shared : Lumora::TakesHandle {};

void BM_HandleCopyRelease(benchmark::State& state) {
    const auto original = Lumora::makeHandle<Shared>();
    for ([[maybe_unused]] auto _ : state) {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is measured
        Lumora::Handle<Shared> copy = original;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_HandleCopyRelease);

void BM_BytesCopyRelease(benchmark::State& state) {
    const Lumora::Bytes original("0123456789abcdef", 16);
    for ([[maybe_unused]] auto _ : state) {
        Lumora::Bytes copy = original;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BytesCopyRelease);

// Several threads sharing one process-wide object, as worker threads do with
// the library's constants.
void BM_HandleCopyReleaseShared(benchmark::State& state) {
    static const auto shared = Lumora::makeHandle<Shared>();
    for ([[maybe_unused]] auto _ : state) {
        Lumora::Handle<Shared> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_HandleCopyReleaseShared)->Threads(1)->Threads(2);

}  // namespace
