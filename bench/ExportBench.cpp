// Rendering and writing a letter page of about 2,000 strokes at 96 dpi
// (850 x 1100) and 300 dpi (2550 x 3300), phase by phase: draw, pack, encode.
// The encoders are compared with Debian's cjpeg and pnmtopng on the same
// pixels (the external runs include starting the process and reading the
// file); those cases are skipped when the tools are not installed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>

#include "export/lumcoreexp/JPEG.h"
#include "export/lumcoreexp/PNG.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace {

using Lumora::Raster;

// Discards the output but counts it, so only the encoder is measured.
class NullBuffer : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }
};

// Handwriting-like strokes: short wobbly runs of points in lines down the page.
Lumora::Page typicalPage() {
    std::mt19937 random(27);
    std::uniform_real_distribution<float> step(0.02f, 0.08f), wobble(-0.03f, 0.03f);
    Lumora::Page page;
    for (int s = 0; s < 2000; ++s) {
        Lumora::InkArray<Lumora::Point> points;
        const int row = s / 40;
        float x = 1.5f + static_cast<float>(s % 40) * 0.45f;
        float y = 2.0f + static_cast<float>(row) * 0.48f;
        for (int i = 0; i < 12; ++i) {
            points.add(Lumora::Point(x, y));
            x += step(random);
            y += wobble(random);
        }
        page.addScribble(Lumora::Scribble(s, points));
    }
    return page;
}

const Lumora::Page& page() {
    static const Lumora::Page typical = typicalPage();
    return typical;
}

int pixelsFor(int dpi, double inches) {
    return static_cast<int>(std::lround(inches * dpi));
}

// A writer whose encode step only keeps the pixels, to time the phases apart.
class Canvas : public Raster {
public:
    Canvas(std::ostream& out, int dpi)
        : Raster(out, pixelsFor(dpi, 8.5), pixelsFor(dpi, 11), dpi, dpi, false) {}
    void writeRaster(const IntArray&) override {}
    void writeMonochromeBitmap(const ByteArray&) override {}
};

Raster::IntArray drawnPixels(int dpi) {
    NullBuffer sink;
    std::ostream out(&sink);
    Canvas canvas(out, dpi);
    Raster::IntArray pixels = canvas.newCanvas();
    canvas.drawPage(page(), pixels);
    return pixels;
}

void reportSize(benchmark::State& state, int dpi) {
    const double pixels = static_cast<double>(pixelsFor(dpi, 8.5)) * pixelsFor(dpi, 11);
    state.counters["canvas_MB"] = 4 * pixels / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
}

void BM_Draw(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    NullBuffer sink;
    std::ostream out(&sink);
    Canvas canvas(out, dpi);
    for ([[maybe_unused]] auto _ : state) {
        Raster::IntArray pixels = canvas.newCanvas();
        canvas.drawPage(page(), pixels);
        benchmark::DoNotOptimize(pixels.words.data());
    }
    reportSize(state, dpi);
}

void BM_Pack(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const Raster::IntArray pixels = drawnPixels(dpi);
    NullBuffer sink;
    std::ostream out(&sink);
    Canvas canvas(out, dpi);
    for ([[maybe_unused]] auto _ : state) {
        Lumora::Bytes rows = canvas.RGBpixels(pixels, 0, true);
        benchmark::DoNotOptimize(rows.data());
    }
    reportSize(state, dpi);
}

template <class Writer>
void BM_Encode(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const Raster::IntArray pixels = drawnPixels(dpi);
    NullBuffer sink;
    std::ostream out(&sink);
    for ([[maybe_unused]] auto _ : state) {
        Writer writer(out, pixelsFor(dpi, 8.5), pixelsFor(dpi, 11), dpi, dpi);
        writer.writePixels(pixels);
    }
    state.counters["file_bytes"] =
        static_cast<double>(sink.count) / static_cast<double>(state.iterations());
    reportSize(state, dpi);
}

// The same pixels as a binary PPM file for the external encoders.
std::filesystem::path ppmFile(int dpi) {
    auto path =
        std::filesystem::temp_directory_path() /
        ("zoq-export-bench-" + std::to_string(::getpid()) + "-" + std::to_string(dpi) + ".ppm");
    const Raster::IntArray pixels = drawnPixels(dpi);
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << pixelsFor(dpi, 8.5) << ' ' << pixelsFor(dpi, 11) << "\n255\n";
    for (const std::uint32_t word : pixels.words) {
        const char rgb[3] = {static_cast<char>(word >> 16), static_cast<char>(word >> 8),
                             static_cast<char>(word)};
        file.write(rgb, 3);
    }
    return path;
}

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

void runExternal(benchmark::State& state, const char* tool, const std::string& arguments) {
    const int dpi = static_cast<int>(state.range(0));
    if (!haveTool(tool)) {
        state.SkipWithError((std::string(tool) + " not installed").c_str());
        return;
    }
    const auto input = ppmFile(dpi);
    const std::string command =
        std::string(tool) + " " + arguments + " " + input.string() + " >/dev/null";
    for ([[maybe_unused]] auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError((std::string(tool) + " failed").c_str());
            break;
        }
    }
    std::filesystem::remove(input);
    reportSize(state, dpi);
}

void BM_ExternalCjpeg(benchmark::State& state) {
    runExternal(state, "cjpeg", "-quality 100 -baseline");
}

void BM_ExternalPnmtopng(benchmark::State& state) {
    runExternal(state, "pnmtopng", "");
}

BENCHMARK(BM_Draw)->Arg(96)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pack)->Arg(96)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode<Lumora::JPEG>)
    ->Name("BM_EncodeJPEG")
    ->Arg(96)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExternalCjpeg)->Arg(96)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode<Lumora::PNG>)
    ->Name("BM_EncodePNG")
    ->Arg(96)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExternalPnmtopng)->Arg(96)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
