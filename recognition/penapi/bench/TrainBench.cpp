// What storing a training sample costs beside recognising it.
//
// BM_TrainWord hands one two-stroke word to TrainHREC; BM_RecogniseWord sends
// the same strokes through a recognition context (add, end, process,
// results). Both run the real controller, recognizer and clustering
// components over a small model; their ratio is the price of a sample.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"
#include "recognition/engine/testsupport/ModelFolder.h"
#include "recognition/penapi/Config.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/Training.h"

namespace {

namespace fs = std::filesystem;
using namespace zoq::rec::vorn;
using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;

constexpr int kStrokes = 2;

std::vector<POINT> strokePoints(int stroke) {
    std::vector<POINT> points;
    points.reserve(24);
    for (int i = 0; i < 24; ++i) {
        points.push_back(POINT{200 * stroke + i * 6, 1000 + (i * 7) % 40});
    }
    return points;
}

// An installation whose lib/ is the build's and whose default model comes
// from the model-folder helper, with a first-run recognizer key.
struct Setup {
    zoq::test::TempHome home;
    zoq::test::TempDir install;
    zoq::test::ScopedEnv installRoot{"ZOQ_INSTALL_ROOT", install.path().string()};
    HREC hrec = 0;

    Setup() {
        fs::create_directory_symlink(COMPONENT_LIBRARY_DIR, install / "lib");
        zoq::test::writeModelFolder(install / "share/recognition/default",
                                    zoq::test::ModelFolderSpec{});
        zoq::test::writeLanguageFiles(install / "share/recognition/default");
        writeMissingDefaults();
        reg::RegKey current =
            reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kFrontKey).createSubKey("Current");
        current.setString("User", "bench");
        current.setString("Engine", "Script");
        hrec = InstallRecognizer(nullptr);
    }
    ~Setup() { UninstallRecognizer(hrec); }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
};

void BM_TrainWord(benchmark::State& state) {
    Setup setup;
    const HPENDATA pen = CreatePenDataEx(nullptr, 2, 0, 0);
    for (int i = 0; i < kStrokes; ++i) {
        const std::vector<POINT> points = strokePoints(i);
        const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1, 0};
        AddPointsPenData(pen, points.data(), nullptr, &info);
    }
    const SYV symbols[] = {0x10000 + 'a', 0x10000 + 'b'};
    if (TrainHREC(setup.hrec, symbols, 2, pen, 1) != 1) {
        state.SkipWithError("the sample was not stored");
    }
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(TrainHREC(setup.hrec, symbols, 2, pen, 1));
    }
    DestroyPenData(pen);
}
BENCHMARK(BM_TrainWord);

void BM_RecogniseWord(benchmark::State& state) {
    Setup setup;
    std::vector<std::vector<POINT>> strokes;
    strokes.reserve(kStrokes);
    for (int i = 0; i < kStrokes; ++i) {
        strokes.push_back(strokePoints(i));
    }
    for ([[maybe_unused]] auto _ : state) {
        const HRC hrc = CreateCompatibleHRC(0, setup.hrec);
        for (const std::vector<POINT>& points : strokes) {
            const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1, 0};
            AddPenInputHRC(hrc, points.data(), nullptr, 0, &info);
        }
        EndPenInputHRC(hrc);
        while (ProcessHRC(hrc, 0) == 0) {
        }
        HRCRESULT result = 0;
        if (GetResultsHRC(hrc, 0, &result, 1) == 1) {
            SYV symbols[16];
            benchmark::DoNotOptimize(GetSymbolsHRCRESULT(result, 0, symbols, 16));
            DestroyHRCRESULT(result);
        }
        DestroyHRC(hrc);
    }
}
BENCHMARK(BM_RecogniseWord);

}  // namespace
