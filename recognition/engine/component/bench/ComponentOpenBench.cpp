// Opening a model folder of realistic shape (8 codebooks of 1,000 prototypes,
// 60 characters in 120 forms): the time per byte the folder holds on disk
// ("nsPerDiskByte") and the resident bytes the open adds per byte on disk
// ("residentPerDiskByte"); the images are loaded whole, so the second is at
// least about 1.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "recognition/engine/component/Component.h"
#include "recognition/engine/testsupport/ModelFolder.h"

namespace {

// Takes the second field of /proc/self/statm, the resident page count, and scales it by the page
// size. A file that can't be opened or parsed gives 0 rather than an error.
uint64_t residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

std::filesystem::path makeFolder() {
    auto folder = std::filesystem::temp_directory_path() / "component-open-bench";
    zoq::test::ModelFolderSpec spec;
    spec.characters.clear();
    spec.variants.clear();
    // Runs through consecutive codes from '!' (33), so 60 characters end at code 92; each gets two
    // variants, which makes the 120 forms.
    for (char c = '!'; spec.characters.size() < 60; ++c) {
        spec.characters += c;
        spec.variants.push_back(2);
    }
    spec.codebooks = {0, 1, 2, 3, 4, 5, 6, 7};
    spec.prototypes = 1000;
    spec.dim = 20;
    spec.fenones = 200;
    spec.maxFrames = 40;
    spec.histogram = true;
    spec.gapModel = true;
    // Files left by an interrupted run would be counted in the folder's disk size, so the folder
    // starts empty.
    std::filesystem::remove_all(folder);
    zoq::test::writeModelFolder(folder, spec);
    return folder;
}

void BM_ComponentOpen(benchmark::State& state) {
    const auto folder = makeFolder();
    std::string spec = folder.string() + ";";
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", spec.c_str(), 0, 0, nullptr, 0, nullptr};
    ComponentSpec* components[] = {&controller};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, components};
    double seconds = 0;
    uint64_t added = 0;
    int64_t rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        RequestBlock record{sizeof(RequestBlock), &setup, nullptr};
        // Sampled before the clock starts, so reading /proc is not part of the measured seconds.
        const uint64_t before = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        if (CVOpen(nullptr, &record, nullptr) != REC_SUCCESS) {
            state.SkipWithError("the open failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The subtraction is unsigned and wraps when a round shrinks the process, yet the sum
        // comes out right as long as the total growth is not negative.
        added += residentBytes() - before;
        ++rounds;
        // Closing stays out of the benchmark's own timer; it runs every round so that opens don't
        // pile up.
        state.PauseTiming();
        CVClose(static_cast<CVOpenStruct*>(record.output), nullptr, nullptr);
        state.ResumeTiming();
    }
    const double disk = double(zoq::test::folderBytes(folder));
    // No round completes when the first open fails, and the means would then divide by zero.
    if (rounds > 0) {
        // For example, a mean open of 2 ms over 1,000,000 bytes on disk gives 0.002 * 1e9 / 1e6 =
        // 2 ns per byte.
        state.counters["nsPerDiskByte"] = seconds * 1e9 / double(rounds) / disk;
        state.counters["residentPerDiskByte"] = double(added) / double(rounds) / disk;
        state.counters["diskBytes"] = disk;
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ComponentOpen)->Unit(benchmark::kMillisecond);

}  // namespace
