// Reading 1,000 pages of handwriting (300 strokes of about 50 points a page)
// from a pad, a notebook and an upload, beside a plain read() of the same
// cached bytes in the same run: points per second through the library and
// the time of each stage (open, decode, walk). Times are the thread's CPU
// time, so that other work on a shared machine does not count.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/PadPageSet.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace Lumora;

// Generates one seeded upload, derives a pad and a notebook from it so that all three carry the
// same strokes, and times the library on each. A benchmark takes now() at the borders of its
// stages, so each reading ends one stage and starts the next, and adds the differences to a
// Stages, which turns the sums into counters at the end. The iteration time given to the framework
// runs from opening to the end of the walk, which leaves out the plain read and the memory probes.
// Corpus and padOfPages() build their files on first use and keep them for later benchmarks.
constexpr int kPages = 1000;
constexpr int kStrokesPerPage = 300;
constexpr std::int32_t kPageWidth = 2159;
constexpr std::int32_t kPageHeight = 2794;

// Writes the most significant byte first: 254 in 4 bytes becomes 00 00 00 FE.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// A 13-byte header: a 4-byte prefix, the code, and the time in milliseconds. The prefix is 3 just
// for the event that opens an empty output and 0 after that, so an upload has to begin with an
// event, before other bytes are put.
void event(std::string& out, int code, std::int64_t seconds) {
    put(out, out.empty() ? 3 : 0, 4);
    put(out, static_cast<std::uint64_t>(code), 1);
    put(out, static_cast<std::uint64_t>(seconds * 1000), 8);
}

// Loops of varying size, slant and pace moving right along a line, as a
// letter group does; about 50 points in device units.
Stroke handwritten(std::mt19937& random, std::int32_t x, std::int32_t y, std::int64_t time) {
    // Both ends are included: between(35, 65) takes the remainder by 31, 0 to 30, and adds 35.
    // Using the engine's raw output keeps the ink the same across standard libraries, whose
    // distributions may differ.
    auto between = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    // Each draw is a statement of its own, which fixes their order; inside one expression the
    // order could vary between compilers and change the shapes.
    const int count = between(35, 65);
    const double radius = between(8, 30);
    const double advance = between(2, 6);
    const double pace = between(20, 45) / 100.0;
    const double slant = between(-20, 20) / 100.0;
    const double phase = between(0, 628) / 100.0;
    std::vector<float> xs;
    std::vector<float> ys;
    for (int i = 0; i < count; ++i) {
        // The angle grows by pace per point: at 0.3, 50 points turn 15 radians, a little over two
        // loops. The cosine is scaled by 0.6, which makes loops narrower than tall, and slant
        // shifts x in proportion to the height.
        const double t = phase + i * pace;
        const double dy = radius * std::sin(t);
        const double px = x + i * advance + radius * 0.6 * std::cos(t) + slant * dy;
        const double py = y - dy + between(-1, 1);
        // Rounded to a whole unit, then held to the page. The clamp does act: a stroke from x =
        // 1890 with 65 points and an advance of 6 gets to 1890 + 64 * 6 = 2274 before its loop is
        // added, and ends at 2159. The explicit long matches what lround returns, as the int
        // bounds would otherwise clash in deduction.
        xs.push_back(CoordinateTransform::deviceToCm(
            static_cast<std::int32_t>(std::clamp<long>(std::lround(px), 0, kPageWidth))));
        ys.push_back(CoordinateTransform::deviceToCm(
            static_cast<std::int32_t>(std::clamp<long>(std::lround(py), 0, kPageHeight))));
    }
    return Stroke(time, xs.data(), ys.data(), count);
}

// A format 3 upload of every page in turn.
std::string makeUpload(std::int64_t& points, int pageCount = kPages) {
    // Seeding here makes a shorter upload the beginning of a longer one: 10 pages are the first 10
    // of 1,000. The point count is added to the caller's variable, which is not reset.
    std::mt19937 random(1234);
    HuffmanDeviceCodec codec;
    std::string out;
    std::int64_t time = 1000000;
    event(out, 29, time);
    put(out, 0, 6);
    put(out, kPageWidth, 4);
    put(out, kPageHeight, 4);
    put(out, 254, 4);
    put(out, 1, 1);
    put(out, 0, 18);
    event(out, 79, time);
    put(out, 99, 1);
    out.append(99, '\0');
    for (int page = 1; page <= pageCount; ++page) {
        // The clock moves on by a second for each page and each stroke, so events stay in time
        // order.
        event(out, 4, ++time);
        put(out, static_cast<std::uint64_t>(page), 4);
        for (int s = 0; s < kStrokesPerPage; ++s) {
            const auto line = s / 30;
            const auto x = 150 + (s % 30) * 60;
            const Stroke stroke = handwritten(random, x, 200 + line * 250, ++time);
            const Bytes data = codec.encode(stroke);
            event(out, 2, time);
            // The length includes the two bytes of the point count written after the data.
            put(out, data.length() + 2, 2);
            out.append(data.data(), data.length());
            put(out, static_cast<std::uint64_t>(stroke.pointCount()), 2);
            points += stroke.pointCount();
        }
    }
    return out;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Declared ahead because Corpus calls it before its definition.
std::size_t plainRead(const std::filesystem::path& path);

// The pad the upload makes.
std::string padOf(const std::string& uploadBytes) {
    std::stringstream padBytes(std::ios::in | std::ios::out | std::ios::binary);
    {
        // The writer lives in an inner scope, so it is destroyed before the stream's bytes are
        // copied out. Its 21.59 by 27.94 is the page of 2159 by 2794 units at 100 units to one.
        IndexedDeviceFileWriter writer(padBytes, 21.59f, 27.94f, 0, 0);
        std::istringstream in(uploadBytes);
        writer.append(in, nullptr);
    }
    return padBytes.str();
}

// The three files, made once per run.
struct Corpus {
    // Has to stay the first member: the paths below are initialised from it, and members are
    // initialised in order of declaration.
    zoq::test::TempDir dir;
    std::filesystem::path upload = dir / "upload.ink";
    std::filesystem::path pad = dir / "pad.pad";
    std::filesystem::path notebook = dir / "notebook.ink";
    std::int64_t points = 0;

    Corpus() {
        const std::string uploadBytes = makeUpload(points);
        writeFile(upload, uploadBytes);
        writeFile(pad, padOf(uploadBytes));

        // The notebook comes from reading the upload back rather than from new strokes, so the
        // upload file must be written by now.
        std::ifstream in(upload, std::ios::binary);
        Reader reader(in, nullptr);
        TrivialDemarshaller trivial;
        const PageSet pages = reader.readPageSet(&trivial);
        std::stringstream out;
        AttributesAggregator marshaller;
        WriterV10(out, nullptr).writePageSet(pages, &marshaller);
        writeFile(notebook, out.str());
        // Every read below finds the bytes cached.
        for (const auto& path : {upload, pad, notebook}) {
            plainRead(path);
        }
    }
};

// Built by whichever benchmark asks first; the callers do so before their loop, so the building is
// not timed.
const Corpus& corpus() {
    static const Corpus made;
    return made;
}

// Includes the time the kernel spends for this thread, such as copying in read(), but not time
// spent waiting. Just differences between two readings have a meaning.
double now() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
}

double seconds(double from, double to) {
    return to - from;
}

// The file's bytes through read(), as the baseline the library is held to.
std::size_t plainRead(const std::filesystem::path& path) {
    // Kept between calls, so that the 1 MiB is allocated and zeroed once, not in each timed read.
    static std::vector<char> buffer(1 << 20);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    // A failed open skips the loop and gives 0; a read error ends it as the end of the file does,
    // with the bytes counted so far.
    for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        total += static_cast<std::size_t>(n);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    benchmark::DoNotOptimize(buffer.data());
    return total;
}

// Every point of the page, as renderers and writers take them.
std::int64_t walk(const Page& page, double& sum) {
    std::int64_t points = 0;
    for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
        const Scribble scribble = page.scribbleAt(s);
        for (std::int32_t k = 0; k < scribble.strokeCount(); ++k) {
            const Stroke stroke = scribble.strokeAt(k);
            for (std::int32_t i = 0; i < stroke.pointCount(); ++i) {
                const Point p = stroke.pointAt(i);
                sum += p.x() + p.y();
            }
            points += stroke.pointCount();
        }
    }
    return points;
}

// The heap in use and the resident set, for what an open set holds. Taking
// them trims the heap, so the next read starts on fresh pages: the read
// benchmarks take them only with the argument 1, and time a warm heap with 0.
struct Usage {
    double heap = 0;
    double resident = 0;

    static Usage now() {
        // Hands free heap back first, as memory freed by an earlier iteration would otherwise
        // still show in the resident figure.
        malloc_trim(0);
        long size = 0;
        long resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            // The second field of statm is the resident set in pages, hence the page size below.
            // If the two numbers can't be read, it counts as 0.
            if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) {
                resident = 0;
            }
            std::fclose(statm);
        }
        return {static_cast<double>(mallinfo2().uordblks),
                static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE))};
    }
};

// Stage times summed over the iterations, reported per iteration.
struct Stages {
    // The four times are sums in seconds, and points and bytes are sums too; report() divides by
    // the iterations.
    double open = 0;
    double decode = 0;
    double walk = 0;
    double read = 0;
    std::int64_t points = 0;
    std::size_t bytes = 0;
    // What the last set held after its walk, against its raw points (8
    // bytes a point).
    double heldHeap = 0;
    double heldResident = 0;

    // Measured while the set and its pages are still held, outside the timed
    // part of the iteration.
    void held(const Usage& before, std::int64_t walked) {
        const Usage after = Usage::now();
        const double raw = 8.0 * static_cast<double>(walked);
        heldHeap = (after.heap - before.heap) / raw;
        heldResident = (after.resident - before.resident) / raw;
    }

    void report(benchmark::State& state) const {
        const auto n = static_cast<double>(state.iterations());
        // The plain read is kept out of the library's time and serves as the divisor of x_read():
        // 0.5 s in the library against 0.02 s of read() gives 25.
        const double library = open + decode + walk;
        state.counters["points"] = static_cast<double>(points) / n;
        state.counters["Mpoints/s"] = static_cast<double>(points) / library / 1e6;
        state.counters["open_ms"] = 1e3 * open / n;
        state.counters["decode_ms"] = 1e3 * decode / n;
        state.counters["walk_ms"] = 1e3 * walk / n;
        state.counters["read()_ms"] = 1e3 * read / n;
        state.counters["file_MB"] = static_cast<double>(bytes) / n / 1e6;
        state.counters["x_read()"] = library / read;
        // Stays 0 when nothing was probed, and the two memory counters are then left out.
        if (heldHeap > 0) {
            state.counters["held_heap/raw"] = heldHeap;
            state.counters["held_rss/raw"] = heldResident;
        }
    }
};

void BM_ReadPad(benchmark::State& state) {
    const Corpus& files = corpus();
    const bool probe = state.range(0) != 0;
    Stages stages;
    double sum = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Without the probe an empty Usage is used, because Usage::now() would trim the heap and
        // make the iteration start cold.
        const Usage before = probe ? Usage::now() : Usage{};
        // stages.points runs on over the iterations; the difference from this value is what the
        // current one walked.
        const std::int64_t walkedBefore = stages.points;
        const auto start = now();
        stages.bytes += plainRead(files.pad);
        const auto opening = now();
        PadPageSet set(files.pad.string(), 0, nullptr, false);
        // Asked for before the next reading, so that counting the pages belongs to opening.
        const std::int32_t count = set.pageCount();
        const auto decoding = now();
        // Holding the pages separates decoding from walking and keeps them alive for the memory
        // probe below.
        std::vector<Page> pages;
        // Steps from one page with blocks to the next and stops once the index reaches count.
        for (std::int32_t i = set.nextPageWithBlocks(0); i < count;
             i = set.nextPageWithBlocks(i + 1)) {
            pages.push_back(set.pageAt(i));
            // Asks each page for its content within this stage, so that work a page might put off
            // until then is charged to decoding.
            benchmark::DoNotOptimize(pages.back().scribbleCount());
        }
        const auto walking = now();
        for (const Page& page : pages) {
            stages.points += walk(page, sum);
        }
        const auto end = now();
        stages.read += seconds(start, opening);
        stages.open += seconds(opening, decoding);
        stages.decode += seconds(decoding, walking);
        stages.walk += seconds(walking, end);
        state.SetIterationTime(seconds(opening, end));
        if (probe) {
            // Comes after the last reading and before set and pages go out of scope: earlier it
            // would be timed, later there would be nothing left to measure.
            stages.held(before, stages.points - walkedBefore);
        }
    }
    benchmark::DoNotOptimize(sum);
    stages.report(state);
}
BENCHMARK(BM_ReadPad)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pad of that many pages of the same handwriting, made once per size.
const std::filesystem::path& padOfPages(int pages) {
    // Static like the map, so that the files outlast the call that made them and serve the later
    // runs of the same size.
    static zoq::test::TempDir dir;
    static std::map<int, std::filesystem::path> made;
    auto found = made.find(pages);
    if (found == made.end()) {
        // Needed by makeUpload but not used further; the benchmark counts points as it walks.
        std::int64_t points = 0;
        const auto path = dir / ("pad" + std::to_string(pages) + ".pad");
        writeFile(path, padOf(makeUpload(points, pages)));
        plainRead(path);
        found = made.emplace(pages, path).first;
    }
    // A map doesn't move its elements on insertion, so the reference stays valid when other sizes
    // are added.
    return found->second;
}

// The pad read at 10, 1,000 and 10,000 pages: points a second through the
// library, and the heap the read pages hold per byte of raw points (two
// floats a point), which must not grow with the pad.
void BM_ReadPadPages(benchmark::State& state) {
    const std::filesystem::path& file = padOfPages(static_cast<int>(state.range(0)));
    Stages stages;
    double sum = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Probed in every run, so each iteration starts on a trimmed heap, as BM_ReadPad does with
        // argument 1.
        const Usage before = Usage::now();
        const std::int64_t walkedBefore = stages.points;
        const auto start = now();
        stages.bytes += plainRead(file);
        const auto opening = now();
        PadPageSet set(file.string(), 0, nullptr, false);
        const std::int32_t count = set.pageCount();
        const auto decoding = now();
        std::vector<Page> pages;
        for (std::int32_t i = set.nextPageWithBlocks(0); i < count;
             i = set.nextPageWithBlocks(i + 1)) {
            pages.push_back(set.pageAt(i));
            benchmark::DoNotOptimize(pages.back().scribbleCount());
        }
        const auto walking = now();
        for (const Page& page : pages) {
            stages.points += walk(page, sum);
        }
        const auto end = now();
        stages.read += seconds(start, opening);
        stages.open += seconds(opening, decoding);
        stages.decode += seconds(decoding, walking);
        stages.walk += seconds(walking, end);
        state.SetIterationTime(seconds(opening, end));
        stages.held(before, stages.points - walkedBefore);
    }
    benchmark::DoNotOptimize(sum);
    stages.report(state);
    // The page count is the N of the linear fit requested by Complexity(oN) at registration.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadPadPages)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ReadNotebook(benchmark::State& state) {
    const Corpus& files = corpus();
    const bool probe = state.range(0) != 0;
    Stages stages;
    double sum = 0;
    for ([[maybe_unused]] auto _ : state) {
        const Usage before = probe ? Usage::now() : Usage{};
        const std::int64_t walkedBefore = stages.points;
        const auto start = now();
        stages.bytes += plainRead(files.notebook);
        const auto opening = now();
        // Declared before the set that reads through it, so that it is destroyed after both the
        // set and the pages.
        FileStorage storage(files.notebook.string());
        CachedPageSet set(storage, nullptr);
        const std::int32_t count = set.pageCount();
        const auto decoding = now();
        std::vector<Page> pages;
        // Takes every index in turn, where the pad benchmarks skip to pages with blocks.
        for (std::int32_t i = 0; i < count; ++i) {
            pages.push_back(set.pageAt(i));
            benchmark::DoNotOptimize(pages.back().scribbleCount());
        }
        const auto walking = now();
        for (const Page& page : pages) {
            stages.points += walk(page, sum);
        }
        const auto end = now();
        stages.read += seconds(start, opening);
        stages.open += seconds(opening, decoding);
        stages.decode += seconds(decoding, walking);
        stages.walk += seconds(walking, end);
        state.SetIterationTime(seconds(opening, end));
        if (probe) {
            stages.held(before, stages.points - walkedBefore);
        }
    }
    benchmark::DoNotOptimize(sum);
    stages.report(state);
}
BENCHMARK(BM_ReadNotebook)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// An upload is read whole: opening is the file, decoding builds the pages.
void BM_ReadUpload(benchmark::State& state) {
    const Corpus& files = corpus();
    Stages stages;
    double sum = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto start = now();
        stages.bytes += plainRead(files.upload);
        const auto opening = now();
        std::ifstream in(files.upload, std::ios::binary);
        Reader reader(in, nullptr);
        const auto decoding = now();
        TrivialDemarshaller trivial;
        PageSet set = reader.readPageSet(&trivial);
        const auto walking = now();
        for (std::int32_t i = 0; i < set.pageCount(); ++i) {
            // Pages are fetched and dropped one by one here, so pageAt() counts as walking, unlike
            // in the benchmarks above, where it belongs to decoding.
            stages.points += walk(set.pageAt(i), sum);
        }
        const auto end = now();
        stages.read += seconds(start, opening);
        stages.open += seconds(opening, decoding);
        stages.decode += seconds(decoding, walking);
        stages.walk += seconds(walking, end);
        state.SetIterationTime(seconds(opening, end));
    }
    benchmark::DoNotOptimize(sum);
    stages.report(state);
}
BENCHMARK(BM_ReadUpload)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
