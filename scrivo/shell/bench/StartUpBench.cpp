// The time from start to a shown main window with 50 notebooks in the folders
// directory and 20 pads in the served archive, against the same start on an
// empty data root ("vs_empty"). Each start serves its archive first, which
// reads it once; that read is counted. Runs under dbus-run-session with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "platform/resources/Prompter.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/shell/CSplash.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 50;
constexpr int kPads = 20;

// The program as it starts, without the transfer program and the splash.
class BenchApp : public CScrivoApp {
protected:
    std::vector<std::string> CommandLineArguments() const override { return {}; }
    void StartTransferProgram() override {}
    std::unique_ptr<CSplash> CreateSplash() override { return nullptr; }
};

// A fresh data root whose archive is served on the session bus.
class DataRoot : public quenby::test::ServedArchiveFixture {
public:
    DataRoot() {
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().Default();
        SetUp();
    }
    ~DataRoot() override { TearDown(); }
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;

    void Fill() {
        using quenby::test::archiveKey;
        archiveKey("Archive").setDword("Pad Count", kPads);
        for (int n = 1; n <= kPads; ++n) {
            const fs::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
            quenby::test::seedPad(n, file, quenby::test::reg::DWORD(10 * n),
                                  quenby::test::reg::DWORD(10 * n + 5));
            notebook::test::writePad(file, 2);
        }
        archiveKey("Archive").setDword("Active Pad", kPads);
        const fs::path notebooks = home_.path() / "Notebooks";
        fs::create_directories(notebooks);
        for (int n = 1; n <= kFolders; ++n) {
            Lumora::CachedPageSet set;
            const fs::path file = notebooks / ("Notebook " + std::to_string(n) + ".nbk");
            Lumora::FileStorage storage(file.string());
            set.writeToStorage(storage, nullptr);
        }
    }
    void Serve() { serveArchive(); }

private:
    void TestBody() override {}
};

// Serves the archive, starts the program and shows its window; the seconds taken.
double startOnce(bool filled) {
    DataRoot root;
    if (filled) {
        root.Fill();
    }
    zoq::platform::ScriptedPrompter prompter;
    const zoq::platform::ScopedPrompter installed(prompter);
    const zoq::platform::ui::UiScript script;  // start-up offers the finished pads
    const auto start = std::chrono::steady_clock::now();
    root.Serve();
    BenchApp app;
    if (!app.initInstance()) {
        return -1;
    }
    QWidget* frame = app.mainWindow();
    frame->show();
    QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    app.exitInstance();
    return std::chrono::duration<double>(end - start).count();
}

void BM_StartUp(benchmark::State& state) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus (dbus-run-session)");
        return;
    }
    double filledSeconds = 0;
    double emptySeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        const double empty = startOnce(false);
        const double filled = startOnce(true);
        if (empty < 0 || filled < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(filled);
        filledSeconds += filled;
        emptySeconds += empty;
    }
    state.counters["vs_empty"] = filledSeconds / emptySeconds;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
