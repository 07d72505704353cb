// Appending a 1 MB upload to a pad of 1,000 blocks, against the serial link
// that delivers it (115200 baud, about 90 s for 1 MB); and the peak memory of
// appending a 200 MiB upload file to a pad file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

namespace {

using namespace Lumora;

// Measures IndexedDeviceFileWriter::append twice: on memory streams, and on files in a forked
// child that reads its own memory figures from /proc and sends them back through a pipe. Both runs
// start from the pad makePad() builds, and their uploads come from the same event and stroke
// helpers, with later times than the pad's. The serial rate only puts the upload's size in
// proportion: a byte takes ten bits on the line with its start and stop bits, so 11,520 bytes pass
// in a second and 1 MiB needs about 91 s.
constexpr double serialBytesPerSecond = 115200.0 / 10.0;

// Big-endian: 300 in 2 bytes becomes 01 2C.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

Bytes strokeData(int seed, int points) {
    InkArray<Point> array(points);
    for (int i = 0; i < points; ++i) {
        const double t = (seed + i) * 0.2;
        array.add(Point(static_cast<float>(5.0 + seed % 10 + i * 0.03 + 0.2 * std::sin(t)),
                        static_cast<float>(5.0 + seed % 17 + 0.3 * std::cos(t))));
    }
    HuffmanDeviceCodec codec;
    return codec.encode(Stroke(0, array));
}

void event(std::string& out, int code, std::int64_t seconds) {
    // Just the event that opens an empty output gets the prefix 3; writeLargeUpload has to work
    // around this for its pieces.
    put(out, out.empty() ? 3 : 0, 4);
    put(out, static_cast<std::uint64_t>(code), 1);
    put(out, static_cast<std::uint64_t>(seconds * 1000), 8);
}

// Pages 1 to 99 in turn, `strokes` strokes per visit, until `visits` visits
// or `size` bytes, whichever comes first.
std::string makeUpload(int visits, std::size_t size, int strokes, std::int64_t start) {
    constexpr int points = 60;
    std::string out;
    event(out, 29, start);
    out.append(37, '\0');
    event(out, 79, start);
    out += static_cast<char>(99);
    out.append(99, '\0');
    std::int64_t time = start;
    // The size is tested between visits, so a visit is never cut and the result may exceed the
    // size by part of one. With no visits just the opening events are written.
    for (int visit = 0; visit < visits && out.size() < size; ++visit) {
        event(out, 4, ++time);
        // Runs from 1 to 99 and starts over: visit 98 is page 99, visit 99 is page 1.
        put(out, static_cast<std::uint64_t>(visit % 99 + 1), 4);
        for (int s = 0; s < strokes; ++s) {
            const Bytes data = strokeData(visit + s, points);
            event(out, 2, ++time);
            put(out, data.length() + 2, 2);
            out.append(data.data(), data.length());
            put(out, points, 2);
        }
    }
    return out;
}

// A page event and one stroke per block.
std::string makePad() {
    std::stringstream pad(std::ios::in | std::ios::out | std::ios::binary);
    IndexedDeviceFileWriter writer(pad, 21.6f, 27.9f, 0, 0);
    // The largest possible size leaves the 1,000 visits to end the upload. Two events a visit
    // bring the time from 1,000,000 to 1,002,000, before the start of either upload appended
    // later.
    std::istringstream in(makeUpload(1000, std::numeric_limits<std::size_t>::max(), 1, 1000000));
    writer.append(in, nullptr);
    return pad.str();
}

void BM_AppendOneMegabyte(benchmark::State& state) {
    const std::string pad = makePad();
    const std::string upload = makeUpload(std::numeric_limits<int>::max(), 1 << 20, 20, 2000000);
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        // Appending changes the stream, so each iteration gets a fresh copy of the pad, made while
        // the clock is stopped.
        std::stringstream stream(pad, std::ios::in | std::ios::out | std::ios::binary);
        std::istringstream in(upload);
        state.ResumeTiming();
        IndexedDeviceFileWriter writer(stream, 21.6f, 27.9f, 0, 0);
        benchmark::DoNotOptimize(writer.append(in, nullptr));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload.size()));
    state.counters["upload_bytes"] = static_cast<double>(upload.size());
    state.counters["serial_seconds"] = static_cast<double>(upload.size()) / serialBytesPerSecond;
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
std::int64_t statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching back from position 0 matches the start of the line alone, and the colon keeps
        // a longer field name from matching. strtoll then skips the blanks and stops before the
        // unit.
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtoll(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Page visits of 300 strokes of 50 points, drawn from a pool of encoded
// strokes, until the upload holds `size` bytes.
void writeLargeUpload(const std::filesystem::path& path, std::size_t size) {
    constexpr int points = 50;
    constexpr int strokesPerPage = 300;
    // Shares no factor with 300, so visits begin at different places in the pool: visit 3 takes
    // strokes 900 to 996 and goes on from 0.
    constexpr int poolSize = 997;
    std::vector<Bytes> pool;
    pool.reserve(poolSize);
    for (int i = 0; i < poolSize; ++i) {
        pool.push_back(strokeData(i, points));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string head = makeUpload(0, 0, 0, 3000000);
    out << head;
    std::size_t written = head.size();
    std::int64_t time = 3000000;
    std::string piece;
    for (int visit = 0; written < size; ++visit) {
        // Not empty, so that the page event takes a plain prefix.
        piece.assign(1, '\0');
        event(piece, 4, ++time);
        put(piece, static_cast<std::uint64_t>(visit % 99 + 1), 4);
        for (int s = 0; s < strokesPerPage; ++s) {
            const Bytes& data =
                pool[static_cast<std::size_t>(visit * strokesPerPage + s) % poolSize];
            event(piece, 2, ++time);
            put(piece, data.length() + 2, 2);
            piece.append(data.data(), data.length());
            put(piece, points, 2);
        }
        // Leaves out the placeholder byte, in the count as well. Writing visit by visit keeps the
        // upload out of this process's memory, which the child would inherit.
        out.write(piece.data() + 1, static_cast<std::streamsize>(piece.size() - 1));
        written += piece.size() - 1;
    }
}

// Crosses the pipe as raw bytes between a process and its fork, so it must stay trivially
// copyable. Zero seconds stands for a failed append.
struct PeakReport {
    double seconds = 0;
    std::int64_t baseKilobytes = 0;
    std::int64_t peakKilobytes = 0;
};

// Appends the upload file to the pad file in a child process, so that the
// peak resident size counts this append alone: from the base it starts with
// (free heap handed back, peak reset to it) to its peak.
PeakReport appendInChild(const std::filesystem::path& pad, const std::filesystem::path& upload) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        malloc_trim(0);
        // Writing 5 resets the peak to the current resident size. It has to follow the trim and
        // come before the append, or VmHWM would still show the parent's earlier peak.
        std::ofstream("/proc/self/clear_refs") << "5";
        PeakReport report;
        report.baseKilobytes = statusKilobytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner scope closes the writer and both files before the time is taken, so the
            // final flush counts.
            std::fstream stream(pad, std::ios::in | std::ios::out | std::ios::binary);
            std::ifstream in(upload, std::ios::binary);
            IndexedDeviceFileWriter writer(stream, 21.6f, 27.9f, 0, 0, pad);
            benchmark::DoNotOptimize(writer.append(in, nullptr));
        }
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report.peakKilobytes = statusKilobytes("VmHWM");
        const bool sent = write(fds[1], &report, sizeof report) == sizeof report;
        // Leaves without running exit handlers or flushing stdio buffers, both of which were
        // copied from the parent and belong to it.
        _exit(sent ? 0 : 1);
    }
    // With this end still open, the read below would wait forever if the child died before
    // writing.
    close(fds[1]);
    PeakReport report;
    const bool got = read(fds[0], &report, sizeof report) == sizeof report;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A short read, a signal or a non-zero exit all give the zero report.
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : PeakReport{};
}

void BM_AppendTwoHundredMebibytesPeakMemory(benchmark::State& state) {
    // mkdtemp replaces the six X in place, so the name has to be a writable string.
    std::string folderName =
        (std::filesystem::temp_directory_path() / "pad-append-bench-XXXXXX").string();
    if (mkdtemp(folderName.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder(folderName);
    const auto upload = folder / "upload.bin";
    const auto pad = folder / "notes.pad";
    writeLargeUpload(upload, std::size_t{200} << 20);
    const std::string start = makePad();
    PeakReport report;
    for ([[maybe_unused]] auto _ : state) {
        // Restores the original pad, since the previous append changed it.
        std::ofstream(pad, std::ios::binary | std::ios::trunc) << start;
        report = appendInChild(pad, upload);
        if (report.seconds == 0) {
            state.SkipWithError("the append failed");
            break;
        }
        state.SetIterationTime(report.seconds);
    }
    // Read before the folder is removed. A failed append breaks out of the loop and still gets
    // here, so the files are deleted then too.
    const auto uploadBytes = static_cast<double>(std::filesystem::file_size(upload));
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * uploadBytes));
    state.counters["upload_MiB"] = uploadBytes / (1 << 20);
    state.counters["base_MiB"] = static_cast<double>(report.baseKilobytes) / 1024;
    state.counters["peak_above_base_MiB"] =
        static_cast<double>(report.peakKilobytes - report.baseKilobytes) / 1024;
}

}  // namespace

BENCHMARK(BM_AppendOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendTwoHundredMebibytesPeakMemory)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
