// Software cost of a 2.x upload over the pseudo-terminal rig, per block: the
// link at 115200 baud needs about 190 ms for a framed 2048-byte block, so
// what is measured here should be a small fraction of that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/UploadPlayer.h"
#include "platform/testing/TempDir.h"
#include "quenby/receiver/UploadReceiver.h"

namespace {

class Events final : public UploadReceiverEvents {
public:
    explicit Events(std::filesystem::path file) : file_(std::move(file)) {}
    void uploadHeader(const UploadProgressInfo&, std::shared_ptr<UploadPathReply> reply) override {
        reply->accept(file_.string());
    }
    void uploadProgress(int code, const UploadProgressInfo&) override {
        // Any negative code is a failed session, which ends the wait just as completion does;
        // header and block reports pass by.
        if (code == kProgressComplete || code < 0) {
            std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
        }
    }
    void serviceRequest(int) override {}
    void receiverState(bool) override {}
    // The flag keeps a report that arrives before the wait begins, and clearing it here makes the
    // next iteration wait for its own report.
    void waitDone() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; });
        done_ = false;
    }

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

void BM_UploadV2PerBlock(benchmark::State& state) {
    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    kxserial::setComDevicePath("COM1", pty.slavePath());
    KxStartOptions options;
    options.host = true;
    if (KxStartup(options) != 0) {
        state.SkipWithError("no link host");
        return;
    }
    {
        // Declared before the receiver, which keeps a reference to it, and scoped so that both are
        // gone before KxShutdown.
        Events events(home.path() / "upload.qbu");
        UploadReceiver receiver(events);
        receiver.Start(true);
        kxtest::UploadPlayer player(pty.master());
        // Drains what the stream opens send, so it is not taken for an answer to the first upload.
        player.readAnswer(300);
        const std::size_t blocks = static_cast<std::size_t>(state.range(0));
        const std::vector<std::uint8_t> data(blocks * 2048, 0x5A);
        for ([[maybe_unused]] auto _ : state) {
            player.playV2(data, 2000);
            events.waitDone();
            // Must follow waitDone: a session resets readiness just before its final report, which
            // would undo an earlier call.
            receiver.SetReady();
        }
        // Inverted rate, so time per block: 10 iterations of 16 blocks in 0.8 s give 160 / 0.8 =
        // 200 per second, shown as 5 ms.
        state.counters["per_block"] = benchmark::Counter(
            static_cast<double>(blocks) * static_cast<double>(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
        receiver.Stop();
    }
    KxShutdown();
}
// Real time, because the session runs on the listener thread, whose work this thread's CPU time
// would miss.
BENCHMARK(BM_UploadV2PerBlock)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
