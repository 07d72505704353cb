// How long the recipes take to build, against their budgets: the small one
// (built once per CI run) within 5 minutes, the default one (built by
// ./run.sh on a fresh machine) within 10, both on two cores (the build
// takes as many threads as the cores it may run on). Run pinned to
// two cores, e.g. `taskset -c 0,1 bench/ModelBuildBench`; the default
// recipe's case takes minutes, so a quick run filters it out
// (--benchmark_filter='tiny|small').

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/modeltool/ModelBuilder.h"

namespace {

using namespace zoq::modeltool;

void buildRecipe(benchmark::State& state, const char* name, double budgetSeconds) {
    std::string error;
    const auto recipe = Recipe::read(
        std::filesystem::path(MODELTOOL_RECIPES) / (std::string(name) + ".recipe"), &error);
    if (!recipe) {
        state.SkipWithError(error.c_str());
        return;
    }
    double seconds = 0.0;
    for ([[maybe_unused]] auto _ : state) {
        const zoq::test::TempDir dir;
        const auto started = std::chrono::steady_clock::now();
        if (!buildModel(
                *recipe, DataPaths{}, dir.path() / name, [](std::string_view) {}, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["share_of_budget"] = seconds / budgetSeconds;
}

}  // namespace

BENCHMARK_CAPTURE(buildRecipe, tiny, "tiny", 60.0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(buildRecipe, small, "small", 300.0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(buildRecipe, default, "default", 600.0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
