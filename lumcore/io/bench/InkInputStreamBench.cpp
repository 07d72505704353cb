// Reading a file a byte at a time and asking for the position after each, as
// the event reader does: the position must come without a call into the file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "lumcore/io/InkInputStream.h"
#include "platform/testing/TempDir.h"

namespace {

void BM_ReadByteThenTell(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0)) << 20;
    const zoq::test::TempDir dir;
    const auto path = dir / "ink";
    std::ofstream(path, std::ios::binary) << std::string(size, 'e');
    for ([[maybe_unused]] auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        Lumora::InkInputStream in(file);
        std::int64_t last = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            benchmark::DoNotOptimize(in.readByte());
            last = in.tell();
        }
        benchmark::DoNotOptimize(last);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

BENCHMARK(BM_ReadByteThenTell)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
