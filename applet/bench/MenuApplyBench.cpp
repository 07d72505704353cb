// An Apply of the folder menu page that sends a full menu (20 folders, each
// with its bitmap) after the forced incremental upload, to the simulated
// notepad program over a pseudo-terminal pair, through the real device
// server. Reported beside its link-bound time: the bytes that crossed the
// line, counted on the line, at 115200 baud. A pseudo-terminal does not
// throttle, so the wall time over the link-bound time is the software's
// share.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "applet/CComTabletSheet.h"
#include "applet/CSlatewiseApp.h"
#include "applet/ComFolderMenuPage.h"
#include "device/glyphon/GlyphonLoader.h"
#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/ChildProcess.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"

namespace {

constexpr double kBytesPerSecond = 115200.0 / 10;  // 8 data bits, start and stop bit

// Joins two pseudo-terminal masters and counts the bytes in both directions.
class CountingBridge {
public:
    CountingBridge(int a, int b) : a_(a), b_(b), thread_([this] { run(); }) {}
    ~CountingBridge() {
        stop_ = true;
        thread_.join();
    }
    std::size_t bytes() const { return bytes_; }

private:
    void run() {
        pollfd fds[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
        unsigned char buffer[4096];
        while (!stop_) {
            if (poll(fds, 2, 20) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & POLLIN) == 0) {
                    continue;
                }
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0 && write(fds[1 - i].fd, buffer, std::size_t(n)) == n) {
                    bytes_ += std::size_t(n);
                }
            }
        }
    }
    int a_;
    int b_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> bytes_{0};
    std::thread thread_;
};

QApplication& application() {
    static int argc = 1;
    static char name[] = "MenuApplyBench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void BM_FullFolderMenuApply(benchmark::State& state) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application();
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("SlatewiseResources")));
    zoq::test::TempHome home;
    zoq::test::TempDir simulatorHome;
    kxtest::PtyPair pc;
    kxtest::PtyPair device;
    CountingBridge line(pc.master(), device.master());
    kxserial::setComDevicePath("COM1", pc.slavePath());
    KxStartOptions options;
    options.host = true;
    if (KxStartup(options) != 0) {
        state.SkipWithError("the device link did not start");
        return;
    }
    {
        kxtest::ChildProcess simulator(kxtest::testProgramDir() + "/../tests/NotepadSimulator",
                                       {"--full-verbs", "--com1=" + device.slavePath()},
                                       simulatorHome.path().string());
        if (simulator.line() != "ready 0") {
            state.SkipWithError("the simulated notepad did not start");
        }
        SlatewiseServices services = SlatewiseServices::standard();
        services.sleep = [](int) {};
        SlatewiseSheet sheet(services, 3);
        sheet.sheet().createSheet();
        auto& page = sheet.folderMenu();
        for (int i = page.list()->getItemCount(); i < ComFolderMenuPage::kMaxItems; ++i) {
            page.control<QLineEdit>(1057)->setText(QStringLiteral("Folder %1").arg(i));
            page.control<QAbstractButton>(1060)->click();
        }
        page.onApply();
        if (!page.deviceOk() || page.list()->getItemCount() != ComFolderMenuPage::kMaxItems) {
            state.SkipWithError("the full menu did not reach the notepad");
        }
        std::size_t bytes = 0;
        for ([[maybe_unused]] auto _ : state) {
            page.onColumnClick(0);  // a change that makes the menu go out again
            const std::size_t before = line.bytes();
            page.onApply();
            bytes += line.bytes() - before;
        }
        const double linkSeconds =
            static_cast<double>(bytes) / kBytesPerSecond / static_cast<double>(state.iterations());
        state.counters["bytes"] =
            static_cast<double>(bytes) / static_cast<double>(state.iterations());
        state.counters["link_bound_ms"] = linkSeconds * 1000;
        state.counters["wall_to_link"] = benchmark::Counter(
            linkSeconds * static_cast<double>(state.iterations()),
            benchmark::Counter::Flags(benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
    }
    KxShutdown();
}
BENCHMARK(BM_FullFolderMenuApply)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
