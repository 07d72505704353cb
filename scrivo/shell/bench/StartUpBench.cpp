// The time from start to a shown main window with 50 notebooks in the folders
// directory and 20 pads in the served archive, against the same start on an
// empty data root ("vs_empty"); and with 10, 1,000 and 10,000 pads of two
// pages each, seen at an earlier start and served before it, against the
// same start with 10 pads ("vs_10_pads"), with the time the program then
// takes to end ("exit_ms"); "listed_before" starts after the transfer
// program listed its archive for another client. BM_ExitAfterReadingEveryPad ends the program
// after every pad was read, as a search of all pads reads them, and changed
// none. Each start serves its archive first, which reads it once; that read
// is counted only in BM_StartUp. Runs under dbus-run-session with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/io/FileStorage.h"
#include "platform/resources/Prompter.h"
#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "quenby/client/QuenbyClient.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CInkAppFrame.h"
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
    // Lists the archive once, as another client of the transfer program
    // would have: the server then holds an object for every pad.
    void ListOnce() {
        namespace client = quenby::client;
        std::shared_ptr<client::Application> application;
        std::shared_ptr<client::Archive> archive;
        std::vector<client::PadEntry> pads;
        using zoq::platform::com::SUCCEEDED;
        if (SUCCEEDED(client::Application::Create(&application)) && application &&
            SUCCEEDED(application->get_Archive(&archive)) && archive) {
            archive->ListPads(&pads);
        }
    }

private:
    void TestBody() override {}
};

// The seconds a start took to its shown window, and those its end took.
struct Run {
    double start = -1;
    double exit = 0;
};

// Serves the archive, starts the program, shows its window and ends it.
// `fill` seeds the data root first; `countServe` counts the serving (the
// server's own read of the archive) in the start; `beforeExit` runs between
// the start and the end, untimed.
template <class Fill, class BeforeExit>
Run runWith(Fill&& fill, bool countServe, BeforeExit&& beforeExit, bool listedBefore = false) {
    DataRoot root;
    fill(root);
    zoq::platform::ScriptedPrompter prompter;
    const zoq::platform::ScopedPrompter installed(prompter);
    const zoq::platform::ui::UiScript script;  // start-up offers the finished pads
    auto start = std::chrono::steady_clock::now();
    root.Serve();
    if (listedBefore) {
        root.ListOnce();
    }
    if (!countServe) {
        start = std::chrono::steady_clock::now();
    }
    auto app = std::make_unique<BenchApp>();
    if (!app->initInstance()) {
        return {};
    }
    QWidget* frame = app->mainWindow();
    frame->show();
    QCoreApplication::processEvents();
    Run run;
    run.start = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    beforeExit(*app);
    const auto ending = std::chrono::steady_clock::now();
    app->exitInstance();
    app.reset();
    run.exit = std::chrono::duration<double>(std::chrono::steady_clock::now() - ending).count();
    return run;
}

template <class Fill>
double startWith(Fill&& fill, bool countServe) {
    return runWith(std::forward<Fill>(fill), countServe, [](BenchApp&) {}).start;
}

// Reads every pad of the program's pad list, with its page information.
void readEveryPad(BenchApp& app) {
    auto* frame = dynamic_cast<CInkAppFrame*>(app.mainWindow());
    CInkAppDoc* document = frame != nullptr ? frame->GetDocument() : nullptr;
    PadList* pads = document != nullptr ? document->GetPadList() : nullptr;
    if (pads == nullptr) {
        return;
    }
    for (Lumora::Handle<ArchivePad> pad = pads->getFirstPad(); pad; pad = pad->getNext()) {
        pad->getIndex();
    }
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

// The transfer program serves its archive before the program starts;
// `listedBefore`: and has listed it for another client.
Run runWithPads(int pads, bool listedBefore) {
    return runWith([pads](DataRoot& root) { root.FillPads(pads); }, false, [](BenchApp&) {},
                   listedBefore);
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
    const bool listedBefore = state.range(1) != 0;
    double padsSeconds = 0;
    double tenSeconds = 0;
    double exitSeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        const Run ten = runWithPads(10, listedBefore);
        const Run many = runWithPads(pads, listedBefore);
        if (ten.start < 0 || many.start < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(many.start);
        padsSeconds += many.start;
        tenSeconds += ten.start;
        exitSeconds += many.exit;
    }
    state.counters["vs_10_pads"] = padsSeconds / tenSeconds;
    state.counters["exit_ms"] =
        benchmark::Counter(exitSeconds * 1000, benchmark::Counter::kAvgIterations);
}
// The second argument 1: the server's pad objects were made by an earlier
// listing, which leaves the program's own share of the start.
BENCHMARK(BM_StartUpWithPads)
    ->ArgsProduct({{10, 1000, 10000}, {0, 1}})
    ->ArgNames({"pads", "listed_before"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The end of a program that read every pad and changed none.
void BM_ExitAfterReadingEveryPad(benchmark::State& state) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus (dbus-run-session)");
        return;
    }
    const int pads = static_cast<int>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        // Each pad's first read writes its page information; the end that
        // follows has nothing of it left to write.
        const Run run =
            runWith([pads](DataRoot& root) { root.FillPads(pads); }, false, readEveryPad);
        if (run.start < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(run.exit);
    }
}
BENCHMARK(BM_ExitAfterReadingEveryPad)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
