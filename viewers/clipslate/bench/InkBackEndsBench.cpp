// One page of 1,000 handwriting-like strokes (pens 1 to 6 wide, steps of a
// fraction of a pixel to a few pixels) drawn at 96 dots to the inch through
// each raster back end of ink: the colour export's drawer into its pixel
// array, the page view's anti-aliasing drawer into a back buffer, and
// Clipslate's walker into its off-screen image. Run it before and after a
// change to the drawing and compare the three times pairwise.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <random>
#include <vector>

#include "export/lumcoreexp/PageDrawer.h"
#include "export/lumcoreexp/Raster.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Stroke.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "viewers/clipslate/InkDrawWalker.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr int kWidth = 816;  // a letter page at 96 dots to the inch
constexpr int kHeight = 1056;
constexpr float kPixelsPerCm = 96.0f / 2.54f;

const Lumora::Page& thousandStrokes() {
    static const Lumora::Page page = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(0.5f, 20.5f), y(0.5f, 27.0f);
        std::uniform_real_distribution<float> wobble(-0.02f, 0.02f), speed(0.01f, 0.12f);
        Lumora::Page made;
        for (int s = 0; s < 1000; ++s) {
            std::vector<float> xs, ys;
            float px = x(random), py = y(random);
            const float pace = speed(random);
            for (int i = 0; i < 40; ++i) {
                xs.push_back(px);
                ys.push_back(py);
                px += pace + wobble(random);
                py += 0.5f * pace * (i % 10 < 5 ? 1.0f : -1.0f) + wobble(random);
            }
            Lumora::Scribble scribble(
                Lumora::Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size())));
            Lumora::AttributeSet set;
            set.addAttribute(Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 0, 0, 1 + s % 6));
            scribble.setAttributes(set);
            made.addScribble(scribble);
        }
        return made;
    }();
    return page;
}

// The canvases are Qt images; the off-screen platform is enough.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "InkBackEndsBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

void BM_ExportPageDrawer(benchmark::State& state) {
    Lumora::Page page = thousandStrokes();
    Lumora::Raster::IntArray pixels{
        std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight)};
    for ([[maybe_unused]] auto _ : state) {
        std::fill(pixels.words.begin(), pixels.words.end(), 0xFFFFFFFFu);
        Lumora::PageDrawer drawer(pixels, kPixelsPerCm, kPixelsPerCm, kWidth, false);
        page.visitScribbleSet(drawer);
        benchmark::DoNotOptimize(pixels.words.data());
    }
}
BENCHMARK(BM_ExportPageDrawer)->Unit(benchmark::kMillisecond);

void BM_ScreenPageDrawer(benchmark::State& state) {
    application();
    Lumora::Page page = thousandStrokes();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CAntiAliasPageDrawer drawer;
    for ([[maybe_unused]] auto _ : state) {
        image.fill(Qt::white);
        ui::DC dc(image);
        dc.setMapMode(ui::MM_ANISOTROPIC);
        dc.setWindowExt(100, 100);
        dc.setViewportExt(96, 96);
        drawer.DrawPage(page, dc, QPoint(0, 0), false, nullptr, false);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ScreenPageDrawer)->Unit(benchmark::kMillisecond);

void BM_ClipslateWalker(benchmark::State& state) {
    application();
    Lumora::Page page = thousandStrokes();
    InkDrawWalker walker;
    walker.Attach(nullptr);
    walker.SetSize(kWidth, kHeight);
    walker.SetClip({0, 0, kWidth, kHeight});
    for ([[maybe_unused]] auto _ : state) {
        walker.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
        page.visitScribbleSet(walker);
        benchmark::ClobberMemory();
    }
    walker.Detach();
}
BENCHMARK(BM_ClipslateWalker)->Unit(benchmark::kMillisecond);

}  // namespace
