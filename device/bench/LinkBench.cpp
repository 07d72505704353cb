/*
 * Measures three costs of the serial link with Google Benchmark: decoding an encoded frame byte by
 * byte, one KxGetChannelOwner call with or without competing client processes, and waking a thread
 * that waits for a stream's frame. The first runs a LinkReceiver alone against a fixed buffer. The
 * other two each build a HostWorld, so the process is its own host on a pseudo-terminal, and end
 * with an error when that host did not start.
 */
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "device/kxconnect/KxSession.h"
#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/LinkReceiver.h"
#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/ReceiveBuffers.h"
#include "device/testsupport/BytePeer.h"
#include "platform/testing/TempDir.h"

extern char** environ;
using Clock = std::chrono::steady_clock;

namespace {

// A serial byte takes ten bits on the wire (start, eight data, stop), so 115200 / 10 = 11520.
constexpr double kBytesPerSecondAt115200 = 11520.0;

// Hands out the same array as id 0 for every frame, so the benchmark never waits for a free buffer
// and each frame overwrites the last.
struct RecyclingBuffers final : kxserial::ReceiveBufferSource {
    std::array<std::uint8_t, kxserial::kReceiveDataSize> data{};
    std::uint64_t frames = 0;
    bool takeBuffer(std::uint32_t& id, std::uint8_t*& area) override {
        id = 0;
        area = data.data();
        return true;
    }
    void deliverBuffer(std::uint32_t, std::uint32_t, bool) override { ++frames; }
};

void BM_ReceiveByte(benchmark::State& state) {
    // Four header bytes come on top of the benchmark's argument: 64 gives 68 bytes, of which 4,
    // 11, ... 67 (ten of them) become 0xC0 below.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(state.range(0)) + 4, 0x5A);
    content[0] = 0x0A;
    content[3] = 2;
    for (std::size_t i = 4; i < content.size(); i += 7) {
        content[i] = 0xC0;  // some bytes need escaping
    }
    const auto wire = kxtest::encodeFrame(content);
    RecyclingBuffers buffers;
    kxserial::LinkReceiver receiver(buffers);
    std::int64_t now = 0;
    // `now` is a made-up time that grows by one per byte, which keeps the cost of reading a real
    // clock out of the result.
    for ([[maybe_unused]] auto _ : state) {
        for (const auto b : wire) {
            receiver.ReceiveByte(b, ++now);
        }
    }
    // Counts bytes on the wire, framing and escapes included, not payload bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
    // Speed as a multiple of the serial line's: 11,520,000 wire bytes per second show as 1000.
    state.counters["x115200"] = benchmark::Counter(
        static_cast<double>(state.iterations() * wire.size()) / kBytesPerSecondAt115200,
        benchmark::Counter::kIsRate);
    // Each pass over `wire` must deliver exactly one frame; otherwise the speed would describe a
    // receiver that drops input.
    if (buffers.frames != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("frames lost");
    }
}
BENCHMARK(BM_ReceiveByte)->Arg(64)->Arg(2048)->Arg(4102);

// A host in this process with its port on a pseudo-terminal.
struct HostWorld {
    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    bool ok = false;
    HostWorld() {
        // The port must point at the pseudo-terminal before KxStartup, which starts the host.
        kxserial::setComDevicePath("COM1", pty.slavePath());
        KxStartOptions options;
        options.host = true;
        ok = KxStartup(options) == 0;
    }
    // Runs before the members are destroyed, so the link shuts down while its terminal and home
    // folder still exist.
    ~HostWorld() { KxShutdown(); }
};

struct LoadClient {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
};

// Starts the test client in its "hammer" mode with its standard input and output on two pipes, and
// returns after its first output.
LoadClient startLoadClient() {
    LoadClient c;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        return c;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops the parent's ends: if it kept the write end of its own input, that pipe
    // could never reach end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::error_code ec;
    // The client is found relative to this program: /b/bench/X leads to /b/tests/KxTestClient.
    const auto program = (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() /
                          "../tests/KxTestClient")
                             .lexically_normal()
                             .string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("hammer"), nullptr};
    posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    c.toChild = in[1];
    c.fromChild = out[0];
    // The read blocks until the client writes, which holds the measurement back until it is
    // running; the text itself is not checked.
    char line[64] = {};
    (void)!read(c.fromChild, line, sizeof line - 1);  // "start 0\nhammering\n"
    return c;
}

void stopLoadClient(LoadClient& c) {
    close(c.toChild);
    int status = 0;
    // waitpid answers 0 while the client still runs, so this waits at most 300 x 10 ms, three
    // seconds, before the kill.
    for (int i = 0; i < 300 && waitpid(c.pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, WNOHANG);
    close(c.fromChild);
}

// Takes the sample at the truncated rank p * (n - 1): of 3000 samples, 0.99 gives 2969.01 and so
// index 2969. It reorders `v` but keeps its values, so further percentiles can be taken from the
// same vector.
double percentile(std::vector<double>& v, double p) {
    if (v.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

void BM_RequestRoundTrip(benchmark::State& state) {
    // A write to a pipe or socket whose other end has gone then fails with an error instead of
    // ending the benchmark.
    signal(SIGPIPE, SIG_IGN);
    HostWorld world;
    if (!world.ok) {
        state.SkipWithError("no host");
        return;
    }
    std::vector<LoadClient> clients;
    clients.reserve(static_cast<std::size_t>(state.range(0)));
    for (int i = 0; i < state.range(0); ++i) {
        clients.push_back(startLoadClient());
    }
    std::vector<double> micros;
    // Room for more than the 3000 iterations, so the vector never reallocates inside the loop.
    micros.reserve(4096);
    std::uint32_t owner = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto start = Clock::now();
        KxGetChannelOwner(&owner);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    for (auto& c : clients) {
        stopLoadClient(c);
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
// Zero clients give the idle baseline, three the loaded case. Real time is used because CPU time
// would leave out any waiting for the answer.
BENCHMARK(BM_RequestRoundTrip)->Arg(0)->Arg(3)->Iterations(3000)->UseRealTime();

void BM_StreamWake(benchmark::State& state) {
    HostWorld world;
    KxConnection c;
    c.streamId = 3;
    if (!world.ok || KxConnectionOpen(&c) != 0) {
        state.SkipWithError("no stream");
        return;
    }
    std::atomic<int> phase{0};  // 1 frame dispatched, 2 taken
    std::atomic<bool> stop{false};
    Clock::time_point taken;
    std::thread reader([&] {
        while (!stop) {
            KxReceivedFrame frame{};
            if (KxGetFrame(c.stream, &frame, 100) == 0) {
                // `taken` is not atomic: it must be written before `phase` becomes 2, the store
                // that makes it visible to the waiting thread.
                taken = Clock::now();
                phase = 2;
                KxReleaseFrame(c.stream);
            }
        }
    });
    auto& pool = kxserial::linkBuffers();
    for ([[maybe_unused]] auto _ : state) {
        std::uint32_t id = 0;
        std::uint8_t* data = nullptr;
        while (!pool.takeBuffer(id, data)) {
            std::this_thread::yield();
        }
        const std::uint8_t packet[] = {0x0A, 0x00, 0x01, 0x03, 0x42};
        std::copy(std::begin(packet), std::end(packet), data);
        // Clears the 2 left by the previous iteration, and must come before the dispatch, since
        // the reader may answer at once.
        phase = 1;
        const auto start = Clock::now();
        if (kxconnect::DispatchLinkFrame(id, data + 1, 4, false) != 0) {
            pool.release(id);
        }
        while (phase != 2) {
            std::this_thread::yield();
        }
        // Ends at the reader's own time stamp, so this thread's delay in noticing phase 2 is not
        // counted.
        state.SetIterationTime(std::chrono::duration<double>(taken - start).count());
        while (pool.freeCount() < 7) {  // the reader's release has landed
            std::this_thread::yield();
        }
    }
    // The reader uses `c.stream` and these locals by reference, so it is joined before the stream
    // closes.
    stop = true;
    reader.join();
    KxConnectionClose(c.stream);
}
BENCHMARK(BM_StreamWake)->UseManualTime()->Iterations(2000);

}  // namespace
