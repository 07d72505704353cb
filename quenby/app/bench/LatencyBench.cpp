// How soon the rest of the desktop hears of an upload once the archive has
// it: from the end of the append (the pad file written, the broadcast about
// to go) to "ZOQ Mervane" seen by another bus client on a thread of its own,
// and to the start of the ink type's application by the dispatch. Both are
// reported against the link time of the upload's last framed 2048-byte block
// at 115200 baud, which the notepad spends before any of this can begin.
// Run under dbus-run-session.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/testsupport/BytePeer.h"
#include "device/testsupport/UploadPlayer.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/bus/BusService.h"
#include "platform/process/Process.h"
#include "platform/testing/TempDir.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/app/tests/FakeInkType.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/bus/QuenbyService.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Another program: its own connection, its own thread.
class MervaneWatcher : public QObject {
    Q_OBJECT

public:
    std::atomic<std::int64_t> seenNs{0};
    std::atomic<int> seen{0};

public Q_SLOTS:
    void mervane() {
        seenNs = nowNs();
        ++seen;
    }
};

class QuietView : public DispatchView {
public:
    void showMessage(const std::string& text, bool) override { shown.push_back(text); }
    void showSystemError(std::int64_t code) override { shown.push_back(std::to_string(code)); }
    void showLaunchPrompt(std::shared_ptr<glyphon::IInkType>, const std::string&) override {}
    void showUnknownInk(const std::string&, const std::string&) override {}
    std::vector<std::string> shown;
};

double linkSecondsOfLastBlock() {
    const std::vector<std::uint8_t> data(2048, 0x5A);
    const auto block = kxtest::UploadPlayer::block(7, data);
    const auto frame = kxtest::streamFrame(2, block);
    return static_cast<double>(frame.size()) * 10.0 / 115200.0;  // 8N1: ten bits a byte
}

void BM_AppendToMervaneAndStart(benchmark::State& state) {
    int argc = 1;
    char name[] = "QuenbyLatencyBench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const zoq::test::TempHome home;
    QDBusConnection server =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "latency-server");
    if (!server.isConnected()) {
        state.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    QThread listenerThread;
    listenerThread.start();
    auto watcher = std::make_unique<MervaneWatcher>();
    watcher->moveToThread(&listenerThread);
    QDBusConnection listener =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "latency-listener");
    zoq::platform::bus::connectMervane(listener, watcher.get(), SLOT(mervane()));

    WriteArchiveDefaults();
    auto services = std::make_shared<ArchiveServices>();
    QuenbyService::connectServices(services.operator*(), server);
    std::atomic<std::int64_t> appendedNs{0};
    auto broadcast = services->broadcastMervane;
    services->broadcastMervane = [&appendedNs, broadcast] {
        appendedNs = nowNs();
        broadcast();
    };
    zoq::platform::com::HRESULT loaded = 0;
    const auto application = CApplication::Create(services, &loaded);
    std::shared_ptr<CPadArchive> archive;
    if (!application || application->get_Archive(&archive) < 0 || !archive) {
        state.SkipWithError("no archive");
        return;
    }

    // One type, kept in the archive and given to its application.
    auto types = std::make_shared<quenby::testing::FakeInkTypes>();
    auto notebook = std::make_shared<quenby::testing::FakeInkType>(
        std::vector<std::pair<std::string, std::string>>{{"Viewer", "true %1"}}, 1, "Notes");
    notebook->name_ = "Notebook";
    notebook->attributes_[kPromptLaunchAttribute] = glyphon::Variant(0);
    notebook->attributes_[kAddToArchiveAttribute] = glyphon::Variant(1);
    types->types_.push_back(notebook);
    std::int64_t startedNs = 0;
    QuietView view;
    DispatchServices dispatch;
    dispatch.glyphon = [types] {
        return std::make_shared<quenby::testing::FakeApplication>(types);
    };
    dispatch.appendToArchive = [archive](const std::string& file) -> std::optional<std::int32_t> {
        return archive->AppendUploadToPad(file);
    };
    dispatch.start = [&startedNs](const std::vector<std::string>& argv, int* error) {
        const bool started = zoq::platform::process::spawnProcess(argv, error);
        startedNs = nowNs();
        return started;
    };
    const fs::path uploads = home.path() / "Uploads";
    dispatch.uploadsFolder = [uploads] { return fs::path(uploads); };
    UploadDispatcher dispatcher(view, dispatch);

    Lumora::test::Upload bytes;
    bytes.start3().pageTable({1}).page(1, 2).stroke(2).stroke(3, 300, 300);
    double mervaneSeconds = 0;
    double startSeconds = 0;
    int rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        const auto file = MakeUploadCopyName(uploads);
        std::ofstream(*file, std::ios::binary) << bytes.bytes();
        const int before = watcher->seen;
        state.ResumeTiming();
        dispatcher.DispatchUpload(file->string());
        while (watcher->seen == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.PauseTiming();
        mervaneSeconds += static_cast<double>(watcher->seenNs - appendedNs) / 1e9;
        startSeconds += static_cast<double>(startedNs - appendedNs) / 1e9;
        ++rounds;
        state.ResumeTiming();
    }
    const double link = linkSecondsOfLastBlock();
    if (rounds > 0 && view.shown.empty()) {
        state.counters["mervane_ms"] = mervaneSeconds / rounds * 1e3;
        state.counters["start_ms"] = startSeconds / rounds * 1e3;
        state.counters["link_block_ms"] = link * 1e3;
        state.counters["mervane_ratio_to_link"] = mervaneSeconds / rounds / link;
        state.counters["start_ratio_to_link"] = startSeconds / rounds / link;
    } else if (!view.shown.empty()) {
        state.SkipWithError(view.shown.front().c_str());
    }
    QDBusConnection::disconnectFromBus("latency-listener");
    listenerThread.quit();
    listenerThread.wait();
    watcher.reset();
    archive.reset();
    CApplication::ClearCurrent();
    QDBusConnection::disconnectFromBus("latency-server");
}
BENCHMARK(BM_AppendToMervaneAndStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

#include "LatencyBench.moc"
