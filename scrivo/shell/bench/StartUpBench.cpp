// The time from start to a shown main window with 50 notebooks in the folders
// directory and 20 pads in the served archive, against the same start on an
// empty data root ("vs_empty"); and with 10, 1,000 and 10,000 pads of two
// pages each, seen at an earlier start and served before it, against the
// same start with 10 pads ("vs_10_pads"). Each start serves its archive first, which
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
    // `pads` pads of two pages each in the archive, the last one active.
    void FillPads(int pads) {
        using quenby::test::archiveKey;
        {
            quenby::test::reg::RegistryTransaction transaction;
            for (int n = 1; n <= pads; ++n) {
                const fs::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
                quenby::test::seedPad(n, file, quenby::test::reg::DWORD(10 * n),
                                      quenby::test::reg::DWORD(10 * n + 5));
            }
            archiveKey("Archive").setDword("Pad Count", quenby::test::reg::DWORD(pads));
            archiveKey("Archive").setDword("Active Pad", quenby::test::reg::DWORD(pads));
            // Seen at an earlier start: no finished pads are offered for filing.
            quenby::test::reg::RegKey::create(quenby::test::reg::HKEY_LOCAL_MACHINE,
                                              "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\Archive")
                .setDword("Last Active Pad", quenby::test::reg::DWORD(pads));
            transaction.commit();
        }
        // One pad file written, the others copies of it.
        const fs::path first = archiveDir_ / "p1.pad";
        notebook::test::writePad(first, 2);
        for (int n = 2; n <= pads; ++n) {
            fs::copy_file(first, archiveDir_ / ("p" + std::to_string(n) + ".pad"));
        }
    }
    void Serve() { serveArchive(); }

private:
    void TestBody() override {}
};

// Serves the archive, starts the program and shows its window; the seconds
// taken. `fill` seeds the data root first; `countServe` counts the serving
// (the server's own read of the archive) in the time.
template <class Fill>
double startWith(Fill&& fill, bool countServe) {
    DataRoot root;
    fill(root);
    zoq::platform::ScriptedPrompter prompter;
    const zoq::platform::ScopedPrompter installed(prompter);
    const zoq::platform::ui::UiScript script;  // start-up offers the finished pads
    auto start = std::chrono::steady_clock::now();
    root.Serve();
    if (!countServe) {
        start = std::chrono::steady_clock::now();
    }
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

double startOnce(bool filled) {
    return startWith(
        [filled](DataRoot& root) {
            if (filled) {
                root.Fill();
            }
        },
        true);
}

double startWithPads(int pads) {
    // The transfer program serves its archive before the program starts.
    return startWith([pads](DataRoot& root) { root.FillPads(pads); }, false);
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

void BM_StartUpWithPads(benchmark::State& state) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus (dbus-run-session)");
        return;
    }
    const int pads = static_cast<int>(state.range(0));
    double padsSeconds = 0;
    double tenSeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        const double ten = startWithPads(10);
        const double many = startWithPads(pads);
        if (ten < 0 || many < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(many);
        padsSeconds += many;
        tenSeconds += ten;
    }
    state.counters["vs_10_pads"] = padsSeconds / tenSeconds;
}
BENCHMARK(BM_StartUpWithPads)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
