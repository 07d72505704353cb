// Cleaning a long menu item name renders it once per dropped character.
// The properties program cleans as the user types, so one call should cost
// far less than sending one item bitmap: 304 bytes framed at 115200 baud,
// about 36 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "device/glyphon/menubitmaps/MenuItemBitmap.h"

namespace {

std::string longName() {
    std::string name;
    while (name.size() < 200) {
        name += "Project notes ";
    }
    name.resize(200);
    return name;
}

void BM_CleanMenuItemName200(benchmark::State& state) {
    const std::string name = longName();
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(glyphon::cleanMenuItemName(name));
    }
}
BENCHMARK(BM_CleanMenuItemName200)->Unit(benchmark::kMillisecond);

void BM_RenderItemBitmap(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(glyphon::renderItemBitmap("Meeting notes"));
    }
}
BENCHMARK(BM_RenderItemBitmap)->Unit(benchmark::kMicrosecond);

}  // namespace
