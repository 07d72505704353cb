// Repainting a dense page (2,000 strokes, 100,000 points) into a 96-DPI back
// buffer, plain and anti-aliased, at zoom 1, 2 and 4. Each run reports its
// time as a ratio to the same strokes drawn with QPainter's own anti-aliased
// polylines into the same image ("vs_qpainter"), and a small-region repaint
// reports its ratio to the full repaint ("vs_full"): the clip test culls.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/Stroke.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr int kStrokes = 2000;
constexpr int kPoints = 50;

// The same ink in two forms, a Page for the page drawer and plain points for QPainter, so both
// sides of the ratio draw equal geometry. Strokes stand in 50 rows of 40: stroke 85 is column 5 of
// row 2 and starts at x = 1 + 5 × 0.48 = 3.4 cm, y = 1 + 2 × 0.5 = 2 cm. The last one reaches
// about 20.2 cm across and 25.7 cm down, within the 21.59 × 27.94 cm that 816 × 1056 pixels cover
// at 96 DPI.
struct DensePage {
    Lumora::Page page;
    std::vector<std::vector<QPointF>> strokes;  // centimetres

    DensePage() {
        for (int s = 0; s < kStrokes; ++s) {
            std::vector<float> xs;
            std::vector<float> ys;
            const float x0 = 1.0f + static_cast<float>(s % 40) * 0.48f;
            const float y0 = 1.0f + static_cast<float>(s / 40) * 0.5f;
            for (int p = 0; p < kPoints; ++p) {
                xs.push_back(x0 + static_cast<float>(p) * 0.01f);
                ys.push_back(y0 + 0.2f * std::sin(static_cast<float>(p) * 0.3f));
            }
            page.addScribble(Lumora::Scribble(Lumora::Stroke(xs.data(), ys.data(), kPoints)));
            std::vector<QPointF> points;
            for (int p = 0; p < kPoints; ++p) {
                points.emplace_back(xs[p], ys[p]);
            }
            strokes.push_back(std::move(points));
        }
    }
};

DensePage& densePage() {
    static DensePage page;
    return page;
}

QImage backBuffer(int zoom) {
    return QImage(816 * zoom, 1056 * zoom, QImage::Format_RGB32);
}

// One repaint as the page view makes it: the caller's mapping, 96 DPI × zoom.
void repaint(CAntiAliasPageDrawer& drawer, QImage& image, int zoom, const ui::Rect* clip) {
    image.fill(Qt::white);
    ui::DC dc(image);
    // A hundred logical units span 96 × zoom pixels, so a unit is a hundredth of an inch: at zoom
    // 2, 300 units land on pixel 576. The mapping is set before the clip because the clip
    // rectangle is given in these units.
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(100, 100);
    dc.setViewportExt(96 * zoom, 96 * zoom);
    if (clip != nullptr) {
        dc.intersectClipRect(*clip);
    }
    drawer.DrawPage(densePage().page, dc, QPoint(0, 0), true, clip, false);
}

// Mean seconds of three QPainter repaints. Clearing the image counts towards the time, as it does
// in repaint(), and so does scaling the points from centimetres to pixels (about 37.8 per
// centimetre at zoom 1).
double qpainterSeconds(int zoom) {
    QImage image = backBuffer(zoom);
    const double pixelsPerCm = 96.0 / 2.54 * zoom;
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::black, 0.76 * zoom));
        std::vector<QPointF> points;
        for (const auto& stroke : densePage().strokes) {
            points.clear();
            for (const QPointF& p : stroke) {
                points.push_back(p * pixelsPerCm);
            }
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

// Keeps its own clock because the ratio needs the seconds inside the benchmark function. The count
// is raised to at least 1, so a loop that ran no iterations does not divide by zero.
template <class Body>
double timeLoop(benchmark::State& state, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return elapsed /
           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_FullRepaint(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    const bool antiAliased = state.range(1) != 0;
    CAntiAliasPageDrawer drawer;
    drawer.SetAntiAliasing(antiAliased);
    QImage image = backBuffer(zoom);
    // Taken at the same zoom but anti-aliased in both cases, so the plain run is compared with
    // anti-aliased QPainter work too.
    const double reference = qpainterSeconds(zoom);
    const double perRepaint = timeLoop(state, [&] {
        repaint(drawer, image, zoom, nullptr);
        benchmark::DoNotOptimize(image.constBits());
    });
    state.counters["vs_qpainter"] = perRepaint / reference;
}
// Six runs, each zoom with both settings. The order of the lists decides what range(0) and
// range(1) return.
BENCHMARK(BM_FullRepaint)
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->ArgNames({"zoom", "antialiased"})
    ->Unit(benchmark::kMillisecond);

void BM_SmallRegionRepaint(benchmark::State& state) {
    constexpr int zoom = 1;
    CAntiAliasPageDrawer drawer;
    QImage image = backBuffer(zoom);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kFullRuns = 3;
    for (int run = 0; run < kFullRuns; ++run) {
        repaint(drawer, image, zoom, nullptr);
    }
    const double full =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFullRuns;
    // In centimetres this is 7.62 to 10.16 both ways, which touches columns 13 to 19 and rows 13
    // to 18: 42 of the 2,000 strokes.
    const ui::Rect region{300, 300, 400, 400};  // one square inch of the page
    const double perRepaint = timeLoop(state, [&] {
        // The clip limits the drawing only; repaint() still clears the whole image, so that cost
        // is in both sides of the ratio.
        repaint(drawer, image, zoom, &region);
        benchmark::DoNotOptimize(image.constBits());
    });
    state.counters["vs_full"] = perRepaint / full;
}
BENCHMARK(BM_SmallRegionRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
