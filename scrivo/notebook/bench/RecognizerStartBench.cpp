// A search over every pad reads each pad, and each read asks the recogniser
// manager for the pad's label recogniser. With no model installed that
// recogniser cannot start: the reads must cost what reads without any
// recogniser cost, not a library load and a configuration each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lumcore/pad/PadPageSet.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace {

// This build's libraries under an installation root of its own that holds no
// recognition model, whatever the build tree holds.
class InstallWithoutModel {
public:
    InstallWithoutModel() {
        for (const std::filesystem::path& folder : built_) {
            if (std::filesystem::exists(folder)) {
                std::filesystem::create_directory_symlink(folder, root_.path() / folder.filename());
            }
        }
        std::filesystem::create_directories(root_.path() / "share");
    }

private:
    // Taken before the root below is set.
    const std::vector<std::filesystem::path> built_{zoq::platform::paths::libraryDir(),
                                                    zoq::platform::paths::pluginDir()};
    zoq::test::TempDir root_;
    zoq::test::ScopedEnv env_{"ZOQ_INSTALL_ROOT", root_.path().string()};
};

std::vector<std::string> writePads(const std::filesystem::path& folder, int count) {
    std::vector<std::string> pads;
    for (int i = 0; i < count; ++i) {
        pads.push_back((folder / ("pad" + std::to_string(i) + ".pad")).string());
        notebook::test::writePad(pads.back(), 3);
    }
    return pads;
}

// Reads every pad as the search does; state.range(1) registers the program's
// recogniser library first (1) or none (0, the reference).
void BM_ReadEveryPadWithoutModel(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool recognizer = state.range(1) != 0;
    const zoq::test::TempHome home;
    const InstallWithoutModel install;
    const std::vector<std::string> pads = writePads(home.path(), count);
    // What the library and the manager say about the missing model is not
    // measured.
    const zoq::platform::log::ScopedSink quiet(
        [](const zoq::platform::log::Category&, zoq::platform::log::Level, std::string_view) {});
    MarrinManager& manager = MarrinManager::instance();
    manager.releaseRecognizers();
    if (recognizer) {
        manager.addRecognizer("vorn.dll", "", false, true);
    }
    for ([[maybe_unused]] auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const std::string& pad = pads[static_cast<std::size_t>(i)];
            auto read = Lumora::makeHandle<ScrivelloPad>(pad, pad + ".ppi", 1, 0, 0, 10);
            benchmark::DoNotOptimize(read->getPadPageSet().pageCount());
        }
    }
    manager.releaseRecognizers();
    state.counters["pad_ms"] = benchmark::Counter(
        static_cast<double>(count) * 1e-3,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadEveryPadWithoutModel)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->ArgNames({"pads", "recognizer"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
