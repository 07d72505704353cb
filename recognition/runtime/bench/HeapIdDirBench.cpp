// Per-recognition memory: a million small tokens taken from a heap-id
// directory and dropped by destroying its heaps, against malloc and free one
// by one. Reports time and the bytes held at the peak.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "recognition/runtime/Mem.h"

namespace {

constexpr int kTokens = 1000000;
constexpr uint32_t kTokenSize = 24;

size_t bytesInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

void HeapIdDirTokens(benchmark::State& state) {
    size_t peak = 0;
    for ([[maybe_unused]] auto _ : state) {
        const size_t before = bytesInUse();
        MemDirectory dir{};
        MemCreateHeapIdDir(&dir);
        for (int i = 0; i < kTokens; ++i) {
            benchmark::DoNotOptimize(MemAllocFromHeapIdDir(&dir, nullptr, kTokenSize));
        }
        peak = bytesInUse() - before;
        state.counters["heaps"] = dir.count;
        MemDestroyHeapIdDir(&dir);  // one release per heap, none per token
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
}

void MallocTokens(benchmark::State& state) {
    std::vector<void*> blocks(kTokens);
    size_t peak = 0;
    for ([[maybe_unused]] auto _ : state) {
        const size_t before = bytesInUse();
        for (void*& block : blocks) {
            block = std::calloc(1, kTokenSize);
            benchmark::DoNotOptimize(block);
        }
        peak = bytesInUse() - before;
        for (void* block : blocks) {
            std::free(block);
        }
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
}

BENCHMARK(HeapIdDirTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(MallocTokens)->Unit(benchmark::kMillisecond);

}  // namespace
