// Peak memory of JPEG export for a 100 x 150 cm page (3940 x 5910 pixels,
// 23 megapixels, as the export plug-in draws it at 96 dpi) against cjpeg
// compressing the same pixels from a PPM file at the same quality. Each side
// runs in a process of its own, whose peak resident size the kernel reports
// when it ends; the ratio is ours over cjpeg's. Skipped without cjpeg.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>

#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/JPEG.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace {

constexpr int pageWidth = 3940, pageHeight = 5910;

// Handwriting-like lines of short wobbly strokes over the whole page.
Lumora::Page posterPage() {
    std::mt19937 random(27);
    std::uniform_real_distribution<float> step(0.05f, 0.2f), wobble(-0.08f, 0.08f);
    Lumora::Page page(Lumora::PageSize(100, 150));
    for (int s = 0; s < 6000; ++s) {
        Lumora::InkArray<Lumora::Point> points;
        const int row = s / 60;
        float x = 2 + static_cast<float>(s % 60) * 1.6f;
        float y = 2 + static_cast<float>(row) * 1.45f;
        for (int i = 0; i < 12; ++i) {
            points.add(Lumora::Point(x, y));
            x += step(random);
            y += wobble(random);
        }
        page.addScribble(Lumora::Scribble(s, points));
    }
    return page;
}

class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Runs `work` in a child process; its peak resident size in KiB, or -1.
template <class Work>
long childPeakKiB(Work work) {
    const pid_t child = ::fork();
    if (child == -1) {
        return -1;
    }
    if (child == 0) {
        ::_exit(work());
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// The picture as a binary PPM, drawn a band at a time so that this process
// stays small (its children start as copies of it).
void writePpm(const Lumora::Page& page, const std::filesystem::path& path) {
    NullBuffer sink;
    std::ostream out(&sink);
    Lumora::JPEG raster(out, pageWidth, pageHeight, 96, 96);
    const Lumora::DisplaySettings settings;
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << pageWidth << ' ' << pageHeight << "\n255\n";
    constexpr int bandRows = 128;
    Lumora::Raster::IntArray band;
    std::string row(static_cast<std::size_t>(pageWidth) * 3, '\0');
    for (int first = 0; first < pageHeight; first += bandRows) {
        const int rows = std::min(bandRows, pageHeight - first);
        band.words.assign(static_cast<std::size_t>(pageWidth) * rows, 0xFFFFFFFFu);
        raster.drawBand(page, band, first, settings);
        for (int r = 0; r < rows; ++r) {
            for (int x = 0; x < pageWidth; ++x) {
                const std::uint32_t word = band.words[static_cast<std::size_t>(r) * pageWidth + x];
                row[static_cast<std::size_t>(x) * 3] = static_cast<char>(word >> 16);
                row[3 * x + 1] = static_cast<char>(word >> 8);
                row[3 * x + 2] = static_cast<char>(word);
            }
            file.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
}

void BM_JPEGExportPeakMemory(benchmark::State& state) {
    if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("cjpeg not installed");
        return;
    }
    const Lumora::Page page = posterPage();
    const auto ppm = std::filesystem::temp_directory_path() /
                     ("zoq-jpeg-memory-" + std::to_string(::getpid()) + ".ppm");
    writePpm(page, ppm);
    long ours = -1, theirs = -1, idle = -1;
    for ([[maybe_unused]] auto _ : state) {
        idle = childPeakKiB([] { return 0; });
        ours = childPeakKiB([&] {
            NullBuffer sink;
            std::ostream out(&sink);
            Lumora::JPEG(out, pageWidth, pageHeight, 96, 96)
                .pageToRaster(page, Lumora::DisplaySettings());
            return 0;
        });
        theirs = childPeakKiB([&] {
            ::execlp("cjpeg", "cjpeg", "-quality", "100", "-baseline", "-outfile", "/dev/null",
                     ppm.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
    }
    std::filesystem::remove(ppm);
    if (ours < 0 || theirs <= 0) {
        state.SkipWithError("a measuring process failed");
        return;
    }
    state.counters["peak_MiB"] = static_cast<double>(ours) / 1024;
    state.counters["cjpeg_peak_MiB"] = static_cast<double>(theirs) / 1024;
    state.counters["idle_MiB"] = static_cast<double>(idle) / 1024;
    state.counters["picture_3B_MiB"] = 3.0 * pageWidth * pageHeight / (1 << 20);
    state.counters["ratio_to_cjpeg"] = static_cast<double>(ours) / static_cast<double>(theirs);
}

BENCHMARK(BM_JPEGExportPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
