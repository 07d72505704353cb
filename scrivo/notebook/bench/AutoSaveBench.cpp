// The auto-save of a large notebook as the program's timer runs it: the
// first one after a save starts the back-up, later ones write the changes
// into it. The time is what the calling (user-interface) thread spends; the
// wall time of the whole auto-save is counted beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/bench/BenchNotebook.h"

namespace {

namespace fs = std::filesystem;

const fs::path& notebook(int pages) {
    static zoq::test::TempHome home;
    static std::map<int, fs::path> made;
    auto [it, inserted] = made.try_emplace(pages);
    if (inserted) {
        it->second = home.path() / ("Notebook" + std::to_string(pages) + ".nbk");
        zoq::bench::writeNotebook(it->second, pages);
    }
    return it->second;
}

void edit(ScrivelloFolder& folder, int number) {
    folder.getPageSet().addPage(zoq::bench::handwritingPage(number));
    folder.addChange();
}

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What one auto-save costs the thread that runs the timer: every call it
// makes, as the program's timer does it (start, then a look every 50 ms until
// the copy is done). `longest` is the longest single call, the time the
// program could not answer the user.
struct UiShare {
    double total = 0;
    double longest = 0;
    double longestProcessor = 0;
    double wall = 0;
};

// This thread's processor time: what the longest call spent working rather
// than waiting for the disk or for a busy machine.
double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

UiShare autoSaveAsTheProgramDoes(ScrivelloFolder& folder, benchmark::State& state) {
    UiShare share;
    const Clock::time_point begin = Clock::now();
    const auto timed = [&share](auto&& call) {
        const Clock::time_point start = Clock::now();
        const double processor = threadMilliseconds();
        const bool result = call();
        const double spent = milliseconds(Clock::now() - start);
        share.total += spent;
        if (spent > share.longest) {
            share.longest = spent;
            share.longestProcessor = threadMilliseconds() - processor;
        }
        return result;
    };
    bool wrote = timed([&] { return folder.startAutoSave(); });
    while (folder.isAutoSaveRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wrote = timed([&] { return folder.finishAutoSave(false); });
    }
    if (!wrote) {
        state.SkipWithError("no auto-save");
    }
    share.wall = milliseconds(Clock::now() - begin);
    return share;
}

void report(benchmark::State& state, const UiShare& longest, double wall, int pages) {
    state.counters["longestUiMs"] = longest.longest;
    state.counters["itsProcessorMs"] = longest.longestProcessor;
    state.counters["wallMs"] = wall / static_cast<double>(state.iterations());
    state.SetComplexityN(pages);
}

// The first auto-save after each save: the back-up is started.
void BM_FirstAutoSave(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    ScrivelloFolder folder("Bench", notebook(pages).string(), 10);
    folder.getPageSet();
    int number = 100000;
    UiShare longest;
    double wall = 0;
    for ([[maybe_unused]] auto _ : state) {
        edit(folder, ++number);
        const UiShare share = autoSaveAsTheProgramDoes(folder, state);
        state.SetIterationTime(share.total / 1000.0);
        if (share.longest > longest.longest) {
            longest = share;
        }
        wall += share.wall;
        folder.save();
    }
    report(state, longest, wall, pages);
}
BENCHMARK(BM_FirstAutoSave)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Later auto-saves, each after one more edit, write into the back-up.
void BM_LaterAutoSave(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    ScrivelloFolder folder("Bench", notebook(pages).string(), 10);
    folder.getPageSet();
    int number = 200000;
    edit(folder, ++number);
    folder.autoSave();
    UiShare longest;
    double wall = 0;
    for ([[maybe_unused]] auto _ : state) {
        edit(folder, ++number);
        const UiShare share = autoSaveAsTheProgramDoes(folder, state);
        state.SetIterationTime(share.total / 1000.0);
        if (share.longest > longest.longest) {
            longest = share;
        }
        wall += share.wall;
    }
    folder.save();
    report(state, longest, wall, pages);
}
BENCHMARK(BM_LaterAutoSave)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
