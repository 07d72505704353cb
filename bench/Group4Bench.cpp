// Group 4 coding of a 1-bit letter page at 100, 300 and 600 dpi: our encoder
// against libtiff's on the same rows (libtiff's run writes into memory, so
// both time the coding alone). The page is handwriting-like: short wobbly
// strokes in lines, with a ruled frame.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "export/lumcoreexp/Group4Encoder.h"
#include "lumcore/base/Bytes.h"

namespace {

struct Bitmap {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<std::uint8_t> rows;

    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            rows[static_cast<std::size_t>(y) * rowBytes + x / 8] |=
                static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
};

Bitmap letterPage(int dpi) {
    Bitmap page;
    page.width = static_cast<int>(std::lround(8.5 * dpi));
    page.height = 11 * dpi;
    page.rowBytes = (page.width + 7) / 8;
    page.rows.assign(static_cast<std::size_t>(page.rowBytes) * page.height, 0);
    const int pen = std::max(1, dpi / 100);
    std::mt19937 random(4);
    std::uniform_real_distribution<double> step(0.02, 0.08), wobble(-0.03, 0.03);
    for (int s = 0; s < 2000; ++s) {
        double x = 1.5 + static_cast<double>(s % 40) * 0.15;
        const int line = s / 40;
        double y = 1.0 + line * 0.19;
        for (int i = 0; i < 60; ++i) {
            for (int d = 0; d < pen * pen; ++d) {
                page.set(static_cast<int>(x * dpi) + d % pen, static_cast<int>(y * dpi) + d / pen);
            }
            x += step(random) / 5;
            y += wobble(random) / 5;
        }
    }
    for (int x = 0; x < page.width; ++x) {
        page.set(x, dpi / 2);
        page.set(x, page.height - dpi / 2);
    }
    return page;
}

const Bitmap& pageAt(int dpi) {
    static const Bitmap pages[] = {letterPage(100), letterPage(300), letterPage(600)};
    return pages[dpi == 100 ? 0 : dpi == 300 ? 1 : 2];
}

void BM_Group4Ours(benchmark::State& state) {
    const Bitmap& page = pageAt(static_cast<int>(state.range(0)));
    const Lumora::Bytes input(reinterpret_cast<const char*>(page.rows.data()),
                              static_cast<std::uint32_t>(page.rows.size()));
    std::size_t bytes = 0;
    for ([[maybe_unused]] auto _ : state) {
        Lumora::Group4Encoder encoder(input, page.width, page.height, page.rowBytes);
        bytes = encoder.encode().length();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["code_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * page.width * page.height);
}

// A TIFF file in memory, for libtiff's client interface.
struct Memory {
    std::vector<char> bytes;
    toff_t at = 0;
};

tsize_t memoryRead(thandle_t, tdata_t, tsize_t) {
    return 0;
}

tsize_t memoryWrite(thandle_t handle, tdata_t data, tsize_t size) {
    auto& memory = *static_cast<Memory*>(handle);
    const auto end = static_cast<std::size_t>(memory.at) + static_cast<std::size_t>(size);
    if (end > memory.bytes.size()) {
        memory.bytes.resize(end);
    }
    std::memcpy(memory.bytes.data() + memory.at, data, static_cast<std::size_t>(size));
    memory.at = end;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto& memory = *static_cast<Memory*>(handle);
    const toff_t base = whence == SEEK_CUR   ? memory.at
                        : whence == SEEK_END ? memory.bytes.size()
                                             : 0;
    memory.at = base + offset;
    return memory.at;
}

int memoryClose(thandle_t) {
    return 0;
}

toff_t memorySize(thandle_t handle) {
    return static_cast<Memory*>(handle)->bytes.size();
}

void BM_Group4Libtiff(benchmark::State& state) {
    const Bitmap& page = pageAt(static_cast<int>(state.range(0)));
    // libtiff takes 1 as white unless told; our rows have 1 as black.
    std::vector<std::uint8_t> strip = page.rows;
    std::size_t bytes = 0;
    for ([[maybe_unused]] auto _ : state) {
        Memory memory;
        memory.bytes.reserve(1 << 20);
        TIFF* tiff = TIFFClientOpen("bench", "w", &memory, memoryRead, memoryWrite, memorySeek,
                                    memoryClose, memorySize, nullptr, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
        TIFFWriteEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        TIFFClose(tiff);
        bytes = memory.bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * page.width * page.height);
}

BENCHMARK(BM_Group4Ours)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4Libtiff)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
