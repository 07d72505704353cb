// The program's own share of each stored block of an upload: the receiver's
// progress report crossing to the UI thread as a queued call, and the tray's
// frame change. Reported beside the link's own time per block (a framed
// 2048-byte block at 115200 baud, about 190 ms) as a ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/framework/TrayIcon.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/UploadProgressHandler.h"

namespace {

constexpr double kLinkMsPerBlock = 190.0;

class TrayView : public UploadProgressView {
public:
    explicit TrayView(zoq::platform::ui::TrayIcon& tray) : tray_(tray) {}
    void setTray(const std::optional<std::string>& tip, unsigned iconId) override {
        if (tip) {
            tray_.modify(&*tip, nullptr);
        }
        tray_.setIconId(iconId);
    }
    void showErrorMessage(const std::string&) override {}
    void showSystemError(std::int64_t) override {}
    void dispatchUpload(const std::string&) override {}
    void drainEvents() override { QCoreApplication::processEvents(); }

private:
    zoq::platform::ui::TrayIcon& tray_;
};

void BM_BlockReport(benchmark::State& state) {
    int argc = 1;
    char name[] = "ProgressBench";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    zoq::platform::ui::TrayIcon tray(quenby::ids::kTrayIconId);
    tray.add("ZOQ Quenby", {});
    TrayView view(tray);
    UploadProgressHandler handler(view, [] {});
    QObject context;
    handler.progress(kProgressFileCreated, {});
    std::atomic<int> handled{0};
    int blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        // As the listener thread does: the report leaves another thread.
        std::thread listener([&] {
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    handler.progress(kProgressBlockStored, {});
                    ++handled;
                },
                Qt::QueuedConnection);
        });
        listener.join();
        while (handled.load() == blocks) {
            QCoreApplication::processEvents();
        }
        ++blocks;
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    // The program's time per block as a share of the link's (0.01 is 1 %).
    state.counters["share_of_link_time"] = elapsed.count() / blocks / kLinkMsPerBlock;
}
BENCHMARK(BM_BlockReport)->Unit(benchmark::kMicrosecond);

}  // namespace
